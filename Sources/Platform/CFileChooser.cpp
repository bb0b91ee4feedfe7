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

std::u16string CFileChooser::withExtension(const std::u16string& path, const std::u16string& extension)
{
    const std::size_t nameStart = fileNameStart(path);
    const std::size_t dot = path.rfind(u'.');
    const bool hasExtension = dot != std::u16string::npos && dot >= nameStart && dot + 1 < path.size();
    if (extension.empty() || nameStart == path.size() || hasExtension)
        return path;
    return path + u"." + extension;
}

std::u16string CFileChooser::replaceQuestion(const std::u16string& path)
{
    return u"The file '" + path + u"' already exists. Do you want to replace it?";
}

} // namespace drl
