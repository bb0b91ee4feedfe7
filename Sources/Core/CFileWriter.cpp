/*
 * Writes bytes to a file through CFile and turns each system failure into an error list that
 * quotes the path as it was opened. open closes any earlier file, opens in rewrite or append mode
 * and, for append, moves the position to the current size. name_ is filled only after the system
 * accepts the file and is cleared by a successful close.
 */
#include "Core/CFileWriter.h"

#include "Core/CFileReader.h"
#include "Core/StreamErrors.h"

namespace drl {

CFileWriter::~CFileWriter()
{
    logAndDeleteErrors(close());
}

CErrorList* CFileWriter::open(const CDualString& path, std::int32_t flags, bool append)
{
    // If closing the previous file fails, open stops there: that file keeps its name and nothing
    // new is opened.
    if (CErrorList* error = close())
        return DRL_STREAM_PASS(error);
    const CFile::Mode mode = append ? CFile::Append : CFile::Rewrite;
    if (std::uint32_t code = openSystemFile(file_, path, mode, flags))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CFileWriter_open_Error Unable to open file '%1' for %2 (error %3, flags %4).",
                        shownPath(path),
                        append ? "appending" : "rewriting", fileErrorText(code), decimalText(flags));
    name_.assign(path);
    if (append) {
        // The position is set to the file's size explicitly. If reading the size or seeking fails,
        // the error is returned while the file stays open under name_.
        std::uint64_t size = 0;
        CErrorList* error = getSize(size);
        if (!error)
            error = setPosition(size);
        if (error)
            return DRL_STREAM_PASS(error);
    }
    return nullptr;
}

CErrorList* CFileWriter::close()
{
    if (file_.isOpen()) {
        // When the system refuses the close, name_ is kept and the error is returned; the
        // destructor only logs it.
        if (std::uint32_t code = file_.close())
            return addError(nullptr, DRL_HERE, emptyString,
                            "@drlstr_CFileWriter_close_Error Unable to close file '%1' after writing (error %2).",
                            shownPath(name_), fileErrorText(code));
    }
    name_.assign(emptyString);
    return nullptr;
}

CErrorList* CFileWriter::write(const void* data, std::int32_t count)
{
    std::uint32_t done = 0;
    // A count of 0 writes nothing and succeeds; a negative count skips the system call and fails
    // below.
    if (count > 0) {
        if (std::uint32_t code = file_.write(data, static_cast<std::uint32_t>(count), done))
            return addError(nullptr, DRL_HERE, emptyString,
                            "@drlstr_CFileWriter_write_WriteError Unable to write to file '%1' (error %2).",
                            shownPath(name_), fileErrorText(code));
    }
    // A short write is an error too: with count 100 and done 60 the message reports required 100,
    // written 60.
    if (count < 0 || done < static_cast<std::uint32_t>(count))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CFileWriter_write_WriteErrorCount Unable to write to file '%1' (required %2 bytes, "
                        "written %3 bytes).",
                        shownPath(name_), decimalText(count), unsignedText(done));
    return nullptr;
}

CErrorList* CFileWriter::getPosition(std::uint64_t& out)
{
    if (std::uint32_t code = file_.getPosition(out))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CFileWriter_getPosition_Error Unable to get file writing position for file '%1' "
                        "(error %2).",
                        shownPath(name_), fileErrorText(code));
    return nullptr;
}

CErrorList* CFileWriter::setPosition(std::uint64_t position)
{
    if (std::uint32_t code = file_.setPosition(position))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CFileWriter_setPosition_Error Unable to set file writing position for file '%1' "
                        "(error %2).",
                        shownPath(name_), fileErrorText(code));
    return nullptr;
}

CErrorList* CFileWriter::getSize(std::uint64_t& out)
{
    if (std::uint32_t code = file_.getSize(out))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CFileWriter_getSize_Error Unable to get file size of file '%1' (error %2).",
                        shownPath(name_), fileErrorText(code));
    return nullptr;
}

} // namespace drl
