// Compiled documents read into object trees, run-time templates, and
// damaged documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/CDocumentContent.h"
#include "Core/CResourceDirectory.h"
#include "Core/ObjectTestSupport.h"
#include "Support/TestDocuments.h"
#include "Support/TestFiles.h"
#include "UI/CWindowClass.h"

namespace drl {
namespace {

using namespace test;

// A text as UTF-8.
std::string utf8(const CDualString& text)
{
    // Each UTF-16 unit is encoded on its own in one to three bytes; for example é (0xE9) gives
    // 0xC0|0xE9>>6 = 0xC3 and then 0x80|(0xE9&0x3F) = 0xA9.
    std::string out;
    for (int i = 0; i < text.length(); ++i) {
        const unsigned unit = text.unitAt(i);
        if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit < 0x800) {
            out += static_cast<char>(0xC0 | unit >> 6);
            out += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | unit >> 12);
            out += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return out;
}

// One line per object, depth first: full name, tag, state, registered or
// plain class, and the attributes other than "name" and "full-name".
void dump(CObject* object, Strings& out)
{
    // The state is written as its integer value, and "plain" marks objects that use
    // defaultClassDescriptor rather than a registered class, so the expected lines in the tests
    // compare all of these at once.
    std::string line = utf8(object->fullName) + "|" + utf8(object->tag) + "|" + std::to_string(object->state) + "|" +
                       (object->classDescriptor == &defaultClassDescriptor ? "plain" : "registered") + "|";
    std::string separator;
    // Attributes appear in the map's own iteration order, so the expected lines in the tests
    // depend on that order.
    for (auto it = object->attributes.begin(); !it.isEnd(); it.next()) {
        const std::string key = utf8(it.key());
        if (key == "name" || key == "full-name")
            continue;
        line += separator + key + "=" + utf8(it.value().toString());
        // The separator is set only after the first attribute has been written, so there is no
        // leading space and an object with no attributes ends in "|".
        separator = " ";
    }
    out.push_back(line);
    // Children are dumped right after their parent, in list order, which gives a depth-first,
    // parent-first listing.
    for (CObject* child : object->children)
        dump(child, out);
}

// The same dump, collected into a fresh list for direct comparison with the expected lines.
Strings dump(CObject* object)
{
    Strings out;
    dump(object, out);
    return out;
}

// Writes compiled documents byte by byte: the text table, then the root
// prefix (text 0 as tag and name) and whatever nodes the test appends.
class CDocumentBytes {
public:
    // Identical texts share one index, and "" is already index 0, so a second call with the same
    // value adds nothing to the table.
    std::uint16_t text(const std::string& value)
    {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (texts[i] == value)
                return static_cast<std::uint16_t>(i);
        }
        texts.push_back(value);
        return static_cast<std::uint16_t>(texts.size() - 1);
    }
    CDocumentBytes& u8(std::uint8_t v)
    {
        tree.push_back(v);
        return *this;
    }
    // Multi-byte values are written least significant byte first: u16(0x1234) writes 0x34 and then
    // 0x12.
    CDocumentBytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    CDocumentBytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // An element node without attributes, with the given child count.
    CDocumentBytes& element(std::uint16_t childCount) { return u8(0).u16(0).u16(childCount); }
    // Writes a child's tag and name as two text indices; the node bytes that follow it are up to
    // the caller.
    CDocumentBytes& prefix(const std::string& tag, const std::string& name) { return u16(text(tag)).u16(text(name)); }

