/*
 * Compiles XML text into a document by running expat over it and forwarding each event to a
 * CDocumentWriter held in a parse state that every handler shares. A start tag first flushes
 * pending character data, then opens the root, a template or an element; an end tag flushes and
 * then closes. The first error is kept together with its line and column, and it stops the parser.
 * compile reports that error, prefixed by its position when one was recorded.
 */
#include "CXmlCompiler.h"

#include "CDocumentWriter.h"
#include "DocumentText.h"

#include <expat.h>

#include <algorithm>
#include <cstring>

namespace drl {

namespace {

struct CParseState {
    XML_Parser parser = nullptr;
    CDocumentWriter writer;
    // 0 means outside the root; each open element or template adds one.
    int depth = 0;
    std::string pendingText;
    std::string error;
    // 0 means no position was recorded, so compile prints the message alone.
    long line = 0;
    long column = 0;
};

void fail(CParseState& state, const std::string& message)
{
    // Keeps only the first message, so handlers that still run after a stop cannot overwrite the
    // cause.
    if (!state.error.empty())
        return;
    state.error = message;
    state.line = static_cast<long>(XML_GetCurrentLineNumber(state.parser));
    // expat counts columns from 0; adding 1 makes them 1-based like the lines.
    state.column = static_cast<long>(XML_GetCurrentColumnNumber(state.parser)) + 1;
    XML_StopParser(state.parser, XML_FALSE);
}

bool check(CParseState& state, bool ok, const std::string& message)
{
    if (!ok)
        fail(state, message);
    return ok;
}

// Character data between two tags forms one run; a non-blank run becomes a
// "content" child of the element that holds it.
bool flushText(CParseState& state)
{
    std::string text;
    // The swap also empties the buffer for the next run.
    text.swap(state.pendingText);
    // Text outside the root (depth 0) is dropped, and so is whitespace between tags.
    if (state.depth == 0 || doctext::isBlank(text))
        return true;
    std::string message;
    return check(state, state.writer.addText(text, message), message);
}

// Splits off the "name" attribute; the others keep their document order.
void readAttributes(const XML_Char** atts, std::string& name, bool& hasName,
                    std::vector<CDocumentWriter::Attribute>& attributes)
{
    for (size_t i = 0; atts[i] != nullptr; i += 2) {
        if (std::strcmp(atts[i], "name") == 0) {
            name = atts[i + 1];
            hasName = true;
        } else {
            attributes.emplace_back(atts[i], atts[i + 1]);
        }
    }
}

void startTemplate(CParseState& state, const std::string& name,
                   const std::vector<CDocumentWriter::Attribute>& attributes)
{
    if (!check(state, attributes.empty(), "<template> takes no attribute other than \"name\""))
        return;
    std::string message;
    check(state, state.writer.beginTemplate(name, message), message);
}

void XMLCALL onStart(void* data, const XML_Char* tag, const XML_Char** atts)
{
    auto& state = *static_cast<CParseState*>(data);
    // Flushing before the new element opens makes any preceding text a child of the current
    // parent, in document order.
    if (!state.error.empty() || !flushText(state))
        return;
    std::string name;
    bool hasName = false;
    std::vector<CDocumentWriter::Attribute> attributes;
    readAttributes(atts, name, hasName, attributes);
    std::string message;
    // Post-increment: the test sees the depth before this element, so 0 means this is the root.
    if (state.depth++ == 0) {
        if (check(state, !hasName, "the root element cannot have a name; its tag and name are not stored"))
            check(state, state.writer.beginRoot(attributes, message), message);
    } else if (std::strcmp(tag, "template") == 0) {
        startTemplate(state, name, attributes);
    } else {
        check(state, state.writer.beginElement(tag, name, attributes, message), message);
    }
}

void XMLCALL onEnd(void* data, const XML_Char*)
{
    auto& state = *static_cast<CParseState*>(data);
    // expat may still report the end of an empty element after a stop.
    if (!state.error.empty() || !flushText(state))
        return;
    --state.depth;
    std::string message;
    check(state, state.writer.endElement(message), message);
}

void XMLCALL onText(void* data, const XML_Char* text, int length)
{
    auto& state = *static_cast<CParseState*>(data);
    state.pendingText.append(text, static_cast<size_t>(length));
}

// The compiler reads the one file it is given: external entities are refused.
int XMLCALL onExternalEntity(XML_Parser parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    // There is no XML_StopParser call here. Returning the error status makes expat fail the parse,
    // and compile keeps this message because error is already set.
    auto& state = *static_cast<CParseState*>(XML_GetUserData(parser));
    if (state.error.empty()) {
        state.error = "external entities are not supported";
        state.line = static_cast<long>(XML_GetCurrentLineNumber(parser));
        state.column = static_cast<long>(XML_GetCurrentColumnNumber(parser)) + 1;
    }
    return XML_STATUS_ERROR;
}

void XMLCALL onSkippedEntity(void* data, const XML_Char* entity, int)
{
    auto& state = *static_cast<CParseState*>(data);
    fail(state, std::string("the entity '") + entity + "' cannot be resolved");
}

bool parse(CParseState& state, std::string_view xml)
{
    // Input is fed in 1 MiB pieces because XML_Parse takes an int length. The do-while makes even
    // empty input get one final call, so that expat reports it.
    constexpr size_t piece = 1 << 20;
    size_t at = 0;
    do {
        const size_t length = std::min(piece, xml.size() - at);
        // Only the last piece is marked final.
        const bool last = at + length == xml.size();
        if (XML_Parse(state.parser, xml.data() + at, static_cast<int>(length), last ? XML_TRUE : XML_FALSE)
            != XML_STATUS_OK)
            return false;
        at += length;
    } while (at < xml.size());
    return true;
}

} // namespace

bool CXmlCompiler::compile(std::string_view xml, std::vector<uint8_t>& document, std::string& error)
{
    CParseState state;
    state.parser = XML_ParserCreate(nullptr);
    if (state.parser == nullptr) {
        error = "out of memory";
        return false;
    }
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(state.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(state.parser, onText);
    XML_SetExternalEntityRefHandler(state.parser, onExternalEntity);
    XML_SetSkippedEntityHandler(state.parser, onSkippedEntity);
    const bool parsed = parse(state, xml);
    if (!parsed && state.error.empty()) {
        state.error = XML_ErrorString(XML_GetErrorCode(state.parser));
        state.line = static_cast<long>(XML_GetCurrentLineNumber(state.parser));
        state.column = static_cast<long>(XML_GetCurrentColumnNumber(state.parser)) + 1;
    }
    XML_ParserFree(state.parser);
    // finish runs after the parser is freed, and only when parsing left no error. Its errors carry
    // no line, so they are printed without a position.
    if (state.error.empty() && state.writer.finish(document, state.error))
        return true;
    error = state.line > 0
        ? "line " + std::to_string(state.line) + ", column " + std::to_string(state.column) + ": " + state.error
        : state.error;
    return false;
}

} // namespace drl
