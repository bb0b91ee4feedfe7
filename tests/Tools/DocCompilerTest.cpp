// Runs the native document compiler drl-doccompiler on sample documents and
// checks its output against the compiled document format. The tool path is
// passed in by the native build only; elsewhere every test is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Support/TestFiles.h"

namespace {

#ifdef DRL_DOCCOMPILER_PATH
const char* const toolPath = DRL_DOCCOMPILER_PATH;
const char* const samplesDir = DRL_DOCCOMPILER_SAMPLES;
#else
const char* const toolPath = "";
const char* const samplesDir = "";
#endif

namespace fs = std::filesystem;
using drl::test::Bytes;
using drl::test::readFile;
using drl::test::readText;
using drl::test::TempFolder;
using drl::test::writeFile;
using Attributes = std::vector<std::pair<std::string, std::string>>;

// One node of a compiled document as the tests see it.
struct DocNode {
    std::string tag;
    std::string name;
    bool isTemplate = false;  // then `tag` is the stored element's tag
    Attributes attributes;
    std::vector<DocNode> children;

    std::string attribute(const std::string& key) const
    {
        for (const auto& [k, v] : attributes) {
            if (k == key)
                return v;
        }
        return "<absent>";
    }
};

// Reads a compiled document and checks the layout that every document the
// compiler writes keeps: unique texts laid out in index order right after the
// table, text 0 empty, the root at text 0, nodes ending exactly at the end.
class DocumentReader {
public:
    explicit DocumentReader(const Bytes& bytes) : doc(bytes) {}

    bool read(DocNode& root)
    {
        readTexts();
        if (u16() != 0 || u16() != 0)
            fail("root tag and name are not text 0");
        readElement(root);
        if (ok && pos != doc.size())
            fail("bytes after the root node");
        return ok;
    }

private:
    void fail(const std::string& what)
    {
        if (ok)
            ADD_FAILURE() << "offset " << pos << ": " << what;
        ok = false;
    }

    uint32_t take(int size)
    {
        if (!ok || doc.size() - pos < static_cast<size_t>(size)) {
            fail("read past the end");
            return 0;
        }
        uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | doc[pos + i];
        pos += size;
        return value;
    }
    uint8_t u8() { return static_cast<uint8_t>(take(1)); }
    uint16_t u16() { return static_cast<uint16_t>(take(2)); }
    uint32_t u32() { return take(4); }

    std::string text()
    {
        const uint16_t index = u16();
        if (index >= texts.size()) {
            fail("text index out of range");
            return {};
        }
        return texts[index];
    }

    void readTexts()
    {
        const uint32_t count = u32();
        const uint32_t poolSize = u32();
        if (8 + static_cast<uint64_t>(poolSize) > doc.size())
            return fail("pool larger than the document");
        uint32_t expected = 4 * count;
        std::set<std::string> unique;
        for (uint32_t i = 0; ok && i < count; ++i) {
            if (u32() != expected)
                return fail("text " + std::to_string(i) + " is not right after the previous one");
            const char* start = reinterpret_cast<const char*>(doc.data()) + 8 + expected;
            texts.emplace_back(start);
            expected += static_cast<uint32_t>(texts.back().size()) + 1;
            if (!unique.insert(texts.back()).second)
                fail("text '" + texts.back() + "' occurs twice");
        }
        if (expected != poolSize || texts.empty() || !texts[0].empty())
            fail("texts do not end the pool exactly, or text 0 is not empty");
        pos = 8 + poolSize;
    }

    void readElement(DocNode& node)
    {
        if (u8() != 0)
            return fail("element expected");
        const uint16_t attributeCount = u16();
        for (uint16_t i = 0; ok && i < attributeCount; ++i) {
            std::string key = text();
            node.attributes.emplace_back(key, text());
        }
        const uint16_t childCount = u16();
        for (uint16_t i = 0; ok && i < childCount; ++i) {
            DocNode& child = node.children.emplace_back();
            child.tag = text();
            child.name = text();
            if (ok && doc[pos] != 0)
                readTemplate(child);
            else
                readElement(child);
        }
    }

    void readTemplate(DocNode& node)
    {
        if (node.tag != "template" || u8() != 1)
            return fail("a content node that is not a template child of kind 1");
        node.isTemplate = true;
        const uint16_t tagIndex = u16();
        const uint32_t length = u32();
        const size_t start = pos;
        if (u16() != tagIndex || u16() != 0)
            return fail("stored element does not repeat the tag or has a name");
        node.tag = texts.at(tagIndex);
        readElement(node);
        if (ok && pos - start != length)
            fail("template length does not match its subtree");
    }