    Bytes bytes() const
    {
        // The pool opens with a four-byte offset table, one entry per text, and each offset counts
        // from the start of the pool: with texts {"", "a"} the table takes bytes 0 to 7, "" sits
        // at 8, "a" at 9, and the pool ends at size 11.
        Bytes pool(4 * texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            put32(pool, 4 * i, static_cast<std::uint32_t>(pool.size()));
            for (const char c : texts[i])
                pool.push_back(static_cast<std::uint8_t>(c));
            pool.push_back(0);
        }
        // 8 header bytes, then the pool, then 4 bytes left at zero for the root prefix (text 0 as
        // both tag and name), then the tree.
        Bytes out(8 + pool.size() + 4 + tree.size(), 0);
        put32(out, 0, static_cast<std::uint32_t>(texts.size()));
        put32(out, 4, static_cast<std::uint32_t>(pool.size()));
        for (std::size_t i = 0; i < pool.size(); ++i)
            out[8 + i] = pool[i];
        // The tree starts right after the header, the pool and the four root-prefix bytes.
        for (std::size_t i = 0; i < tree.size(); ++i)
            out[12 + pool.size() + i] = tree[i];
        return out;
    }

    static void put32(Bytes& bytes, std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

    // Index 0 always holds the empty text, which is what the zeroed root prefix refers to.
    std::vector<std::string> texts{""};
    Bytes tree;
};

class ObjectDocument : public test::ObjectTest {
protected:
    static void SetUpTestSuite()
    {
        // The registry has to exist before any document is read, since the tags in the documents
        // are resolved against it.
        test::ensureRegistry();
        // The event bridge of the test document needs its window class.
        CErrorList* errors = CWindowClass::init("Miravel Document Test ");
        EXPECT_EQ(errors, nullptr) << message(errors);
        // Registers the test documents under their names so that loadFromResource can find them.
        addResources(resourceDirectory, test::testDocuments);
        // Entry for documents that the tests make; set before each read.
        resourceDirectory[CDualString("Made.xml")] = CResourceEntry{};
    }
    // Undoes the suite setup in reverse order: first the resource entries, then the window class.
    static void TearDownTestSuite()
    {
        clearResourceDirectory();
        CWindowClass::release();
    }

    void SetUp() override
    {
        // Without the compiled test documents every test here would fail in confusing ways, so
        // each one stops early instead.
        if (!test::haveTestDocuments())
            FAIL() << "the test documents are missing from this build";
        ObjectTest::SetUp();
    }

    // Each call replaces the "Made.xml" entry with the given bytes and reads them with false as
    // the second argument, as loadTestDocument(false) does, so the root itself is not initialised.
    static CErrorList* loadMade(CObject* root, const Bytes& bytes)
    {
        *resourceDirectory.findValue(CDualString("Made.xml")) =
            CResourceEntry{bytes.data(), static_cast<std::uint32_t>(bytes.size())};
        return root->loadFromResource("Made.xml", false);
    }

