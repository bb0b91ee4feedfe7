/*
 * Reads a named resource through an inner stream that the reader owns. That inner stream is a
 * memory reader over the resource's bytes when the name is in the resource directory, and
 * otherwise a file reader, but only for an absolute path. Every stream operation goes to the inner
 * stream through forward, which reports "not opened" while there is none. Each open deletes the
 * previous inner stream, and so does the destructor.
 */
#include "Core/CResourceReader.h"

#include "Core/CFileReader.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceDirectory.h"
#include "Core/StreamErrors.h"
#include "Platform/CFile.h"

namespace drl {

CResourceReader::~CResourceReader()
{
    delete inner_;
}

CErrorList* CResourceReader::open(const CDualString& name)
{
    // The old inner stream is deleted before the lookup, so a failed open leaves the reader closed
    // or holding only the failed file reader.
    delete inner_;
    inner_ = nullptr;
    if (const CResourceEntry* entry = resourceDirectory.findValue(name)) {
        inner_ = new CMemoryReader(entry->data, entry->size);
        return nullptr;
    }
    // The absolute-path test runs on the converted system path, but the file reader is opened with
    // the name as given.
    const CDualString systemPath = fileSystemPath(name);
    if (!CFile::isAbsolutePath(systemPath.wideData(), systemPath.length()))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CResourceReader_open_NotFound Resource '%1' not found.", name);
    CFileReader* file = new CFileReader;
    // The file reader is kept even when its open fails; the next open or the destructor deletes
    // it.
    inner_ = file;
    if (CErrorList* error = file->open(name, 0))
        return DRL_STREAM_PASS(error);
    return nullptr;
}

template <typename Operation>
CErrorList* CResourceReader::forward(Operation operation)
{
    if (!inner_)
        return addError(nullptr, DRL_HERE, emptyString, "@drlstr_CResourceReader_NotOpen Resource not opened.");
    if (CErrorList* error = operation(*inner_))
        return DRL_STREAM_PASS(error);
    return nullptr;
}

const std::uint8_t* CResourceReader::getReadPointer()
{
    // This method returns a pointer, so a reader that is not open yields null rather than an
    // error.
    return inner_ ? inner_->getReadPointer() : nullptr;
}

CErrorList* CResourceReader::consume(std::int32_t count)
{
    return forward([&](CPosInputStream& inner) { return inner.consume(count); });
}

CErrorList* CResourceReader::read(void* buffer, std::int32_t count)
{
    return forward([&](CPosInputStream& inner) { return inner.read(buffer, count); });
}

CErrorList* CResourceReader::readStreamed(void* buffer, std::int32_t& count)
{
    return forward([&](CPosInputStream& inner) { return inner.readStreamed(buffer, count); });
}

CErrorList* CResourceReader::getPosition(std::uint64_t& out)
{
    return forward([&](CPosInputStream& inner) { return inner.getPosition(out); });
}

CErrorList* CResourceReader::setPosition(std::uint64_t position)
{
    return forward([&](CPosInputStream& inner) { return inner.setPosition(position); });
}

CErrorList* CResourceReader::getSize(std::uint64_t& out)
{
    return forward([&](CPosInputStream& inner) { return inner.getSize(out); });
}

} // namespace drl
