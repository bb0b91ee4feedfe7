#pragma once
// Input stream over an embedded resource, found by name in the resource
// directory and read in place. A name that is not there is opened as a file
// only when it is an absolute path; a relative name never falls back to the
// process's current folder, whose content the library does not control.
#include <cstdint>

#include "Core/Streams.h"

namespace drl {

class CDualString;

class CResourceReader : public CPosInputStream {
public:
    CResourceReader() = default;
    ~CResourceReader() override;

    CErrorList* open(const CDualString& name);

    const std::uint8_t* getReadPointer() override;
    CErrorList* consume(std::int32_t count) override;
    CErrorList* read(void* buffer, std::int32_t count) override;
    CErrorList* readStreamed(void* buffer, std::int32_t& count) override;
    CErrorList* getPosition(std::uint64_t& out) override;
    CErrorList* setPosition(std::uint64_t position) override;
    CErrorList* getSize(std::uint64_t& out) override;

private:
    // Runs operation on the inner stream and adds this reader's location line
    // to its error; fails when the reader is not open.
    template <typename Operation>
    CErrorList* forward(Operation operation);

    CPosInputStream* inner_ = nullptr;
};

} // namespace drl
