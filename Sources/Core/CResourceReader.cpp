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
    delete inner_;
    inner_ = nullptr;
    if (const CResourceEntry* entry = resourceDirectory.findValue(name)) {
        inner_ = new CMemoryReader(entry->data, entry->size);
        return nullptr;
    }
    const CDualString systemPath = fileSystemPath(name);
    if (!CFile::isAbsolutePath(systemPath.wideData(), systemPath.length()))
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CResourceReader_open_NotFound Resource '%1' not found.", name);
    CFileReader* file = new CFileReader;
    inner_ = file;
    if (CErrorList* error = file->open(name, 0))
        return DRL_STREAM_PASS(error);
    return nullptr;
}

CErrorList* CResourceReader::notOpen()
{
    return addError(nullptr, DRL_HERE, emptyString, "@drlstr_CResourceReader_NotOpen Resource not opened.");
}

const std::uint8_t* CResourceReader::getReadPointer()
{
    return inner_ ? inner_->getReadPointer() : nullptr;
}

CErrorList* CResourceReader::consume(std::int32_t count)
{
    if (!inner_)
        return notOpen();
    if (CErrorList* error = inner_->consume(count))
        return DRL_STREAM_PASS(error);
    return nullptr;
}

CErrorList* CResourceReader::read(void* buffer, std::int32_t count)
{
    if (!inner_)
        return notOpen();
    if (CErrorList* error = inner_->read(buffer, count))
        return DRL_STREAM_PASS(error);
    return nullptr;
}

CErrorList* CResourceReader::readStreamed(void* buffer, std::int32_t& count)
{
    if (!inner_)
        return notOpen();
    if (CErrorList* error = inner_->readStreamed(buffer, count))
        return DRL_STREAM_PASS(error);
    return nullptr;
}

CErrorList* CResourceReader::getPosition(std::uint64_t& out)
{
    if (!inner_)
        return notOpen();
    if (CErrorList* error = inner_->getPosition(out))
        return DRL_STREAM_PASS(error);
    return nullptr;
}

CErrorList* CResourceReader::setPosition(std::uint64_t position)
{
    if (!inner_)
        return notOpen();
    if (CErrorList* error = inner_->setPosition(position))
        return DRL_STREAM_PASS(error);
    return nullptr;
}

CErrorList* CResourceReader::getSize(std::uint64_t& out)
{
    if (!inner_)
        return notOpen();
    if (CErrorList* error = inner_->getSize(out))
        return DRL_STREAM_PASS(error);
    return nullptr;
}

} // namespace drl
