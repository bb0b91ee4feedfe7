/*
 * Replaces a file's contents by writing the bytes to a temporary file beside it, flushing and
 * closing that file, then renaming it over the target. The temporary name is the path plus ".tmp-"
 * and the calling thread's id. Any failure removes the temporary file and returns a new error list
 * quoting the path and the error number; success returns null.
 */
#include "Core/FileReplace.h"

#include "Core/CFileReader.h"
#include "Platform/CFile.h"
#include "Platform/CThread.h"

namespace drl {

namespace {

// Digits are filled backwards from the terminator, so 305 puts '5', '0', '3' at 22, 21, 20 and the
// text starts at 20. Zero gives "0", and 24 bytes fit the largest 64-bit value.
CDualString numberText(std::uint64_t value)
{
    char digits[24];
    int at = 23;
    digits[at] = 0;
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return CDualString(digits + at);
}

// Writes bytes to a new file and makes them durable; 0 or the system's error.
std::uint32_t writeDurably(const CDualString& systemPath, const CByteBlock& bytes)
{
    const auto size = static_cast<std::uint32_t>(bytes.size());
    std::uint32_t done = 0;
    CFile file;
    std::uint32_t code = file.open(systemPath.wideData(), systemPath.length(), CFile::Rewrite, true);
    if (code == 0 && size > 0)
        code = file.write(bytes.data(), size, done);
    if (code == 0 && done != size)
        code = 28; // no space left: the system took fewer bytes without an error
    if (code == 0)
        code = file.flushToDisk();
    // Close runs even after a failed step, and an earlier error takes precedence over close's.
    const std::uint32_t closeCode = file.close();
    return code != 0 ? code : closeCode;
}

} // namespace

CErrorList* replaceFileContents(const CDualString& path, const CByteBlock& bytes)
{
    CDualString temporary(path);
    temporary.append(".tmp-");
    temporary.append(numberText(CThread::currentId()));
    const CDualString from = fileSystemPath(temporary);
    const CDualString to = fileSystemPath(path);
    std::uint32_t code = writeDurably(from, bytes);
    if (code == 0)
        code = CFile::renameOver(from.wideData(), from.length(), to.wideData(), to.length());
    if (code == 0)
        return nullptr;
    // This also runs when the write itself failed, so a partial temporary file is removed too.
    CFile::remove(from.wideData(), from.length());
    return addError(nullptr, DRL_HERE, emptyString,
                    "@drlstr_replaceFileContents_Error Unable to replace the contents of file '%1' (error %2).", path,
                    numberText(code));
}

} // namespace drl
