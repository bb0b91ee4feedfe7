#pragma once
// Plain Unicode text on the system clipboard. On Windows this is the real
// clipboard (CF_UNICODETEXT); elsewhere, for now, a store inside the process.
#include <cstddef>

namespace drl {

class CClipboard {
public:
    // Receives the clipboard text; units are valid only during the call.
    using CTextSink = void (*)(void* context, const char16_t* units, std::size_t count);

    // Hands the clipboard's Unicode text, up to its first zero unit, to sink.
    // False (sink not called) when the clipboard cannot be opened or holds no
    // Unicode text.
    static bool getText(CTextSink sink, void* context);

    // Replaces the clipboard's content with the text as Unicode text; 8-bit
    // units are zero-extended. False when the clipboard cannot be opened or
    // the text cannot be stored.
    static bool setText(const char* units, std::size_t count);
    static bool setText(const char16_t* units, std::size_t count);
};

} // namespace drl