    const Bytes& doc;
    size_t pos = 0;
    bool ok = true;
    std::vector<std::string> texts;
};

std::string quoted(const fs::path& path)
{
    std::string out = "'";
    for (char c : path.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class DocCompilerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (*toolPath == '\0')
            GTEST_SKIP() << "the document compiler is built natively only";
        dir = temp.path();
    }

    // Runs the tool; returns its exit status (0 = success) and keeps stderr.
    int run(const std::string& args)
    {
        const fs::path errors = dir / "stderr.txt";
        const int status = std::system((quoted(toolPath) + " " + args + " 2> " + quoted(errors)).c_str());
        messages = readText(errors);
        return status;
    }

    fs::path writeText(const std::string& file, const std::string& text)
    {
        std::ofstream(dir / file, std::ios::binary) << text;
        return dir / file;
    }

    // Compiles XML text; an empty result when the tool fails.
    Bytes compile(const std::string& xml)
    {
        const fs::path input = writeText("in.xml", xml);
        const fs::path output = dir / "out.bin";
        if (run(quoted(input) + " " + quoted(output)) != 0)
            return {};
        return readFile(output);
    }

    TempFolder temp;
    fs::path dir;
    std::string messages;
};

TEST_F(DocCompilerTest, WritesTheExactBytesOfElementsAttributesAndText)
{
    const Bytes bytes = compile(
        "<document><core:object name='whatsnew' version='2.5' date='14-sep-2012'>"
        "<core:object name='p'>Line</core:object></core:object></document>");
    const Bytes expected = {
        11, 0, 0, 0, 116, 0, 0, 0,  // N = 11 texts, P = 116 bytes
        44, 0, 0, 0, 45, 0, 0, 0, 57, 0, 0, 0, 66, 0, 0, 0, 74, 0, 0, 0, 78, 0, 0, 0,
        83, 0, 0, 0, 95, 0, 0, 0, 97, 0, 0, 0, 105, 0, 0, 0, 111, 0, 0, 0,
        0, 'c', 'o', 'r', 'e', ':', 'o', 'b', 'j', 'e', 'c', 't', 0, 'w', 'h', 'a', 't', 's', 'n', 'e', 'w', 0,
        'v', 'e', 'r', 's', 'i', 'o', 'n', 0, '2', '.', '5', 0, 'd', 'a', 't', 'e', 0,
        '1', '4', '-', 's', 'e', 'p', '-', '2', '0', '1', '2', 0, 'p', 0,
        'c', 'o', 'n', 't', 'e', 'n', 't', 0, 'v', 'a', 'l', 'u', 'e', 0, 'L', 'i', 'n', 'e', 0,
        0, 0, 0, 0, 0, 0, 0, 1, 0,                     // root: tag 0, name 0, element, A = 0, M = 1
        1, 0, 2, 0, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 1, 0,  // "core:object" "whatsnew", 2 attributes, 1 child
        1, 0, 7, 0, 0, 0, 0, 1, 0,                     // "core:object" "p", no attributes, 1 child
        8, 0, 8, 0, 0, 1, 0, 9, 0, 10, 0, 0, 0,        // "content" "content", "value" = "Line"
    };
    EXPECT_EQ(expected, bytes);
}

TEST_F(DocCompilerTest, WritesTheExactBytesOfATemplate)
{
    const Bytes bytes = compile("<document><x><template name='t'><y a='1'/></template></x></document>");
    const Bytes expected = {
        7, 0, 0, 0, 48, 0, 0, 0,
        28, 0, 0, 0, 29, 0, 0, 0, 31, 0, 0, 0, 40, 0, 0, 0, 42, 0, 0, 0, 44, 0, 0, 0, 46, 0, 0, 0,
        0, 'x', 0, 't', 'e', 'm', 'p', 'l', 'a', 't', 'e', 0, 't', 0, 'y', 0, 'a', 0, '1', 0,
        0, 0, 0, 0, 0, 0, 0, 1, 0,  // root
        1, 0, 0, 0, 0, 0, 0, 1, 0,  // "x", empty name, one child
        2, 0, 3, 0, 1,              // "template" "t", content node
        4, 0, 13, 0, 0, 0,          // stored tag "y", 13 bytes follow
        4, 0, 0, 0, 0, 1, 0, 5, 0, 6, 0, 0, 0,  // "y", empty name, element, "a" = "1", no children
    };
    EXPECT_EQ(expected, bytes);
}

TEST_F(DocCompilerTest, SampleSurvivesDecompileAndRecompile)
{
    const fs::path sample = fs::path(samplesDir) / "DocCompilerSample.xml";
    ASSERT_EQ(0, run(quoted(sample) + " " + quoted(dir / "first.bin"))) << messages;
    ASSERT_EQ(0, run("--decompile " + quoted(dir / "first.bin") + " " + quoted(dir / "back.xml"))) << messages;
    ASSERT_EQ(0, run(quoted(dir / "back.xml") + " " + quoted(dir / "second.bin"))) << messages;
    const Bytes first = readFile(dir / "first.bin");
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, readFile(dir / "second.bin"));
}

