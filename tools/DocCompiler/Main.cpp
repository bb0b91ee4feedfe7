// drl-doccompiler: compiles the text XML documents of the plug-in into the
// binary document form that the object framework reads, and decompiles that
// form back into XML for tests and debugging.
#include "CDocumentDecompiler.h"
#include "CXmlCompiler.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char* const usageText = R"(usage: drl-doccompiler <input.xml> <output>
       drl-doccompiler --decompile <input> <output.xml>
       drl-doccompiler --help
An output of "-" writes to standard output.

Compiles a text XML document into a compiled document: the table of unique
UTF-8 texts (text 0 is the empty text), then the node tree whose elements
refer to the texts by 16-bit index. --decompile writes a compiled document
back as XML that compiles to the same bytes.

Conventions of the XML form:
  - The root element's tag and name are not stored (both are the empty text);
    write any tag, for example <document>, and no "name" attribute. Its
    attributes and children go to the object that loads the document.
  - Tags and attribute names are taken literally; there are no XML namespaces:
    "audio:param" is a tag like any other.
  - An element's object name is its "name" attribute, stored as the name of
    the child and not as an attribute; without one the name is empty.
  - Attributes are stored in document order; the reader runs queued attribute
    handlers in reverse document order. Empty and "false" values are stored
    as written.
  - Each run of character data between two tags that is not blank becomes a
    child with tag "content", name "content" and the attribute "value" holding
    the run exactly, white space included. Blank runs (only space, tab, CR,
    LF) are ignored. Comments and processing instructions are ignored.
  - <template name="N"> holds exactly one element and no text: that element,
    which has no name and is not itself a template, is stored unparsed as the
    run-time template N. <template> takes no other attribute.
  - Texts are stored as UTF-8; characters above U+FFFF cannot be stored.
    External entities are refused.
Limits: 65536 distinct texts, 65535 attributes and 65535 children per
element, 4294967295 bytes of text pool and per template.
On failure the tool prints "error: <input>: ..." and exits with status 1,
leaving no output file; a wrong command line exits with status 2.
)";

bool readFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeOutput(const std::string& path, const char* data, size_t size)
{
    if (path == "-") {
        std::cout.write(data, static_cast<std::streamsize>(size));
        return static_cast<bool>(std::cout.flush());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    out.close();
    return static_cast<bool>(out);
}

int failWith(const std::string& input, const std::string& output, const std::string& message)
{
    std::cerr << "drl-doccompiler: error: " << input << ": " << message << "\n";
    // A failed run leaves no output behind, not even an older one.
    if (output != "-") {
        std::error_code ignored;
        std::filesystem::remove(output, ignored);
    }
    return 1;
}

int run(bool decompile, const std::string& input, const std::string& output)
{
    std::string source;
    if (!readFile(input, source))
        return failWith(input, output, "cannot read the file");
    std::string error;
    std::string xml;
    std::vector<uint8_t> document;
    bool ok = false;
    if (decompile) {
        document.assign(source.begin(), source.end());
        ok = drl::CDocumentDecompiler::decompile(document, xml, error);
    } else {
        ok = drl::CXmlCompiler::compile(source, document, error);
    }
    if (!ok)
        return failWith(input, output, error);
    const bool written = decompile ? writeOutput(output, xml.data(), xml.size())
                                   : writeOutput(output, reinterpret_cast<const char*>(document.data()),
                                                 document.size());
    if (!written)
        return failWith(input, output, "cannot write '" + output + "'");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << usageText;
        return 0;
    }
    if (args.size() == 2 && args[0].rfind("-", 0) != 0)
        return run(false, args[0], args[1]);
    if (args.size() == 3 && args[0] == "--decompile")
        return run(true, args[1], args[2]);
    std::cerr << usageText;
    return 2;
}
