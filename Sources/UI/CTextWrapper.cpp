#include "UI/CTextWrapper.h"

#include <cmath>

#include "Core/Application.h" // uiScale
#include "Core/Utf16.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace drl {

namespace {

DRL_STATIC_ORDER(staticOrder::strings) CStaticHolder<CDualString> horizontalRuleMarkupHolder("[IMG=is.button#HR:Action]");

} // namespace

constinit CDualString& horizontalRuleMarkup = horizontalRuleMarkupHolder.get();

void appendTextUnit(CDualString& text, unsigned unit)
{
    if (unit > 255 && !text.isWide())
        text.widen();
    const int at = text.length();
    text.setLength(at + 1, true);
    if (text.isWide())
        text.wideData()[at] = static_cast<char16_t>(unit);
    else
        text.narrowData()[at] = static_cast<char>(unit);
}

namespace {

// A text given with this prefix makes a disabled paragraph.
constexpr char notAvailablePrefix[] = "[N/A]";
constexpr double doubleEpsilon = 2.220446049250313e-16;

// Nearest integer, halves away from zero.
double roundAway(double v)
{
    return v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
}

bool wrapperDiffers(double a, double b)
{
    return std::fabs(a - b) > doubleEpsilon;
}

bool startsWith(const CDualString& text, std::int32_t at, const char* prefix)
{
    for (std::int32_t i = 0; prefix[i] != 0; ++i)
        if (at + i >= text.length() || text.unitAt(at + i) != static_cast<unsigned char>(prefix[i]))
            return false;
    return true;
}

bool isPathSeparator(unsigned code)
{
    return code == '/' || code == '\\';
}

// Marks that close what stands before them: a line never starts with one
// that a break could leave with its word.
bool isClosingMark(unsigned code)
{
    for (const char* mark = ".,;:!?'\")]}"; *mark != 0; ++mark)
        if (code == static_cast<unsigned char>(*mark))
            return true;
    return false;
}

// What comes before a path's first folder name: its separators, and the
// blanks and opening marks (quotes, brackets) in front of it. A break after
// a separator that leaves only these on the line breaks no folder off.
bool isPathLead(unsigned code)
{
    for (const char* lead = "/\\ '\"([{"; *lead != 0; ++lead)
        if (code == static_cast<unsigned char>(*lead))
            return true;
    return false;
}

// How many of the pending glyphs of a line without a breaking blank stay on
// it when the next character (code) does not fit: a word wider than the
// line breaks after its last path separator that fits (a long path breaks
// between its folders) unless only what leads the path would stay, else
// before the character; either break moves back over closing marks so that
// they stay with what precedes them. At least one glyph stays. A password's
// characters (from maskedFrom on) all read as "*".
std::int32_t insideWordBreak(const CDualString& text, std::int32_t maskedFrom,
                             const CInlineArray<CTextWrapper::CGlyph, 16>& pending, unsigned code)
{
    const std::int32_t count = pending.count();
    // The character at a pending position (count: the one that does not fit); 0 for an image.
    const auto unitAt = [&](std::int32_t at) {
        if (at == count)
            return code;
        if (!pending[at].isText)
            return 0u;
        return maskedFrom >= 0 && pending[at].index >= maskedFrom ? unsigned{'*'} : text.unitAt(pending[at].index);
    };
    const auto backOverMarks = [&](std::int32_t keep) {
        while (keep > 1 && isClosingMark(unitAt(keep)))
            --keep;
        return keep;
    };
    std::int32_t separator = count - 1;
    while (separator >= 1 && !isPathSeparator(unitAt(separator)))
        --separator;
    if (separator >= 1) {
        const std::int32_t keep = backOverMarks(separator + 1);
        for (std::int32_t i = 0; i < keep; ++i)
            if (!isPathLead(unitAt(i)))
                return keep;
    }
    const std::int32_t keep = backOverMarks(count);
    // A run of marks alone (nothing to keep them with) breaks where it overflows.
    return isClosingMark(unitAt(keep)) ? count : keep;
}

// Control codes (C0, DEL and C1) have no glyph: they take no room and show nothing.
bool isControlCode(unsigned code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// The glyph of a character code (above the blank) in a font; a character
// the font lacks shows as "?", one for each character (a surrogate pair is
// one), so that a path or a name keeps its length and stays recognisable.
CImage* glyphOrStandIn(const CFont* font, unsigned code)
{
    CImage* image = font->imageAt(static_cast<std::int32_t>(code));
    if (code != 32 && (image == nullptr || image->layers.isEmpty()))
        image = font->imageAt('?');
    return image;
}

} // namespace

// Scan state of one paragraph (see scanText).
struct CTextWrapper::CScan {
    // The mark-up's style switches.
    struct CStyle {
        bool bold = false;
        bool italic = false;
        bool color1 = false;
        bool color2 = false;
        bool superscript = false;
    };
    // What a break before a glyph restores: the style the glyph was scanned
    // with, and the line's height and shift before it.
    struct CRestore {
        CStyle style;
        double lineHeight = 0.0;
        double shift = 0.0;
    };
    CStyle style;
    bool rule = false;
    double penX = 0.0;
    double lineWidth = 0.0;
    double lineHeight = 0.0;
    double shift = 0.0;
    std::int32_t blankCount = 0;
    std::int32_t lineStart = 0;
    // The line's last run of blanks (blanks with only tags between them),
    // where a wrap breaks: its first blank (-1 none), whether no glyph has
    // followed it yet, how many pending glyphs stand before it, and the blank
    // count, line height, shift, line width and style at its first blank.
    std::int32_t runStart = -1;
    bool runOpen = false;
    std::int32_t runGlyphs = 0;
    std::int32_t savedBlankCount = 0;
    double savedHeight = 0.0;
    double savedShift = 0.0;
    double savedWidth = 0.0;
    CStyle savedStyle;
    bool endedAtBlank = false;
    // Blanks get no glyph until the line's first glyph: the line began at a
    // wrap, or its leading blanks were dropped so that its first word fits.
    bool dropBlanks = false;
    // The line began at a wrap: a break code while it is still empty ends no
    // line of its own.
    bool afterWrap = false;
    CInlineArray<CGlyph, 16> pending;
    CInlineArray<CRestore, 16> pendingRestore;
    CRestore current; // before the current code unit
    // The current code unit's results.
    unsigned code = 0;
    std::int32_t next = 0;
    bool isCharacter = true;
    CImage* image = nullptr;
    std::int32_t colorName = -1;
    double raise = 0.0;
};

CTextWrapper::CTextWrapper(CTextWrapperOwner* ownerView) : owner(ownerView) {}

CTextWrapper::~CTextWrapper()
{
    for (CParagraph* paragraph : paragraphs)
        delete paragraph;
}

// ---- Paragraphs ----

std::int32_t CTextWrapper::appendParagraph(const CDualString& text)
{
    paragraphs.append(new CParagraph());
    const std::int32_t index = paragraphs.count() - 1;
    setParagraph(index, text);
    return index;
}

void CTextWrapper::insertParagraph(std::int32_t index, const CDualString& text)
{
    if (index < 0 || index > paragraphs.count())
        return;
    paragraphs.append(nullptr);
    for (std::int32_t i = paragraphs.count() - 1; i > index; --i)
        paragraphs[i] = paragraphs[i - 1];
    paragraphs[index] = new CParagraph();
    setParagraph(index, text);
    for (std::int32_t i = index + 1; i < paragraphs.count(); ++i)
        for (CLine* line : paragraphs[i]->lines)
            line->paragraph = i;
    positionsDirty = true;
}

void CTextWrapper::setParagraph(std::int32_t index, const CDualString& text)
{
    if (index < 0 || index >= paragraphs.count())
        return;
    CParagraph* paragraph = paragraphs[index];
    paragraph->disabled = false;
    paragraph->text = text;
    if (startsWith(text, 0, notAvailablePrefix)) {
        paragraph->disabled = true;
        paragraph->text = text.mid(5, -1);
        if (text.isWide())
            paragraph->text.widen();
    }
    if (maxParagraphLength > 0 && paragraph->text.length() > maxParagraphLength)
        paragraph->text.setLength(maxParagraphLength - (characterUnits(paragraph->text, maxParagraphLength - 1) - 1),
                                  true);
    dirtyParagraphs.append(index);
}

bool CTextWrapper::updateParagraph(std::int32_t index, const CDualString& text)
{
    if (index < 0 || index >= paragraphs.count())
        return false;
    if (CDualString::compare(paragraphs[index]->text, text) == 0 &&
        paragraphs[index]->text.length() == text.length())
        return false;
    setParagraph(index, text);
    return true;
}

void CTextWrapper::removeParagraph(std::int32_t index)
{
    if (index < 0 || index >= paragraphs.count())
        return;
    delete paragraphs[index];
    paragraphs.removeAt(index);
    for (std::int32_t i = index; i < paragraphs.count(); ++i)
        for (CLine* line : paragraphs[i]->lines)
            line->paragraph = i;
    positionsDirty = true;
}

void CTextWrapper::clear()
{
    for (CParagraph* paragraph : paragraphs)
        delete paragraph;
    paragraphs.clear();
    dirtyParagraphs.clear();
    positionsDirty = true;
    allDirty = true;
}

CTextWrapper::CParagraph* CTextWrapper::getParagraph(std::int32_t index)
{
    layout();
    if (index < 0 || index >= paragraphs.count())
        return &emptyParagraph;
    return paragraphs[index];
}

double CTextWrapper::linesTop(std::int32_t index)
{
    const CParagraph* paragraph = getParagraph(index);
    return paragraph->lines.isEmpty() ? paragraph->top : paragraph->lines[0]->y;
}

std::int32_t CTextWrapper::textLength(std::int32_t paragraph) const
{
    return paragraph >= 0 && paragraph < paragraphs.count() ? paragraphs[paragraph]->text.length() : 0;
}

// The text laid out: the paragraph's, after the active paragraph's prefix.
// A password's characters, from maskedFrom on (else -1), show as "*" each.
void CTextWrapper::displayText(std::int32_t index, CDualString& out, std::int32_t& maskedFrom) const
{
    out = paragraphs[index]->text;
    maskedFrom = isPassword ? 0 : -1;
    if (index == activeParagraph && !activePrefix.isEmpty()) {
        CDualString prefixed = activePrefix;
        prefixed.append(out);
        out = prefixed;
        if (isPassword)
            maskedFrom = activePrefix.length();
    }
}

bool CTextWrapper::isRule(std::int32_t index) const
{
    if (index < 0 || index >= paragraphs.count())
        return false;
    CDualString display;
    std::int32_t maskedFrom = -1;
    displayText(index, display, maskedFrom);
    return maskedFrom < 0 && CDualString::compare(display, horizontalRuleMarkup) == 0;
}

// ---- Layout ----

void CTextWrapper::layout()
{
    while (paragraphs.isEmpty() && !allowNoParagraphs)
        appendParagraph(CDualString());
    if (allDirty) {
        allDirty = false;
        for (std::int32_t i = 0; i < paragraphs.count(); ++i)
            parseParagraph(i);
    } else {
        for (std::int32_t i = 0; i < dirtyParagraphs.count(); ++i)
            parseParagraph(dirtyParagraphs[i]);
    }
    dirtyParagraphs.clear();
    if (positionsDirty) {
        positionsDirty = false;
        stackLines(0.0);
        if (verticalTop == 0)
            stackLines((viewHeight - textHeight) * 0.5);
    }
}

void CTextWrapper::measure(double& width, double& height)
{
    layout();
    width = textWidth;
    height = textHeight;
}

// Links and places every line; offset moves the block down (vertical centring).
void CTextWrapper::stackLines(double offset)
{
    lineIndex.clear();
    textWidth = 0.0;
    double y = 0.0;
    CLine* previous = nullptr;
    for (std::int32_t i = 0; i < paragraphs.count(); ++i) {
        CParagraph* paragraph = paragraphs[i];
        paragraph->top = roundAway(y) + offset;
        paragraph->height = 0.0;
        if (i > 0)
            y += paragraphSpacing;
        for (CLine* line : paragraph->lines) {
            line->previous = previous;
            line->next = nullptr;
            if (previous != nullptr)
                previous->next = line;
            previous = line;
            line->y = roundAway(y + offset);
            lineIndex[y + offset] = line;
            paragraph->height += line->height;
            if (line->width > textWidth)
                textWidth = line->width;
            y += line->height;
        }
    }
    if (offset == 0.0)
        textHeight = previous != nullptr ? y : ascent + descent;
}

void CTextWrapper::addDirty(std::int32_t index, bool unlessListed)
{
    if (!unlessListed || dirtyParagraphs.indexOf(index) < 0)
        dirtyParagraphs.append(index);
}

void CTextWrapper::setActiveParagraph(std::int32_t index)
{
    if (index == activeParagraph)
        return;
    addDirty(activeParagraph, true);
    activeParagraph = index;
    addDirty(index, true);
    if (owner != nullptr)
        owner->relayoutText();
}

CErrorList* CTextWrapper::setFontObject(CFontObject* fontObject)
{
    if (fontObject == nullptr)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CTextWrapper_setFontObject_NoFontObject Font object is empty.");
    constexpr int regular = 3;
    CFont* styles[CFontObject::styleCount];
    for (int slot = 0; slot < CFontObject::styleCount; ++slot)
        if (CErrorList* errors = fontObject->getStyle(slot, styles[slot]))
            return addError(errors, DRL_HERE, emptyString, emptyString);
    ascent = descent = capHeight = 0.0;
    for (int slot = 0; slot < 5; ++slot) {
        CFont* font = styles[slot];
        if (font == nullptr && slot != regular)
            font = styles[regular];
        if (font != fonts[slot]) {
            fonts[slot] = font;
            allDirty = true;
        }
        if (font == nullptr)
            continue;
        const double a = roundAway(font->lineHeight * uiScale);
        const double b = roundAway(font->lineSpacing * uiScale);
        const double c = roundAway(font->descent * uiScale);
        ascent = std::fmax(ascent, a);
        descent = std::fmax(descent, b);
        capHeight = std::fmax(capHeight, a - c);
    }
    return nullptr;
}

void CTextWrapper::setWrapped(bool wrapped)
{
    if (wrapped != isWrapped) {
        isWrapped = wrapped;
        allDirty = true;
    }
}

void CTextWrapper::setAlignment(std::int32_t value)
{
    if (value != alignment) {
        alignment = value;
        allDirty = true;
    }
}

void CTextWrapper::setVerticalTop(std::int32_t value)
{
    if (value != verticalTop) {
        verticalTop = value;
        allDirty = true;
    }
}

void CTextWrapper::setViewWidth(double value)
{
    if (wrapperDiffers(value, viewWidth)) {
        viewWidth = value;
        allDirty = true;
    }
}

void CTextWrapper::setViewHeight(double value)
{
    if (wrapperDiffers(value, viewHeight)) {
        viewHeight = value;
        allDirty = true;
    }
}

void CTextWrapper::setLineHeightModifier(double value)
{
    if (wrapperDiffers(value, lineHeightModifier)) {
        lineHeightModifier = value;
        allDirty = true;
    }
}

void CTextWrapper::setParagraphSpacing(double value)
{
    if (wrapperDiffers(value, paragraphSpacing)) {
        paragraphSpacing = value;
        positionsDirty = true;
    }
}

double CTextWrapper::lineStartX(double width) const
{
    switch (alignment) {
    case 1:
    case 3:
        return leftInset;
    case 2:
        return viewWidth - 2.0 - rightInset - width;
    default:
        return (viewWidth - width) * 0.5;
    }
}

void CTextWrapper::parseParagraph(std::int32_t index)
{
    if (index < 0 || index >= paragraphs.count())
        return;
    ++parseCount;
    CParagraph* paragraph = paragraphs[index];
    paragraph->lines.clear();
    paragraph->colorNames.clear();
    positionsDirty = true;
    const double available = viewWidth - leftInset - rightInset;
    if (isWrapped && available < 1.0)
        return;
    CDualString display;
    std::int32_t maskedFrom = -1;
    displayText(index, display, maskedFrom);
    if (display.isEmpty()) {
        CLine* line = paragraph->lines.push();
        line->height = ascent + descent + lineHeightModifier;
        line->paragraph = index;
        line->x = alignment == 0 ? 0.5 * viewWidth : lineStartX(0.0);
        return;
    }
    scanText(index, paragraph, display, maskedFrom, available);
}

// Reads the tag at text[at] when there is one; fills the scan's code, next,
// isCharacter, image, colour name and raise. False: "[" is plain text.
bool CTextWrapper::readTag(const CDualString& text, std::int32_t at, CScan& scan, CParagraph* paragraph)
{
    if (at + 1 >= text.length())
        return false;
    const std::int32_t close = text.findChar(']', at + 1);
    if (close < 0)
        return false;
    const CDualString tag = text.mid(at + 1, close - at - 1);
    struct CStyleTag {
        const char* name;
        bool CScan::CStyle::*flag;
        bool on;
    };
    static const CStyleTag styles[] = {
        {"B", &CScan::CStyle::bold, true},          {"/B", &CScan::CStyle::bold, false},
        {"I", &CScan::CStyle::italic, true},        {"/I", &CScan::CStyle::italic, false},
        {"C1", &CScan::CStyle::color1, true},       {"/C1", &CScan::CStyle::color1, false},
        {"C2", &CScan::CStyle::color2, true},       {"/C2", &CScan::CStyle::color2, false},
        {"SUP", &CScan::CStyle::superscript, true}, {"/SUP", &CScan::CStyle::superscript, false},
    };
    bool found = false;
    for (const CStyleTag& style : styles) {
        if (tag.equals(style.name)) {
            scan.style.*style.flag = style.on;
            found = true;
            break;
        }
    }
    if (!found && tag.equals("BR")) {
        scan.code = 10;
        found = true;
    }
    if (!found && startsWith(tag, 0, "IMG=")) {
        CDualStringList parts;
        tag.mid(4, -1).split(parts, ':', true);
        if (parts.isEmpty())
            return false;
        CDualStringList reference;
        parts[0]->split(reference, '#', true);
        if (reference.isEmpty())
            return false;
        const CDualString rangeName = reference.count() > 1 ? *reference[1] : CDualString();
        CImage* image = CImageSetObject::findImage(*reference[0], rangeName, true);
        if (image == nullptr)
            return false;
        scan.image = image;
        if (parts.count() > 1) {
            std::int32_t slot = 0;
            while (slot < paragraph->colorNames.count() &&
                   CDualString::compare(*paragraph->colorNames[slot], *parts[1]) != 0)
                ++slot;
            if (slot == paragraph->colorNames.count())
                paragraph->colorNames.addCopy(*parts[1]);
            scan.colorName = slot;
        }
        const double h = image->layers.isEmpty() ? 0.0 : image->layers[0]->maskHeight;
        scan.raise = -0.5 * (capHeight + h);
        if (h > scan.lineHeight) {
            scan.lineHeight = h;
            scan.shift = 0.5 * (capHeight + h) - ascent;
        }
        if (reference[0]->equals("is.button") && rangeName.equals("HR"))
            scan.rule = true;
        found = true;
    }
    if (!found)
        return false;
    scan.next = close + 1;
    scan.isCharacter = false;
    return true;
}

void CTextWrapper::scanText(std::int32_t index, CParagraph* paragraph, const CDualString& text,
                            std::int32_t maskedFrom, double available)
{
    CScan scan;
    const double plainHeight = ascent + descent;
    scan.lineHeight = maskedFrom < 0 && CDualString::compare(text, horizontalRuleMarkup) == 0 ? 0.0 : plainHeight;
    const std::int32_t length = text.length();
    for (std::int32_t k = 0; k <= length; k = scan.next) {
        scan.code = k == length ? 10u : codePointAt(text, k);
        scan.next = k + characterUnits(text, k);
        if (k < length && maskedFrom >= 0 && k >= maskedFrom)
            scan.code = '*'; // a password's character, whatever it is
        else if (scan.code == '\t')
            scan.code = 32; // a tab is laid out as a blank
        if (k < length && scan.code == 32) {
            if (scan.dropBlanks) {
                scan.lineStart = scan.next;
                continue;
            }
            if (!scan.runOpen) {
                scan.runStart = k;
                scan.runOpen = true;
                scan.runGlyphs = scan.pending.count();
                scan.savedBlankCount = scan.blankCount;
                scan.savedHeight = scan.lineHeight;
                scan.savedShift = scan.shift;
                scan.savedWidth = scan.lineWidth;
                scan.savedStyle = scan.style;
            }
            ++scan.blankCount;
        }
        scan.current = {scan.style, scan.lineHeight, scan.shift};
        scan.isCharacter = true;
        scan.image = nullptr;
        scan.colorName = -1;
        scan.raise = 0.0;
        if (k < length && scan.code == '[')
            readTag(text, k, scan, paragraph);
        if (scan.isCharacter) {
            CFont* font;
            if (scan.style.superscript) {
                scan.raise = -0.5 * capHeight;
                font = fonts[4];
            } else {
                font = fonts[scan.style.bold ? (scan.style.italic ? 1 : 0) : (scan.style.italic ? 2 : 3)];
            }
            if (font != nullptr && !isControlCode(scan.code))
                scan.image = glyphOrStandIn(font, scan.code);
        }
        if (scan.image == nullptr || scan.image->layers.isEmpty()) {
            scan.lineWidth = scan.penX;
            if (scan.code == 10) {
                if (scan.afterWrap && scan.pending.isEmpty()) {
                    // Only the blanks of a wrap stood here: the wrap already
                    // ended the line.
                    scan.afterWrap = scan.dropBlanks = false;
                    scan.lineStart = scan.next;
                } else {
                    endLine(scan, paragraph, index, available);
                }
            }
            continue;
        }
        const CImageLayer* layer = scan.image->layers[0];
        const double advance = scan.isCharacter ? layer->advance : (scan.rule ? 0.0 : layer->cellWidth);
        scan.lineWidth = scan.penX + 1.0 + advance;
        scan.penX += advance;
        if (isWrapped && scan.penX > available) {
            if (scan.runStart >= 0 && scan.runGlyphs == 0) {
                // Only blanks stand before this glyph on the line: they go,
                // so that a first word that fits is not split.
                scan.pending.clear();
                scan.pendingRestore.clear();
                scan.next = scan.runStart + 1;
                scan.lineStart = scan.next;
                scan.style = scan.savedStyle;
                scan.lineHeight = scan.savedHeight;
                scan.shift = scan.savedShift;
                scan.penX = scan.lineWidth = 0.0;
                scan.blankCount = 0;
                scan.runStart = -1;
                scan.runOpen = false;
                scan.dropBlanks = true;
                continue;
            }
            if (scan.runStart >= 0) {
                // Break at the line's last run of blanks: none of its blanks
                // stays on either line.
                scan.pending.resize(scan.runGlyphs);
                scan.pendingRestore.resize(scan.runGlyphs);
                scan.next = scan.runStart + 1;
                scan.style = scan.savedStyle;
                scan.blankCount = scan.savedBlankCount;
                scan.lineHeight = scan.savedHeight;
                scan.shift = scan.savedShift;
                scan.lineWidth = scan.savedWidth;
                scan.penX = scan.lineWidth;
                scan.endedAtBlank = true;
                endLine(scan, paragraph, index, available);
                continue;
            }
            // A word longer than the line (a long path in a message) breaks
            // inside (see insideWordBreak), so that none of it runs past the
            // view's edge; a character alone on its line stays. What goes to
            // the next line takes its style, and the height and shift of a
            // tall image among it, along.
            if (scan.isCharacter && scan.code != 32 && !scan.pending.isEmpty()) {
                const std::int32_t keep = insideWordBreak(text, maskedFrom, scan.pending, scan.code);
                scan.penX -= advance;
                if (keep < scan.pending.count()) {
                    const CScan::CRestore& restore = scan.pendingRestore[keep];
                    scan.next = scan.pending[keep].index;
                    scan.style = restore.style;
                    scan.lineHeight = restore.lineHeight;
                    scan.shift = restore.shift;
                    for (std::int32_t i = keep; i < scan.pending.count(); ++i)
                        scan.penX -= scan.pending[i].advance;
                    scan.pending.resize(keep);
                    scan.pendingRestore.resize(keep);
                } else {
                    scan.next = k;
                }
                scan.lineWidth = scan.penX + 1.0;
                endLine(scan, paragraph, index, available);
                continue;
            }
        }
        const std::int32_t textColor = scan.style.color2 ? 2 : (scan.style.color1 ? 1 : 0);
        scan.pending.append(CGlyph{textColor, scan.image, scan.colorName, advance, scan.isCharacter,
                                   scan.code == 32, k, scan.isCharacter ? scan.next - k : 1, ascent + scan.raise});
        scan.pendingRestore.append(scan.current);
        if (scan.code != 32)
            scan.runOpen = false;
        scan.dropBlanks = false;
    }
}

void CTextWrapper::endLine(CScan& scan, CParagraph* paragraph, std::int32_t index, double available)
{
    if (scan.penX > scan.lineWidth)
        scan.lineWidth = scan.penX;
    CLine* line = paragraph->lines.push();
    for (const CGlyph& glyph : scan.pending)
        line->glyphs.append(glyph);
    line->height = scan.lineHeight + lineHeightModifier;
    line->firstIndex = scan.lineStart;
    line->paragraph = index;
    line->shift = scan.shift;
    line->width = scan.lineWidth;
    if (!scan.rule) {
        line->x = lineStartX(line->width);
        if (alignment == 3 && scan.endedAtBlank && scan.blankCount > 0)
            line->justifyGap = (available - line->width) / scan.blankCount;
    }
    scan.pending.clear();
    scan.pendingRestore.clear();
    scan.rule = false;
    // The blanks after a wrap go with it.
    scan.afterWrap = scan.dropBlanks = scan.endedAtBlank;
    scan.endedAtBlank = false;
    scan.runStart = -1;
    scan.runOpen = false;
    scan.penX = scan.lineWidth = scan.shift = 0.0;
    scan.blankCount = 0;
    scan.lineHeight = ascent + descent;
    scan.lineStart = scan.next;
}

} // namespace drl
