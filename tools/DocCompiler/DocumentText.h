#pragma once
// Text rules shared by the compiler and the decompiler of documents.
#include <string>
#include <string_view>

namespace drl::doctext {

// True for the empty text and for text made only of XML white space
// (space, tab, CR, LF); such character data is dropped by the compiler.
bool isBlank(std::string_view text);

// True when the UTF-8 text holds a character above U+FFFF. The document
// reader keeps only 16 bits per character, so such texts cannot be stored.
bool hasCharAboveBmp(std::string_view utf8);

// True when the bytes are well-formed UTF-8 of characters that XML 1.0 allows
// and that a compiled document can hold (none above U+FFFF).
bool isRepresentable(std::string_view utf8);

// True when the text can be written as an XML tag or attribute name.
bool isXmlName(std::string_view name);

// Appends the text with the markup characters escaped. In an attribute, tab,
// LF and CR are written as character references so that the parser's
// attribute-value normalisation keeps them; in element text CR is.
void appendEscaped(std::string& out, std::string_view text, bool inAttribute);

} // namespace drl::doctext
