#pragma once
// Output stream into a file; see CFileReader for paths and closing.
#include <cstdint>

#include "Core/CDualString.h"
#include "Core/Streams.h"
#include "Platform/CFile.h"

namespace drl {

class CFileWriter : public CPosOutputStream {
public:
    CFileWriter() = default;
    ~CFileWriter() override;

    // Without append an existing file is truncated; with append writing
    // continues at its end. An open file is closed first.
    CErrorList* open(const CDualString& path, std::int32_t flags, bool append);
    CErrorList* close();
    bool isOpen() const { return file_.isOpen(); }
    const CDualString& name() const { return name_; }

    CErrorList* write(const void* data, std::int32_t count) override;
    CErrorList* getPosition(std::uint64_t& out) override;
    CErrorList* setPosition(std::uint64_t position) override;
    CErrorList* getSize(std::uint64_t& out) override;

private:
    CFile file_;
    CDualString name_;
};

} // namespace drl
