#include "Core/ReplaceFile.h"

#include "Core/CErrorList.h"
#include "Core/CFileReader.h"
#include "Core/StreamErrors.h"
#include "Platform/CFile.h"
#include "Platform/CThread.h"

namespace drl {

namespace {

// In the target's folder, so that the final rename never crosses volumes;
// per thread, so that two writers of one target never share a file.
CDualString temporaryPath(const CDualString& path)
{
    CDualString text(path);
    text.append(".tmp-");
    text.append(unsignedText(CThread::currentId()));
    return text;
}

// Writes bytes to a new file at path and makes them durable; the file is
// removed again when any step fails. Errors name target, the file the
// caller replaces: the temporary file is no name the user knows.
CErrorList* writeWholeFile(const CDualString& path, const CDualString& target, const CByteBlock& bytes)
{
    const CDualString systemPath = fileSystemPath(path);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    std::uint32_t done = 0;
    CFile file;
    std::uint32_t code = file.open(systemPath.wideData(), systemPath.length(), CFile::Rewrite, false);
    if (code == 0)
        code = file.write(bytes.data(), size, done);
    if (code == 0 && done == size)
        code = file.flushToDisk();
    const std::uint32_t closeCode = file.close();
    if (code == 0)
        code = closeCode;
    if (code == 0 && done == size)
        return nullptr;
    CFile::remove(systemPath.wideData(), systemPath.length());
    if (code == 0)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_ReplaceFile_writeWholeFile_ShortWrite Unable to write file '%1' (%2 of %3 bytes "
                        "written).",
                        shownPath(target), unsignedText(done), unsignedText(size));
    return addError(nullptr, DRL_HERE, emptyString,
                    "@drlstr_ReplaceFile_writeWholeFile_WriteError Unable to write file '%1' (error %2).",
                    shownPath(target), fileErrorText(code));
}

} // namespace

CErrorList* replaceFileContents(const CDualString& path, const CByteBlock& bytes)
{
    const CDualString temporary = temporaryPath(path);
    if (CErrorList* error = writeWholeFile(temporary, path, bytes))
        return error;
    const CDualString from = fileSystemPath(temporary);
    const CDualString to = fileSystemPath(path);
    if (const std::uint32_t code = CFile::renameOver(from.wideData(), from.length(), to.wideData(), to.length())) {
        CFile::remove(from.wideData(), from.length());
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_ReplaceFile_replaceFileContents_ReplaceError Unable to replace file '%1' (error %2).",
                        shownPath(path), fileErrorText(code));
    }
    return nullptr;
}

} // namespace drl
