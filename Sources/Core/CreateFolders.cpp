#include "Core/CDualString.h"
#include "Platform/CFileSystem.h"

namespace drl {

namespace {

bool isSeparator(unsigned unit)
{
    return unit == '/' || unit == '\\';
}

int componentEnd(const CDualString& path, int start)
{
    int end = start;
    while (end < path.length() && !isSeparator(path.unitAt(end)))
        ++end;
    return end;
}

int skipSeparators(const CDualString& path, int start)
{
    while (start < path.length() && isSeparator(path.unitAt(start)))
        ++start;
    return start;
}

bool makeFolderExist(const CDualString& folder, std::uint32_t* code)
{
    return CFileSystem::folderExists(folder.wideData()) || CFileSystem::createFolder(folder.wideData(), code);
}

// A network share ("\\server\share" or "//server/share") is a root that can
// be neither tested nor created: it is copied to built as "//server/share/"
// and the index after it is returned; 0 when the path does not begin with one.
int copyNetworkShare(const CDualString& path, CDualString& built)
{
    if (path.length() < 3 || !isSeparator(path.unitAt(0)) || !isSeparator(path.unitAt(1)) ||
        isSeparator(path.unitAt(2)))
        return 0;
    built.append("//");
    int pos = 2;
    for (int part = 0; part < 2 && pos < path.length(); ++part) {
        const int end = componentEnd(path, pos);
        built.append(path.mid(pos, end - pos));
        built.append("/");
        pos = skipSeparators(path, end);
    }
    return pos;
}

} // namespace

bool createFolders(const CDualString& path, std::uint32_t* code)
{
    if (code != nullptr)
        *code = 0;
    if (path.isEmpty())
        return false;
    // The folders are named with "/" alone, as 16-bit text for the file system.
    CDualString built;
    built.widen();
    int pos = copyNetworkShare(path, built);
    bool inSeparatorRun = false;
    while (pos < path.length()) {
        if (isSeparator(path.unitAt(pos))) {
            if (!inSeparatorRun)
                built.append("/");
            inSeparatorRun = true;
            ++pos;
            continue;
        }
        const int end = componentEnd(path, pos);
        built.append(path.mid(pos, end - pos));
        if (!makeFolderExist(built, code))
            return false;
        built.append("/");
        // The separator that ended the component belongs to it.
        pos = end < path.length() ? end + 1 : end;
        inSeparatorRun = false;
    }
    return true;
}

} // namespace drl