    static CRecorder* loadTestDocument(bool initRoot)
    {
        // A new recorder root; its handlers write to the journal that the tests check.
        CRecorder* root = newRoot();
        CErrorList* errors = root->loadFromResource("TestDocument.xml", initRoot);
        EXPECT_EQ(errors, nullptr) << message(errors);
        return root;
    }
};

TEST_F(ObjectDocument, ReadsEveryElementIntoTheTree)
{
    CRecorder* root = loadTestDocument(false);
    // Every element appears, with its dotted full name; "#1" tells a repeated name from the first,
    // and template elements stay in the tree as "template" objects.
    EXPECT_EQ(dump(root), (Strings{
                              "||0|plain|title=Café version=7",
                              "whatsnew|core:object|4|registered|date=14-sep-2012 version=2.5",
                              "whatsnew.p|core:object|4|registered|",
                              "whatsnew.p.content|content|4|plain|value=First [B]line[/B].",
                              "whatsnew.p#1|core:object|4|registered|",
                              "whatsnew.p#1.content|content|4|plain|value=φ and café",
                              "ui|ui:ui-event-bridge|4|registered|button-tag=button",
                              "ui.button|template|4|plain|",
                              "ui.test:other|template|4|plain|",
                              "ui.wrong-class|template|4|plain|",
                              "ui.main|test:recorder|4|registered|a=x",
                              "ui.main.knob|test:recorder|4|registered|a=1",
                              "ui.main.knob#1|test:recorder|4|registered|b=2",
                              "ui.main.thing|my:unregistered|4|plain|keep=yes",
                              "ui.main.content|content|4|plain|value= ",
                          }));
    // The root is not initialised; every element is built before its children,
    // its queued handlers running in reverse document order.
    EXPECT_EQ(journal(), (Strings{"ui.main init", "ui.main apply", "ui.main a=x", "ui.main.knob init",
                                  "ui.main.knob apply", "ui.main.knob a=1", "ui.main.knob initChilds",
                                  "ui.main.knob#1 init", "ui.main.knob#1 apply", "ui.main.knob#1 b=2",
                                  "ui.main.knob#1 initChilds", "ui.main initChilds"}));

    // The three templates are the template children of ui: button, test:other and wrong-class.
    CObject* ui = root->findObject("ui");
    ASSERT_NE(ui, nullptr);
    ASSERT_EQ(ui->templates.count(), 3);
    // The map entry and the child found by the relative name ".button" are the same object.
    CObject* button = *ui->templates.findValue("button");
    EXPECT_EQ(button, ui->findObject(".button"));
    const CDocumentContent* stored = button->content;
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(utf8(stored->tag), "test:recorder");
    // Read from a resource, the template's content points into the document itself and has no
    // buffer of its own.
    EXPECT_EQ(stored->isInPlace, 1);
    EXPECT_EQ(stored->buffer, nullptr);
    // The texts live as long as the three templates that refer to them.
    CDocumentStrings* strings = stored->strings;
    // Three, one for each template that shares this string table.
    EXPECT_EQ(strings->refCount.load(), 3);
    Strings wide;
    // Collects the texts that had to be stored as 16-bit units.
    for (int i = 0; i < strings->stringCount; ++i) {
        if (strings->text(static_cast<std::uint16_t>(i)).isWide())
            wide.push_back(utf8(strings->text(static_cast<std::uint16_t>(i))));
    }
    EXPECT_EQ(wide, Strings{"φ and café"}) << "Latin-1 texts such as \"Café\" stay 8-bit";
    // Templates are kept only by the element that declares them, so the knob below main has none.
    EXPECT_TRUE(root->findObject("ui.main.knob")->templates.isEmpty());
    CObject::destroyTree(root);
}

TEST_F(ObjectDocument, EmptyAndFalseValuesOnlyChangeAttributesThatExist)
{
    // The two attributes are set before the load because the first test's dump shows neither on
    // the root; the document's values for them only take effect because these already exist.
    CRecorder* root = newRoot();
    root->setAttribute("flag", "true", false);
    root->setAttribute("empty", "abc", false);
    ASSERT_EQ(root->loadFromResource("TestDocument.xml", false), nullptr);
    EXPECT_EQ(root->attributes.findValue("flag")->type, CAttrValue::typeBool);
    EXPECT_FALSE(root->getAttrBool("flag"));
    EXPECT_EQ(root->attributes.findValue("empty")->type, CAttrValue::typeEmpty);
    CObject::destroyTree(root);
}

TEST_F(ObjectDocument, LoadWithInitialisationBuildsTheRootToo)
{
    CRecorder* root = loadTestDocument(true);
    // After a load with initialisation the root is in stateRead, and its own init and apply run
    // before any child's work while its initChilds comes last.
    EXPECT_EQ(root->state, CObject::stateRead);
    ASSERT_GE(journal().size(), 3u);
    EXPECT_EQ(journal()[0], "<root> init");
    EXPECT_EQ(journal()[1], "<root> apply");
    EXPECT_EQ(journal().back(), "<root> initChilds");
    CObject::destroyTree(root);
}

TEST_F(ObjectDocument, TemplateInstancesTakeAttributesOverridesAndFreshChildren)
{
    CRecorder* root = loadTestDocument(false);
    CObject* main = root->findObject("ui.main");
    CAttrMap overrides;
    // An override for "b"; the template also sets b, as the dump from the file-based test shows
    // with b=two.
    overrides.at("b").setFromText("over");
    CAttrMap attrs;
    attrs.at("a").setFromText("extra");
    attrs.at("c").setFromText("3");
    journal().clear();

    CRecorder* made = nullptr;
    // Makes a child named "timer" from the template "button" under main, with overrides and extra
    // attributes.
    ASSERT_EQ(main->createChild(made, "button", "timer", true, &overrides, &attrs), nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->templateObject, root->findObject("ui.button"));
    // The instance stops at state 3 while its children reach 4, matching the numbers in the dump
    // below.
    EXPECT_EQ(made->state, CObject::stateChildsInitialised);
    // Template attributes win over the extra ones, overrides over both.
    EXPECT_EQ(dump(made), (Strings{
                              "ui.main.timer|test:recorder|3|registered|a=1 b=over c=3 flag=true",
                              "ui.main.timer.part|core:object|4|registered|x=1",
                              "ui.main.timer.inner|template|4|plain|",
                          }));
    // Overrides are applied first, then the extra attributes, then the template's own.
    EXPECT_EQ(journal(), (Strings{"ui.main.timer init", "ui.main.timer apply", "ui.main.timer b=over",
                                  "ui.main.timer c=3", "ui.main.timer a=1", "ui.main.timer initChilds"}));

    // A second instance gets children of its own; the nested template is the
    // instance's, found from below it.
    CRecorder* second = nullptr;
    ASSERT_EQ(main->createChild(second, "button", "timer", true, nullptr, nullptr), nullptr);
    // "timer" is taken by the first instance, so the second one gets "#1".
    EXPECT_EQ(utf8(second->fullName), "ui.main.timer#1");
    EXPECT_NE(second->findObject(".part"), made->findObject(".part"));
    // main cannot see "inner", but the instance's part finds the template through its own
    // ancestors.
    EXPECT_FALSE(main->hasTemplate("inner"));
    CObject* inner = nullptr;
    ASSERT_EQ(second->findObject(".part")->createChild(inner, "inner", "in", true, nullptr, nullptr), nullptr);
    EXPECT_EQ(dump(inner), Strings{"ui.main.timer#1.part.in|core:object|3|registered|size=3"});
    CObject::destroyTree(root);
}

TEST_F(ObjectDocument, TemplatesWinOverRegistryTagsOnlyWhereTheyAreFound)
{
    CRecorder* root = loadTestDocument(false);
    CObject* fromTemplate = nullptr;
    // test:other is both a template under ui and a registered tag; from main, the template that is
    // found first yields a CRecorder carrying the template's a=t.
    ASSERT_EQ(root->findObject("ui.main")->createChild(fromTemplate, "test:other", "o", false, nullptr, nullptr),
              nullptr);
    EXPECT_NE(dynamic_cast<CRecorder*>(fromTemplate), nullptr);
    EXPECT_EQ(utf8(fromTemplate->getAttrString("a")), "t");

    CObject* fromRegistry = nullptr;
    // whatsnew has no such template above it, so the registry's class is used and no template is
    // linked.
    ASSERT_EQ(root->findObject("whatsnew")->createChild(fromRegistry, "test:other", "o", false, nullptr, nullptr),
              nullptr);
    EXPECT_NE(dynamic_cast<COtherObject*>(fromRegistry), nullptr);
    EXPECT_EQ(fromRegistry->templateObject, nullptr);
    CObject::destroyTree(root);
}

TEST_F(ObjectDocument, CreateChildFailuresLeaveNoChild)
{
    CRecorder* root = loadTestDocument(false);
    CObject* main = root->findObject("ui.main");
    const int before = main->children.count();

    CRecorder* made = nullptr;
    // The template's class is not CRecorder, so the call fails and made stays null.
    EXPECT_EQ(message(main->createChild(made, "wrong-class", "w", true, nullptr, nullptr)),
              "Object of invalid class created (child tag 'wrong-class', child name 'w').");
    EXPECT_EQ(made, nullptr);
    // Templates are only found through ancestors, and whatsnew has none that hold "button".
    EXPECT_EQ(message(root->findObject("whatsnew")->createChild(made, "button", "b", true, nullptr, nullptr)),
              "Run-time template 'button' does not exist.");
    EXPECT_EQ(main->children.count(), before);
    CObject::destroyTree(root);
}

TEST_F(ObjectDocument, FailingElementIsDestroyedAndTheErrorListsEveryLevel)
{
    CObject* root = newRoot<CObject>();
    // The first entry is the message, and each later one is a level that passed the error on,
    // innermost first.
    const Strings lines = withoutLines(entries(root->loadFromResource("FailingDocument.xml", false)));
    EXPECT_EQ(lines, (Strings{
                         "Handler refused 'boom'.",
                         "tests/Core/ObjectTestSupport.h",                 // the operation
                         "tests/Core/ObjectTestSupport.h",                 // its handler
                         "Sources/Core/CObjectAttributes.cpp // outer.bad", // the walk of the queue
                         "Sources/Core/CObject.cpp // outer.bad",           // applyPendingAttributes
                         "Sources/Core/CObjectDocument.cpp // outer.bad",   // reading the element
                         "Sources/Core/CObjectDocument.cpp // outer",       // reading its parent
                         "Sources/Core/CObjectDocument.cpp",                // reading the root
                         "Sources/Core/CObjectDocument.cpp",                // the load
                     }));
    // The element whose read failed is gone with its partial subtree; the
    // elements read before it stay.
    EXPECT_EQ(dump(root), (Strings{"||0|plain|", "first|core:object|4|registered|"}));
    CObject::destroyTree(root);
}

// A doubler whose copy comes back to itself fails the load cleanly.
TEST_F(ObjectDocument, DoublerCycleFailsTheLoad)
{
    CObject* root = newRoot<CObject>();
    const Strings lines = entries(root->loadFromResource("DoublerCycle.xml", false));
    ASSERT_FALSE(lines.empty());
    // The cycle is reported on the first line, naming the attribute and the object where it was
    // found.
    EXPECT_EQ(lines[0], "Attribute links form a cycle at 'value' of 'panel.self'.");
    EXPECT_EQ(dump(root), (Strings{"||0|plain|", "first|core:object|4|registered|"}));
    CObject::destroyTree(root);
}

// reason is the text expected after "is damaged: " in the error message; bytes is the document to
// read.
struct CDamagedCase {
    const char* reason;
    Bytes bytes;
};

// A document whose root holds children nested depth levels deep.
Bytes nested(int depth)
{
    CDocumentBytes doc;
    // Each level is an element with one child, followed by that child's prefix; the last element
    // closes the chain with no children, so nested(2) gives root > n > n.
    for (int i = 0; i < depth; ++i)
        doc.element(1).prefix("core:object", "n");
    doc.element(0);
    return doc.bytes();
}

std::vector<CDamagedCase> damagedCases()
{
    std::vector<CDamagedCase> cases;
    const auto add = [&](const char* reason, const Bytes& bytes) { cases.push_back({reason, bytes}); };

    CDocumentBytes valid;
    // A good document: the root holds one attribute a=1 and one empty child "c"; each damaged case
    // below changes or cuts a copy of it.
    valid.u8(0).u16(1).u16(valid.text("a")).u16(valid.text("1")).u16(1).prefix("core:object", "c").element(0);
    const Bytes good = valid.bytes();
    // The pool size comes from header bytes 4 and 5 only, which is enough for a pool this small;
    // poolEnd is where the four root-prefix bytes begin.
    const std::size_t poolEnd = 8 + (good[4] | good[5] << 8);

    // Seven bytes stop short of the eight-byte header.
    add("header cut short", Bytes(good.begin(), good.begin() + 7));
    Bytes bigTable = good;
    // 1000 texts would need an offset table of 4000 bytes, far more than this pool holds.
    CDocumentBytes::put32(bigTable, 0, 1000);
    add("text table larger than the text pool", bigTable);
    Bytes bigPool = good;
    CDocumentBytes::put32(bigPool, 4, 0x7FFFFFF0);
    add("text pool past the end", bigPool);
    Bytes offTable = good;
    // Byte 12 is the second offset entry, the one for text 1; moving it past the pool leaves that
    // text with no end inside the pool.
    CDocumentBytes::put32(offTable, 12, 0x10000);
    add("text does not end inside the text pool", offTable);
    Bytes unended = good;
    // Byte poolEnd - 1 is the last text's terminating zero.
    unended[poolEnd - 1] = 'x'; // the last text loses its terminator
    add("text does not end inside the text pool", unended);
    // Three of the four root-prefix bytes remain.
    add("root header cut short", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(poolEnd) + 3));
    // The prefix is complete, but the root's node has no bytes at all.
    add("node cut short", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(poolEnd) + 4));

