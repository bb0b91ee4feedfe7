#pragma once
// Compiles text XML into a compiled document with expat. Tags are taken
// literally (no XML namespaces), an element's "name" attribute is its object
// name, attributes keep their document order, each run of non-blank
// character data becomes a "content" child and <template name="N"> stores
// its one element as the run-time template N.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drl {

class CXmlCompiler {
public:
    // On failure, error reads "line L, column C: <what is wrong>".
    static bool compile(std::string_view xml, std::vector<uint8_t>& document, std::string& error);
};

} // namespace drl
