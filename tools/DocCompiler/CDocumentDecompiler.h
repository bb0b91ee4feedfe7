#pragma once
// Turns a compiled document back into text XML in the form the compiler
// reads, so that compiling the result gives the same bytes. A document that
// this form cannot express (for instance an attribute called "name", or a
// template whose stored element has a name) is refused with a message.
#include <cstdint>
#include <string>
#include <vector>

namespace drl {

class CDocumentDecompiler {
public:
    static constexpr int maxDepth = 4096;  // nesting guard for damaged documents

    // On failure, error names the offset of the first byte that is wrong.
    static bool decompile(const std::vector<uint8_t>& document, std::string& xml, std::string& error);
};

} // namespace drl
