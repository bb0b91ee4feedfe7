#pragma once
// Input stream over a file. The path is kept exactly as passed to open and
// quoted in every message; the system sees it as UTF-16 with "\" turned into
// "/". Closed after construction and after close; the destructor closes it
// and logs an error of that close.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/Streams.h"
#include "Platform/CFile.h"

namespace drl {

// The path as the file layer takes it: 16-bit units, every "\" made "/".
CDualString fileSystemPath(const CDualString& path);

// Opens file on the file layer's form of path; flags bit 0 or 1 set: no
// sharing with other openers. Returns the system's error number, 0 on success.
std::uint32_t openSystemFile(CFile& file, const CDualString& path, CFile::Mode mode, std::int32_t flags);

class CFileReader : public CPosInputStream {
public:
    CFileReader() = default;
    ~CFileReader() override;

    // flags bit 0 or 1 set: no sharing with other openers; every caller passes 0.
    // An open file is closed first.
    CErrorList* open(const CDualString& path, std::int32_t flags);
    CErrorList* close();
    bool isOpen() const { return file_.isOpen(); }
    const CDualString& name() const { return name_; }
    // The system's error number of the last open, read or position call
    // that the system refused (0 when none failed since the last open), so
    // that a caller can tell a file it could not read from one whose bytes
    // were wrong.
    std::uint32_t systemError() const { return systemError_; }

    CErrorList* consume(std::int32_t count) override;
    CErrorList* read(void* buffer, std::int32_t count) override;
    CErrorList* readStreamed(void* buffer, std::int32_t& count) override;
    CErrorList* getPosition(std::uint64_t& out) override;
    // Moving past the end is no error; the next read reports the shortfall.
    CErrorList* setPosition(std::uint64_t position) override;
    CErrorList* getSize(std::uint64_t& out) override;

private:
    std::uint32_t failed(std::uint32_t code);

    CFile file_;
    CDualString name_;
    std::uint32_t systemError_ = 0;
};

} // namespace drl