    CDocumentBytes badIndex;
    // One attribute whose key index, 99, points past the table.
    badIndex.u8(0).u16(1).u16(99).u16(0).u16(0);
    add("text index out of range", badIndex.bytes());
    CDocumentBytes indexAtCount; // one text (""), so index 1 is the first one out of range
    indexAtCount.u8(0).u16(1).u16(1).u16(0).u16(0);
    add("text index out of range", indexAtCount.bytes());
    CDocumentBytes attributes;
    // Five attributes are declared, but only two text indices follow.
    attributes.u8(0).u16(5).u16(0).u16(0).u16(0);
    add("attributes past the end", attributes.bytes());
    CDocumentBytes children;
    // Three children are declared, but only one follows.
    children.element(3).prefix("core:object", "c").element(0);
    add("child header cut short", children.bytes());
    CDocumentBytes longTemplate;
    // A template node declaring 1000 bytes of content, with none following it.
    longTemplate.element(1).prefix("template", "t").u8(1).u16(longTemplate.text("core:object")).u32(1000);
    add("template past the end", longTemplate.bytes());
    CDocumentBytes contentRoot;
    // Its 11 bytes are exactly what follows: a 4-byte prefix, the 1 byte, a 2-byte index and a
    // 4-byte length, so the length check passes and the first byte of the content is what gets
    // rejected.
    contentRoot.element(1).prefix("template", "t").u8(1).u16(contentRoot.text("core:object")).u32(11);
    contentRoot.prefix("core:object", "").u8(1).u16(1).u32(0);
    add("template root is not an element", contentRoot.bytes());
    // One level past the limit; the test below also reads the limit itself.
    add("nesting too deep", nested(maxDocumentDepth + 1));
    return cases;
}

