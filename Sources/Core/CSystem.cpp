/*
 * Keeps the library file's path and folder in statically ordered string holders, and wraps thin
 * platform calls for posting a window message and for clipboard text. initModulePath asks the
 * platform for the module's file name, and splitModulePath turns every backslash into "/" and cuts
 * the folder off after the last "/". Reading the clipboard goes through the callback
 * assignWideUnits, which copies the 16-bit units into the string passed as context. Writing picks
 * the string's wide or narrow storage and passes its length in units.
 */
#include "Core/CSystem.h"
#include "Core/StreamErrors.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"

#include <cstdint>
#include <cstring>

#include "Platform/CClipboard.h"

namespace drl {

namespace {

DRL_STATIC_ORDER(staticOrder::strings) CStaticHolder<CDualString> modulePathHolder;
DRL_STATIC_ORDER(staticOrder::strings) CStaticHolder<CDualString> moduleFolderHolder;

} // namespace

constinit CDualString& modulePath = modulePathHolder.get();
constinit CDualString& moduleFolder = moduleFolderHolder.get();

namespace {

// Longest module file name accepted, in UTF-16 units (terminator included).
constexpr int modulePathCapacity = 512;

// Longest clipboard text taken, in units: its 16-bit storage must fit a string.
constexpr std::size_t clipboardUnitLimit = (INT32_MAX - 64) / 2;

// Text over the limit is ignored, so out keeps the empty value clipboardGetText gave it.
void assignWideUnits(void* context, const char16_t* units, std::size_t count)
{
    if (count > clipboardUnitLimit)
        return;
    CDualString& out = *static_cast<CDualString*>(context);
    if (!out.isWide())
        out.widen();
    out.setLength(static_cast<int>(count), false);
    // count units are copied as count * 2 bytes into the wide storage just sized.
    std::memcpy(out.wideData(), units, count * sizeof(char16_t));
}

} // namespace

void CSystem::initModulePath()
{
    // The extra slot keeps buffer[length] in range when the returned length equals the capacity.
    char16_t buffer[modulePathCapacity + 1];
    const int length = CModule::ownFilePath(buffer, modulePathCapacity);
    // A length of zero or less leaves both strings empty.
    if (length <= 0)
        return;
    buffer[length] = 0;
    splitModulePath(CDualString(buffer), modulePath, moduleFolder);
}

void CSystem::splitModulePath(const CDualString& filePath, CDualString& path, CDualString& folder)
{
    path.assign(filePath);
    if (!path.isWide())
        path.widen();
    char16_t* units = path.wideData();
    for (int i = 0; i < path.length(); ++i)
        if (units[i] == u'\\')
            units[i] = u'/';
    // "C:\Lib\x.dll" becomes "C:/Lib/x.dll". The last "/" is at index 6, so the folder is mid(0,
    // 7), which is "C:/Lib/".
    const int lastSlash = path.findLast("/", 1, -1);
    folder.assign(lastSlash < 0 ? emptyString : path.mid(0, lastSlash + 1));
}

CErrorList* CSystem::sendEvent(CWindowHandle window, std::uint32_t message, std::int32_t param)
{
    // A nonzero code is the system's error for the failed post.
    const std::uint32_t code = CMessageWindow::post(window, message, 0, static_cast<std::intptr_t>(param));
    return code == 0 ? nullptr : postError(code);
}

CErrorList* CSystem::postError(std::uint32_t code)
{
    return addError(nullptr, DRL_HERE, emptyString, "@drlstr_CSystem_sendEvent_PostMessage Post message error %1.",
                    unsignedText(code));
}

void clipboardGetText(CDualString& out)
{
    out.assign(emptyString);
    CClipboard::getText(assignWideUnits, &out);
}

void clipboardSetText(const CDualString& text)
{
    // Both branches pass the length in units, whatever the storage width.
    const auto count = static_cast<std::size_t>(text.length());
    if (text.isWide())
        CClipboard::setText(text.wideData(), count);
    else
        CClipboard::setText(text.narrowData(), count);
}

} // namespace drl
