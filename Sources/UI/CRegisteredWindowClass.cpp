/*
 * Registers a window class under the name prefix + suffix, through the visible-window or the
 * message-window registration, and records whether this object registered it, so that release
 * unregisters only a class it registered itself; a class of that name found registered already is
 * accepted without being owned.
 */
#include "UI/CRegisteredWindowClass.h"

#include "Platform/CNativeWindow.h"
#include "Core/StreamErrors.h"

namespace drl {

CErrorList* CRegisteredWindowClass::registerClass(const CDualString& prefix, const char* suffix, CWindowProc proc,
                                                  const char* message, const char* sourcePath, int line,
                                                  bool isVisible)
{
    CDualString name(prefix);
    name.append(suffix);
    name.widen();
    // A different name releases the class registered under the old one first, so that changing the
    // name never leaves the old class behind.
    if (CDualString::compare(name, name_) != 0) {
        release();
        name_ = name;
        owned_ = false;
    }
    const std::uint32_t code = isVisible ? CNativeWindow::registerClass(name_.wideData(), proc)
                                         : CMessageWindow::registerClass(name_.wideData(), proc);
    // Code 0 is success and makes the class owned; "already exists" also returns no error but
    // leaves owned_ false, so that release never unregisters a class some other copy registered.
    if (code == 0)
        owned_ = true;
    else if (code != CMessageWindow::errorClassAlreadyExists)
        return addError(nullptr, sourcePath, line, emptyString, message, name,
                        unsignedText(code));
    return nullptr;
}

void CRegisteredWindowClass::release()
{
    // owned_ is cleared only when unregistering returns 0, so a failed release can be tried again.
    if (owned_ && CMessageWindow::unregisterClass(name_.wideData()) == 0)
        owned_ = false;
}

const char16_t* CRegisteredWindowClass::name() const
{
    return name_.isWide() ? name_.wideData() : u"";
}

} // namespace drl