TEST_F(DocCompilerTest, SampleKeepsNamesOrderTextsAndTemplates)
{
    const std::string sample = readText(fs::path(samplesDir) / "DocCompilerSample.xml");
    DocNode root;
    ASSERT_TRUE(DocumentReader(compile(sample)).read(root)) << messages;
    EXPECT_EQ((Attributes{{"version", "1"}}), root.attributes);
    ASSERT_EQ(2u, root.children.size());

    const DocNode& whatsnew = root.children[0];
    ASSERT_EQ(2u, whatsnew.children.size());
    EXPECT_EQ("p", whatsnew.children[1].name);
    EXPECT_EQ("Added the [B]A/B[/B] switch & a history.", whatsnew.children[0].children.at(0).attribute("value"));
    EXPECT_EQ("Zweite Zeile: caf\xC3\xA9, \xCE\xA9 and \xCF\x86", whatsnew.children[1].children.at(0).attribute("value"));

    const DocNode& ui = root.children[1];
    EXPECT_EQ("ui:ui-event-bridge", ui.tag);
    EXPECT_EQ("ui", ui.name);
    EXPECT_EQ((Attributes{{"timer-tag", "core:timer"}, {"win-error-message-tag", "ui:win-error-message"}}),
              ui.attributes);
    ASSERT_EQ(3u, ui.children.size());

    const DocNode& timer = ui.children[0];
    EXPECT_TRUE(timer.isTemplate);
    EXPECT_EQ("core:timer", timer.name);
    EXPECT_EQ("core:timer", timer.tag);
    EXPECT_EQ((Attributes{{"interval", "40"}, {"enabled", "false"}}), timer.attributes);
    const DocNode& label = ui.children[1].children.at(1);
    EXPECT_TRUE(label.isTemplate);
    EXPECT_EQ("ui:button-label", label.name);
    EXPECT_EQ("Label", label.children.at(0).attribute("value"));

    const DocNode& main = ui.children[2];
    EXPECT_EQ((Attributes{{"z", "3"}, {"a", "1"}, {"m", "2"}, {"visible", "false"}, {"caption", ""},
                          {"tooltip", "  spaced  "}}),
              main.attributes);
    ASSERT_EQ(6u, main.children.size());
    EXPECT_EQ("knob", main.children[0].name);
    EXPECT_EQ("knob", main.children[1].name);
    EXPECT_EQ("knob#5", main.children[2].name);
    EXPECT_EQ("  line one\n  line two\ttabbed  ", main.children[3].children.at(0).attribute("value"));

    const DocNode& other = main.children[4];
    EXPECT_EQ("my:unregistered-thing", other.tag);
    EXPECT_EQ((Attributes{{"flag", "false"}, {"empty", ""}}), other.attributes);
    ASSERT_EQ(3u, other.children.size());
    EXPECT_EQ("content", other.children[0].tag);
    EXPECT_EQ("\n        text before\n        ", other.children[0].attribute("value"));
    EXPECT_EQ("<\">", other.children[1].children.at(0).attribute("x"));
    EXPECT_EQ("\n        text after\n      ", other.children[2].attribute("value"));
    EXPECT_EQ(" ", main.children[5].attribute("value"));
}

