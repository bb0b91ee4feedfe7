/*
 * Copies UTF-16 text to and from the system clipboard as CF_UNICODETEXT, opening and closing the
 * clipboard within each call; both setText overloads widen their units through one template.
 */
#include "Platform/CClipboard.h"

#include <type_traits>
#include <windows.h>

namespace drl {

namespace {

template <typename Unit>
bool storeText(const Unit* units, std::size_t count)
{
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    // Two bytes per unit plus a terminator, so 3 units take 8 bytes.
    HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, 2 * count + 2);
    auto* target = block ? static_cast<wchar_t*>(GlobalLock(block)) : nullptr;
    if (!target) {
        if (block)
            GlobalFree(block);
        CloseClipboard();
        return false;
    }
    for (std::size_t i = 0; i < count; ++i)
        target[i] = static_cast<wchar_t>(static_cast<std::make_unsigned_t<Unit>>(units[i]));
    target[count] = 0;
    GlobalUnlock(block);
    // The clipboard owns the block once it has taken it.
    const bool stored = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    if (!stored)
        GlobalFree(block);
    CloseClipboard();
    return stored;
}

} // namespace

bool CClipboard::getText(CTextSink sink, void* context)
{
    if (!OpenClipboard(nullptr))
        return false;
    bool found = false;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* text = static_cast<const char16_t*>(GlobalLock(data))) {
            // Another program wrote the block: never scan past its end.
            const std::size_t limit = GlobalSize(data) / sizeof(char16_t);
            std::size_t count = 0;
            // Text with no terminator inside the block is cut at limit units.
            while (count < limit && text[count] != 0)
                ++count;
            // The pointer is valid only until GlobalUnlock below, so the sink must copy whatever
            // it keeps.
            sink(context, text, count);
            found = true;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return found;
}

bool CClipboard::setText(const char* units, std::size_t count)
{
    return storeText(units, count);
}

bool CClipboard::setText(const char16_t* units, std::size_t count)
{
    return storeText(units, count);
}

} // namespace drl