TEST_F(ObjectDocument, DamagedDocumentsFailWithoutTouchingTheTree)
{
    for (const CDamagedCase& item : damagedCases()) {
        CObject* root = newRoot<CObject>();
        const Strings lines = entries(loadMade(root, item.bytes));
        // Exactly two entries: the message and one place.
        ASSERT_EQ(lines.size(), 2u) << item.reason;
        // Each message starts with the document name and the reason, and the byte offset follows
        // it.
        EXPECT_EQ(lines[0].rfind("Document 'Made.xml' is damaged: " + std::string(item.reason) + " (offset ", 0), 0u)
            << lines[0];
        // A damaged document adds neither children nor attributes to the root.
        EXPECT_EQ(root->children.count(), 0) << item.reason;
        EXPECT_EQ(root->attributes.count(), 0) << item.reason;
        CObject::destroyTree(root);
    }

    CObject* root = newRoot<CObject>();
    const Bytes deepest = nested(maxDocumentDepth);
    // The limit itself still reads, so the check above falls exactly at maxDocumentDepth + 1.
    ASSERT_EQ(loadMade(root, deepest), nullptr) << "the deepest nesting allowed is read";
    CObject::destroyTree(root);
}

TEST_F(ObjectDocument, EveryCutOfADocumentFails)
{
    const Bytes document = test::testDocumentBytes("TestDocument.xml");
    ASSERT_FALSE(document.empty());
    // Every proper prefix is tried, from zero bytes up to one byte short, and each must be
    // reported as damaged with no children left on the root.
    for (std::size_t size = 0; size < document.size(); ++size) {
        const Bytes cut(document.begin(), document.begin() + static_cast<std::ptrdiff_t>(size));
        CObject* root = newRoot<CObject>();
        EXPECT_EQ(message(loadMade(root, cut)).rfind("Document 'Made.xml' is damaged: ", 0), 0u) << size;
        EXPECT_EQ(root->children.count(), 0) << size;
        CObject::destroyTree(root);
    }
}

