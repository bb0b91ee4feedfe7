/*
 * Reads a file through CFile and turns each nonzero system code into an error list whose message
 * names the file and the code. failed records the last nonzero code in systemError_, which open
 * resets. open closes any previous file first and stores the path in name_, which the later
 * messages show; close empties name_ only when it succeeds. The destructor closes the file and can
 * only log a failure.
 */
#include "Core/CFileReader.h"

#include "Core/StreamErrors.h"

namespace drl {

// "data\a.txt" becomes u"data/a.txt"; the copy is always wide because CFile::open takes 16-bit
// units.
CDualString fileSystemPath(const CDualString& path)
{
    CDualString copy(path);
    if (!copy.isWide())
        copy.widen();
    char16_t* units = copy.wideData();
    for (int i = 0; i < copy.length(); ++i) {
        if (units[i] == u'\\')
            units[i] = u'/';
    }
    return copy;
}

std::uint32_t openSystemFile(CFile& file, const CDualString& path, CFile::Mode mode, std::int32_t flags)
{
    const CDualString systemPath = fileSystemPath(path);
    // Either of the two lowest flag bits asks for an exclusive open; the full flags value also
    // appears in the error message.
    const bool exclusive = (flags & 3) != 0;
    return file.open(systemPath.wideData(), systemPath.length(), mode, exclusive);
}

// A zero code passes through and leaves systemError_ as it was, so it keeps the code of the last
// failure.
std::uint32_t CFileReader::failed(std::uint32_t code)
{
    if (code != 0)
        systemError_ = code;
    return code;
}

CFileReader::~CFileReader()
{
    // A destructor cannot return the list, so a failed close ends the chain here in the log.
    logAndDeleteErrors(close());
}

CErrorList* CFileReader::open(const CDualString& path, std::int32_t flags)
{
    // If the previous file fails to close, open stops and the new file is not opened.
    if (CErrorList* error = close())
        return DRL_STREAM_PASS(error);
    // Cleared so that systemError_ describes only failures from this file onwards.
    systemError_ = 0;
    if (std::uint32_t code = failed(openSystemFile(file_, path, CFile::Read, flags)))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CFileReader_open_OpenError Unable to open file '%1' for reading (error %2, flags %3).",
                        shownPath(path), fileErrorText(code), decimalText(flags));
    // name_ is set only after a successful open; after a failure it stays as close left it, empty.
    name_.assign(path);
    return nullptr;
}

CErrorList* CFileReader::close()
{
    // With no file open, close only clears name_; if closing fails, name_ is kept and returned
    // before being cleared.
    if (file_.isOpen()) {
        if (std::uint32_t code = file_.close())
            return addError(nullptr, DRL_HERE, emptyString,
                            "@drlstr_CFileReader_close_CloseError Unable to close file '%1' after reading (error %2).",
                            shownPath(name_), fileErrorText(code));
    }
    name_.assign(emptyString);
    return nullptr;
}

CErrorList* CFileReader::consume(std::int32_t count)
{
    if (std::uint32_t code = failed(file_.movePosition(count)))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CFileReader_consume_PosError Unable to increment file's '%1' consume position by %2 "
                        "(error %3).",
                        shownPath(name_), decimalText(count), fileErrorText(code));
    return nullptr;
}

CErrorList* CFileReader::read(void* buffer, std::int32_t count)
{
    std::uint32_t done = 0;
    // A zero count reads nothing and succeeds; a negative count skips the read and then fails the
    // check below.
    if (count > 0) {
        if (std::uint32_t code = failed(file_.read(buffer, static_cast<std::uint32_t>(count), done)))
            return addError(nullptr, DRL_HERE, emptyString,
                            "@drlstr_CFileReader_read_ReadError Unable to read from file '%1' (error %2).",
                            shownPath(name_), fileErrorText(code));
    }
    // A short read is an error here: asking 100 bytes and getting 60 reports "required 100 bytes,
    // read 60 bytes".
    if (count < 0 || done < static_cast<std::uint32_t>(count))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CFileReader_read_ReadBeyondEnd Unable to read from file '%1' (required %2 bytes, "
                        "read %3 bytes).",
                        shownPath(name_), decimalText(count), unsignedText(done));
    return nullptr;
}

CErrorList* CFileReader::readStreamed(void* buffer, std::int32_t& count)
{
    std::uint32_t done = 0;
    // Unlike read, a short read is no error: count becomes the number of bytes read, and 0 when
    // count was zero or negative.
    if (count > 0) {
        if (std::uint32_t code = failed(file_.read(buffer, static_cast<std::uint32_t>(count), done)))
            return addError(nullptr, DRL_HERE, emptyString,
                            "@drlstr_CFileReader_readStreamed_ReadError Unable to read from file '%1' (error %2).",
                            shownPath(name_), fileErrorText(code));
    }
    count = static_cast<std::int32_t>(done);
    return nullptr;
}

CErrorList* CFileReader::getPosition(std::uint64_t& out)
{
    if (std::uint32_t code = failed(file_.getPosition(out)))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CFileReader_getPosition_PosError Unable to get file's '%1' reading position (error %2).",
                        shownPath(name_), fileErrorText(code));
    return nullptr;
}

CErrorList* CFileReader::setPosition(std::uint64_t position)
{
    // The position is shown as an unsigned decimal in the message, next to the system error code.
    if (std::uint32_t code = failed(file_.setPosition(position)))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CFileReader_setPosition_PosError Unable to set file's '%1' reading position to %2 "
                        "(error %3).",
                        shownPath(name_), unsignedText(position), fileErrorText(code));
    return nullptr;
}

CErrorList* CFileReader::getSize(std::uint64_t& out)
{
    if (std::uint32_t code = failed(file_.getSize(out)))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CFileReader_getSize_FileSizeError Unable to get file's '%1' size (error %2).",
                        shownPath(name_), fileErrorText(code));
    return nullptr;
}

} // namespace drl
