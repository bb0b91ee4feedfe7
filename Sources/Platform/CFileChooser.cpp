#include "Platform/CFileChooser.h"

namespace drl {

std::size_t CFileChooser::fileNameStart(const std::u16string& path)
{
#if defined(_WIN32)
    const std::size_t slash = path.find_last_of(u"/\\");
#else
    const std::size_t slash = path.rfind(u'/');
#endif
    return slash == std::u16string::npos ? 0 : slash + 1;
}

namespace {

// True when name ends in "." and extension, ASCII letters of either case:
// the file systems and the dialogs' filters of Windows ignore case, and a
// name the user typed in capitals ("OURS.CBF") is taken as it is.
bool endsInExtension(const std::u16string& name, const std::u16string& extension)
{
    if (name.size() <= extension.size() || name[name.size() - extension.size() - 1] != u'.')
        return false;
    const auto lower = [](char16_t unit) { return unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit; };
    const std::size_t start = name.size() - extension.size();
    for (std::size_t i = 0; i < extension.size(); ++i)
        if (lower(name[start + i]) != lower(extension[i]))
            return false;
    return true;
}

} // namespace

std::u16string CFileChooser::withExtension(const std::u16string& path, const std::u16string& extension)
{
    const std::size_t nameStart = fileNameStart(path);
    // Dots that end the name go: Windows drops them from a file's name, and
    // "Ours." is meant as "Ours.cbf", not "Ours..cbf".
    std::size_t end = path.size();
    while (end > nameStart && path[end - 1] == u'.')
        --end;
    if (extension.empty() || end == nameStart)
        return path;
    const std::u16string name = path.substr(0, end);
    if (endsInExtension(name.substr(nameStart), extension))
        return name;
    return name + u"." + extension;
}

std::u16string CFileChooser::replaceQuestion(const std::u16string& path)
{
    return u"The file '" + path + u"' already exists. Do you want to replace it?";
}

} // namespace drl