// Whatever a changed byte does to the document, the reader stays inside it
// (checked by the sanitizer build) and gives back everything it made.
TEST_F(ObjectDocument, ChangedBytesNeverLeadTheReaderAstray)
{
    Bytes document = test::testDocumentBytes("TestDocument.xml");
    // The event bridge becomes an unregistered tag of the same length: the
    // window it makes would slow down thousands of reads.
    const std::string bridge = "ui:ui-event-bridge";
    const auto tag = std::search(document.begin(), document.end(), bridge.begin(), bridge.end());
    ASSERT_NE(tag, document.end());
    tag[static_cast<std::ptrdiff_t>(bridge.size()) - 1] = 'X';
    for (std::size_t at = 0; at < document.size(); ++at) {
        // Each byte is set in turn to 0x00, 0x01 and 0xFF.
        for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0x01}, std::uint8_t{0xFF}}) {
            Bytes changed = document;
            changed[at] = value;
            CObject* root = newRoot<CObject>();
            // The caller owns the returned error list and deletes it here; only a clean run with
            // nothing left over is checked.
            delete loadMade(root, changed);
            CObject::destroyTree(root);
        }
    }
}

TEST_F(ObjectDocument, DocumentsReadFromFilesKeepCopiesOfTheirTemplates)
{
    const TempFolder folder;
    const std::filesystem::path path = folder / "document.bin";
    writeFile(path, testDocumentBytes("TestDocument.xml"));
    CRecorder* root = newRoot();
    // Read from a file, which is removed right after the load, so the templates must hold their
    // own copies.
    ASSERT_EQ(root->loadFromResource(pathString(path), false), nullptr);
    std::filesystem::remove(path);

    CObject* ui = root->findObject("ui");
    const CDocumentContent* small = (*ui->templates.findValue("wrong-class"))->content;
    // Not in place: the content lives in the record's inline buffer.
    EXPECT_EQ(small->isInPlace, 0);
    EXPECT_EQ(small->buffer, small->inlineBuffer) << "a subtree of at most 32 bytes stays in the record";
    EXPECT_EQ(small->data, small->buffer);
    const CDocumentContent* large = (*ui->templates.findValue("button"))->content;
    // This template's subtree is larger than the inline buffer, so it gets a separate buffer, and
    // its string table is copied too.
    EXPECT_GT(large->length, CDocumentContent::inlineSize);
    EXPECT_NE(large->buffer, large->inlineBuffer);
    EXPECT_EQ(large->strings->isInPlace, 0);

    CRecorder* made = nullptr;
    ASSERT_EQ(ui->createChild(made, "button", "b", true, nullptr, nullptr), nullptr);
    // The copy builds the same instance as the resource case, with the template's b=two and
    // flag=true.
    EXPECT_EQ(dump(made), (Strings{
                              "ui.b|test:recorder|3|registered|a=1 b=two flag=true",
                              "ui.b.part|core:object|4|registered|x=1",
                              "ui.b.inner|template|4|plain|",
                          }));
    // The template nested inside the instance also keeps its own copy.
    EXPECT_EQ(made->findObject(".inner")->content->isInPlace, 0);
    CObject::destroyTree(root);
}

} // namespace
} // namespace drl