TEST_F(DocCompilerTest, RejectsWhatTheFormatCannotHold)
{
    const struct {
        const char* xml;
        const char* message;
    } cases[] = {
        {"<document><a></b></document>", "mismatched tag"},
        {"", "no element found"},
        {"<document name='x'/>", "root element cannot have a name"},
        {"<document><a v='\xF0\x9F\x98\x80'/></document>", "above U+FFFF"},
        {"<document>\xF0\x9F\x98\x80</document>", "above U+FFFF"},
        {"<document><template name='t'/></document>", "has none"},
        {"<document><template name='t'><a/><b/></template></document>", "exactly one element"},
        {"<document><template name='t'>x<a/></template></document>", "text is not allowed"},
        {"<document><template name='t' tag='a'><a/></template></document>", "no attribute other"},
        {"<document><template name='t'><a name='n'/></template></document>", "has no name"},
        {"<document><template name='t'><template name='u'><a/></template></template></document>",
         "cannot itself be a template"},
        {"<!DOCTYPE d [<!ENTITY e SYSTEM 'file:///etc/hostname'>]><document>&e;</document>",
         "external entities are not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const fs::path input = writeText("bad.xml", c.xml);
        EXPECT_NE(0, run(quoted(input) + " " + quoted(dir / "bad.bin")));
        EXPECT_NE(std::string::npos, messages.find("error")) << messages;
        EXPECT_NE(std::string::npos, messages.find(c.message)) << messages;
        EXPECT_FALSE(fs::exists(dir / "bad.bin"));
    }
}

// Documents of n children <a name="nI"/>, one element of n attributes.
std::string manyChildren(int count, bool named)
{
    std::string xml = "<document>";
    for (int i = 0; i < count; ++i)
        xml += named ? "<a name='n" + std::to_string(i) + "'/>" : std::string("<a/>");
    return xml + "</document>";
}

std::string manyAttributes(int count)
{
    std::string xml = "<document";
    for (int i = 0; i < count; ++i)
        xml += " a" + std::to_string(i) + "=''";
    return xml + "/>";
}

TEST_F(DocCompilerTest, EnforcesTheSixteenBitLimits)
{
    // Texts: the empty text, "a" and the names; 65536 fit, 65537 do not.
    EXPECT_FALSE(compile(manyChildren(65534, true)).empty()) << messages;
    EXPECT_TRUE(compile(manyChildren(65535, true)).empty());
    EXPECT_NE(std::string::npos, messages.find("more than 65536 distinct texts")) << messages;

    EXPECT_FALSE(compile(manyChildren(65535, false)).empty()) << messages;
    EXPECT_TRUE(compile(manyChildren(65536, false)).empty());
    EXPECT_NE(std::string::npos, messages.find("more than 65535 children")) << messages;

    EXPECT_TRUE(compile(manyAttributes(65536)).empty());
    EXPECT_NE(std::string::npos, messages.find("more than 65535 attributes")) << messages;
}

TEST_F(DocCompilerTest, DecompilerRefusesDamagedDocuments)
{
    const Bytes good = compile("<document><x a='1'><template name='t'><y/></template></x></document>");
    ASSERT_FALSE(good.empty());
    Bytes badIndex = good;
    badIndex[badIndex.size() - 7] = 0xFF;  // the stored element's name index
    const std::vector<Bytes> damaged = {
        Bytes(good.begin(), good.begin() + 6),
        Bytes(good.begin(), good.end() - 1),
        badIndex,
    };
    for (const Bytes& bytes : damaged) {
        writeFile(dir / "damaged.bin", bytes);
        EXPECT_NE(0, run("--decompile " + quoted(dir / "damaged.bin") + " " + quoted(dir / "out.xml")));
        EXPECT_NE(std::string::npos, messages.find("offset")) << messages;
        EXPECT_FALSE(fs::exists(dir / "out.xml"));
    }
}

// A compiled document may hold names whose characters XML's name classes do
// not take (letters and marks newer than those classes): the decompiler
// refuses them instead of writing text the compiler cannot read back.
TEST_F(DocCompilerTest, DecompilerWritesOnlyNamesTheCompilerReads)
{
    const Bytes base = compile("<document><tagXX attrYY='1'/></document>");
    ASSERT_FALSE(base.empty()) << messages;
    const auto withName = [&](const std::string& placeholder, const std::string& replacement) {
        const std::string text(base.begin(), base.end());
        const size_t at = text.find(placeholder);
        Bytes bytes = base;
        std::copy(replacement.begin(), replacement.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    const struct {
        const char* label;
        Bytes bytes;
        bool written;
    } rows[] = {
        {"letter of XML's classes in a tag", withName("XX", "\xC3\xA9"), true},
        {"letter of XML's classes in an attribute", withName("YY", "\xC3\xA9"), true},
        {"newer letter in a tag (U+04CF)", withName("XX", "\xD3\x8F"), false},
        {"newer combining mark in an attribute (U+0369)", withName("YY", "\xCD\xA9"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        writeFile(dir / "named.bin", row.bytes);
        fs::remove(dir / "back.xml");
        const int status = run("--decompile " + quoted(dir / "named.bin") + " " + quoted(dir / "back.xml"));
        if (!row.written) {
            EXPECT_NE(0, status);
            EXPECT_NE(std::string::npos, messages.find("cannot be written as")) << messages;
            continue;
        }
        ASSERT_EQ(0, status) << messages;
        ASSERT_EQ(0, run(quoted(dir / "back.xml") + " " + quoted(dir / "again.bin"))) << messages;
        EXPECT_EQ(row.bytes, readFile(dir / "again.bin"));
    }
}

TEST_F(DocCompilerTest, ReportsBadCommandLinesAndMissingFiles)
{
    EXPECT_NE(0, run(""));
    EXPECT_NE(std::string::npos, messages.find("usage")) << messages;
    EXPECT_NE(0, run(quoted(dir / "missing.xml") + " " + quoted(dir / "out.bin")));
    EXPECT_NE(std::string::npos, messages.find("cannot read")) << messages;
}

} // namespace
