// The text engine on random mark-up, widths and flags, then random keys,
// pastes and pointer actions. Input: a flags byte (bit 0 wrap, bits 1-2
// alignment, bit 3 centred vertically, bit 4 password, bit 5 read-only), the
// view width, the paragraph length limit, the text up to a 0xFF byte
// (paragraphs split at line feeds), then two-byte steps. After every step
// the caret and the selection lie inside their paragraphs, glyph indexes
// rise inside each paragraph's display text and every line is in the line
// index.
#include <set>
#include <string>

#include "Core/CSystem.h"
#include "Fuzz/FuzzSupport.h"
#include "UI/CTextWrapper.h"
#include "UI/TextTestGraphics.h"

using namespace drl;
using namespace drl::fuzz;

namespace {

class CNoOwner : public CTextWrapperOwner {
public:
    void updateHighlightViews() override {}
    void invalidateTextRect(double, double, double, double) override {}
    void invalidateText() override {}
    void relayoutText() override {}
};

CFontObject* fontObject()
{
    static CFontObject* font = [] {
        ensureRegistry();
        test::ensureTestImageSets();
        auto* root = new CObject();
        root->makeRoot();
        return test::testFontObject(root, "font");
    }();
    return font;
}

std::int32_t displayLength(CTextWrapper& wrapper, std::int32_t paragraph)
{
    const std::int32_t length = wrapper.getParagraph(paragraph)->text.length();
    return paragraph == wrapper.activeParagraph ? length + wrapper.activePrefix.length() : length;
}

void checkPos(CTextWrapper& wrapper, const CTextWrapper::CTextPos& pos)
{
    if (const CTextWrapper::CLine* line = wrapper.lineAt(pos.y, true)) {
        DRL_FUZZ_CHECK(line->paragraph >= 0 && line->paragraph < wrapper.paragraphCount());
        DRL_FUZZ_CHECK(pos.index >= 0 && pos.index <= displayLength(wrapper, line->paragraph));
    }
}

void checkLayout(CTextWrapper& wrapper)
{
    wrapper.layout();
    std::set<const void*> indexed;
    for (auto at = wrapper.lineIndex.begin(); !at.isEnd(); at.next())
        indexed.insert(at.value());
    int lines = 0;
    for (std::int32_t p = 0; p < wrapper.paragraphCount(); ++p) {
        const CTextWrapper::CParagraph* paragraph = wrapper.getParagraph(p);
        const std::int32_t length = displayLength(wrapper, p);
        std::int32_t last = -1;
        for (const CTextWrapper::CLine* line : paragraph->lines) {
            ++lines;
            DRL_FUZZ_CHECK(line->paragraph == p);
            DRL_FUZZ_CHECK(indexed.count(line) == 1);
            for (const CTextWrapper::CGlyph& glyph : line->glyphs) {
                DRL_FUZZ_CHECK(glyph.index > last && glyph.index < length);
                last = glyph.index;
            }
        }
    }
    DRL_FUZZ_CHECK(wrapper.lineIndex.count() == lines);
    checkPos(wrapper, wrapper.cursor);
    checkPos(wrapper, wrapper.selectionStart);
    checkPos(wrapper, wrapper.selectionEnd);
}

CDualString textOf(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    for (char& ch : bytes)
        if (ch == 0)
            ch = ' ';
    return CDualString(bytes.c_str());
}

void step(CTextWrapper& wrapper, std::uint8_t kind, std::uint8_t arg, const std::uint8_t* data, std::size_t size)
{
    bool done = false;
    switch (kind % 10) {
    case 0:
    case 1: {
        // Typed characters: Latin-1, those from U+7F00 (the key codes' values),
        // surrogates and ones above U+FFFF.
        static constexpr std::int32_t bases[] = {0, 0x7F00, 0xD800, 0x1F600};
        wrapper.handleKey(bases[(kind >> 4) & 3] + arg, true, false, false, done);
        break;
    }
    case 2:
    case 3:
        wrapper.handleKey(textKey::first + 1 + arg % 0x19, false, (kind & 16) != 0, (kind & 32) != 0, done);
        break;
    case 4:
        clipboardSetText(textOf(data, size < 40 ? size : 40));
        wrapper.handleKey(textKey::paste, false, true, false, done);
        break;
    case 5:
        wrapper.pressAt(arg % 64 * 2.0, arg / 4 * 2.0, (kind & 16) != 0);
        break;
    case 6:
        wrapper.trackPointer(arg % 64 * 2.0, arg / 4 * 2.0, true);
        break;
    case 7:
        wrapper.selectParagraphAt(0, arg);
        break;
    case 8:
        wrapper.setViewWidth(arg);
        break;
    default:
        // Lists that mark an active paragraph are read-only: paragraphs that
        // edits move keep the lines parsed for their old index until parsed again.
        if (wrapper.isReadOnly)
            wrapper.setActiveParagraph(arg % 4 - 1);
        break;
    }
    if (kind % 10 >= 8) {
        // A new layout moves the lines under the positions: the owner puts
        // the caret back on its index and starts a new selection.
        wrapper.refreshCursor();
        wrapper.collapseSelection(false);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    CNoOwner owner;
    CTextWrapper wrapper(&owner);
    DRL_FUZZ_CHECK(!failed(wrapper.setFontObject(fontObject())));
    const std::uint8_t flags = data[0];
    wrapper.setWrapped((flags & 1) != 0);
    wrapper.setAlignment((flags >> 1) & 3);
    wrapper.setVerticalTop((flags & 8) != 0 ? 0 : 1);
    wrapper.setViewHeight(120);
    wrapper.isPassword = (flags & 16) != 0;
    wrapper.isReadOnly = (flags & 32) != 0;
    wrapper.isParagraphSelectable = true;
    wrapper.isParagraphHoverable = true;
    wrapper.activePrefix = CDualString("[B]>");
    wrapper.setViewWidth(data[1]);
    wrapper.maxParagraphLength = data[2] % 16;
    std::size_t at = 3;
    std::size_t end = at;
    while (end < size && data[end] != 0xFF)
        ++end;
    CDualStringList paragraphs;
    textOf(data + at, end - at).split(paragraphs, '\n', false);
    for (const CDualString* text : paragraphs)
        wrapper.appendParagraph(*text);
    checkLayout(wrapper);
    wrapper.beginEdit(true, false);
    for (at = end + 1; at + 1 < size; at += 2) {
        step(wrapper, data[at], data[at + 1], data + at, size - at);
        checkLayout(wrapper);
    }
    return 0;
}
