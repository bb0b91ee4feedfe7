#include "Platform/CClipboard.h"

#include <string>
#include <type_traits>

#include "Platform/CCriticalSection.h"

namespace drl {

namespace {

// The text "on the clipboard" of this process.
struct CClipboardStore {
    CCriticalSection lock;
    std::u16string text;
    bool holdsText = false;
};

CClipboardStore& store()
{
    static CClipboardStore instance;
    return instance;
}

template <typename Unit>
bool storeText(const Unit* units, std::size_t count)
{
    CClipboardStore& clipboard = store();
    CCriticalSectionLock hold(clipboard.lock);
    clipboard.text.assign(count, u'\0');
    for (std::size_t i = 0; i < count; ++i)
        clipboard.text[i] = static_cast<char16_t>(static_cast<std::make_unsigned_t<Unit>>(units[i]));
    clipboard.holdsText = true;
    return true;
}

} // namespace

bool CClipboard::getText(CTextSink sink, void* context)
{
    CClipboardStore& clipboard = store();
    CCriticalSectionLock hold(clipboard.lock);
    if (!clipboard.holdsText)
        return false;
    const std::size_t end = clipboard.text.find(u'\0');
    sink(context, clipboard.text.data(), end == std::u16string::npos ? clipboard.text.size() : end);
    return true;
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
