/*
 * Exercises CFileReader, CFileWriter and replaceFileContents against real files in a temporary
 * folder. Each call returns a CErrorList pointer, and nullptr means success. The tests check
 * several behaviours: data survives a round trip in uneven pieces, positioning and skipping work,
 * short reads report both counts, and open and write failures name the path, the mode and the
 * system's error. They also check that paths keep the separators the caller used, that wide names
 * are kept, that a rewrite truncates while an append continues, and that an unopened stream still
 * fails with a message.
 */
#include <gtest/gtest.h>

#include <random>

#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "Core/ReplaceFile.h"
#include "Core/StreamTestSupport.h"

namespace drl {
namespace {

using test::Bytes;
using test::expectError;
using test::pathString;

// Writes 100000 random bytes in pieces of under 5000 and reads them back in pieces of under 7000.
// The fixed seed 1107 makes the piece sizes, and so any failure, repeat from run to run.
TEST(CFileStreams, RoundTripOfRandomData)
{
    test::TempFolder folder;
    std::mt19937 random(1107);
    const Bytes data = test::randomBytes(random, 100000);
    const CDualString path = pathString(folder / "Random.bin");

    CFileWriter writer;
    ASSERT_EQ(writer.open(path, 0, false), nullptr);
    EXPECT_EQ(test::str(writer.name()), test::str(path));
    for (std::size_t at = 0; at < data.size();) {
        // The piece is clamped to the bytes left so the last write stops at the end of the data.
        // random() % 5000 can be 0, so a zero-byte write must also succeed.
        const std::size_t piece = std::min<std::size_t>(random() % 5000, data.size() - at);
        ASSERT_EQ(writer.write(data.data() + at, static_cast<std::int32_t>(piece)), nullptr);
        at += piece;
    }
    // One variable takes both the writer's position and, further down, the reader's size and
    // position.
    std::uint64_t value = 0;
    EXPECT_EQ(writer.getPosition(value), nullptr);
    EXPECT_EQ(value, data.size());
    EXPECT_EQ(writer.close(), nullptr);
    // After close the stream keeps no name.
    EXPECT_TRUE(writer.name().isEmpty());

    CFileReader reader;
    ASSERT_EQ(reader.open(path, 0), nullptr);
    EXPECT_EQ(reader.getSize(value), nullptr);
    EXPECT_EQ(value, data.size());
    Bytes back(data.size());
    // readStreamed takes piece by reference and lowers it to the count it actually read. Near the
    // end of the file it shrinks to the bytes left, so at lands exactly on back.size().
    for (std::size_t at = 0; at < back.size();) {
        std::int32_t piece = static_cast<std::int32_t>(random() % 7000);
        ASSERT_EQ(reader.readStreamed(back.data() + at, piece), nullptr);
        at += static_cast<std::size_t>(piece);
    }
    EXPECT_EQ(back, data);
    // At the end of the file a streamed read is not an error; it sets count to 0.
    std::int32_t count = 10;
    EXPECT_EQ(reader.readStreamed(back.data(), count), nullptr);
    EXPECT_EQ(count, 0);

    // Positioning and skipping.
    std::uint8_t byte = 0;
    // Position 1234 plus a skip of 10 lands on byte 1244, and reading that one byte leaves the
    // position at 1245.
    ASSERT_EQ(reader.setPosition(1234), nullptr);
    ASSERT_EQ(reader.consume(10), nullptr);
    ASSERT_EQ(reader.read(&byte, 1), nullptr);
    EXPECT_EQ(byte, data[1244]);
    EXPECT_EQ(reader.getPosition(value), nullptr);
    EXPECT_EQ(value, 1245u);
}

// From position 60 of a 100-byte file only 40 bytes remain, so a read of 100 fails and the message
// gives both 100 and 40.
TEST(CFileStreams, ShortReadNamesRequiredAndReadBytes)
{
    test::TempFolder folder;
    test::writeFile(folder / "Hundred.bin", Bytes(100, 0x5A));
    const CDualString path = pathString(folder / "Hundred.bin");
    CFileReader reader;
    ASSERT_EQ(reader.open(path, 0), nullptr);
    ASSERT_EQ(reader.setPosition(60), nullptr);
    Bytes out(100);
    expectError(reader.read(out.data(), 100),
                "Unable to read from file '" + test::str(path) + "' (required 100 bytes, read 40 bytes).",
                {"Sources/Core/CFileReader.cpp"});
    // Past the end is no error for positioning; the read reports it.
    ASSERT_EQ(reader.setPosition(500), nullptr);
    // Position 500 lies past the end, so a one-byte read gets nothing and reports 0 bytes read,
    // while a streamed read there just returns count 0.
    expectError(reader.read(out.data(), 1),
                "Unable to read from file '" + test::str(path) + "' (required 1 bytes, read 0 bytes).",
                {"Sources/Core/CFileReader.cpp"});
    std::int32_t count = 5;
    EXPECT_EQ(reader.readStreamed(out.data(), count), nullptr);
    EXPECT_EQ(count, 0);
}

// A failed open yields two entries. The first names the path, the mode "for reading", the system
// error and the open flags, and the reader is left closed and unnamed.
TEST(CFileStreams, OpenFailureNamesPathAndFlags)
{
    test::TempFolder folder;
    const CDualString path = pathString(folder / "Missing.bin");
    CFileReader reader;
    CErrorList* error = reader.open(path, 0);
    const auto lines = test::entries(error);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Unable to open file '" + test::str(path) + "' for reading (error ", 0), 0u);
    EXPECT_TRUE(lines[0].ends_with(", flags 0).")) << lines[0];
    EXPECT_FALSE(reader.isOpen());
    EXPECT_TRUE(reader.name().isEmpty());

    CFileWriter writer;
    // The third argument true opens for appending, as the later truncate-and-append test shows;
    // the folder path does not exist, so the open fails and the message names that mode.
    error = writer.open(pathString(folder / "No" / "Such" / "Folder.bin"), 0, true);
    const auto writerLines = test::entries(error);
    ASSERT_EQ(writerLines.size(), 2u);
    EXPECT_NE(writerLines[0].find("' for appending (error "), std::string::npos) << writerLines[0];
}

// Messages show a path as the system shows paths to its users, whatever
// separators the product used inside ("\\" on Windows).
TEST(CFileStreams, MessagesShowPathsWithTheSystemsSeparators)
{
    test::TempFolder folder;
    // The path is passed with generic '/' separators, and the expected text comes from
    // test::shownFile, not from the string that was passed in.
    const std::string given = (folder / "Missing.bin").generic_string();
    CFileReader reader;
    const std::string message = test::firstMessage(reader.open(given.c_str(), 0));
    EXPECT_EQ(message.rfind("Unable to open file '" + test::shownFile(folder / "Missing.bin") + "' for reading", 0), 0u)
        << message;
}

// A failed file operation gives the system's error number and its words.
TEST(CFileStreams, SystemErrorsComeWithTheSystemsWords)
{
    test::TempFolder folder;
    std::filesystem::create_directory(folder / "Folder");
    const CDualString asFolder = pathString(folder / "Folder");
    const CDualString inMissing = pathString(folder / "Missing" / "File.bin");
    const std::uint8_t byte = 1;
    const CByteBlock bytes(&byte, 1);
    CFileWriter writer;
    // Linux gives glibc's words; Windows its own, which the test does not spell.
    const struct {
        const char* what;
        CErrorList* errors;
        std::string head;
        const char* linuxError; // what follows "(error "
        // The error number expected on Windows, where only the number is compared exactly.
        const char* windowsCode;
    } cases[] = {
        {"a folder opened as a file", writer.open(asFolder, 0, false),
         "Unable to open file '" + test::str(asFolder) + "' for rewriting", "21: Is a directory, flags 0).", "5"},
        // The file is written under a temporary name beside the target
        // first; the message names the target, the file the user chose.
        {"a file written in a missing folder", replaceFileContents(inMissing, bytes),
         "Unable to write file '" + test::str(inMissing) + "' (", "2: No such file or directory).", "3"},
        {"a folder replaced by a file", replaceFileContents(asFolder, bytes),
         "Unable to replace file '" + test::str(asFolder) + "'", "21: Is a directory).", "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = test::firstMessage(c.errors);
        ASSERT_EQ(text.rfind(c.head, 0), 0u) << text;
        // at + 7 skips the seven characters of "(error " and leaves the number and the words.
        const std::size_t at = text.find("(error ");
        ASSERT_NE(at, std::string::npos) << text;
        const std::string error = text.substr(at + 7);
#if defined(_WIN32)
        // The number, then words without the line break and full stop that
        // the system ends them with.
        const std::string number = std::string(c.windowsCode) + ": ";
        ASSERT_EQ(error.rfind(number, 0), 0u) << text;
        // The words run from after "number: " up to the first ',' or ')'. The open case ends at
        // ',' because flags follow.
        const std::string words = error.substr(number.size(), error.find_first_of(",)") - number.size());
        EXPECT_FALSE(words.empty()) << text;
        EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(words.back(), '.') << text;
#else
        // Elsewhere the whole tail is compared exactly, including errno, the library's words and
        // the closing text.
        EXPECT_EQ(error, c.linuxError) << text;
#endif
    }
}

// A path written with backslashes opens successfully, yet the stream's name and any error message
// show the text exactly as the caller wrote it.
TEST(CFileStreams, BackslashesReachTheSystemAsSlashes)
{
    test::TempFolder folder;
    std::filesystem::create_directory(folder / "Sub");
    test::writeFile(folder / "Sub" / "File.bin", {1, 2, 3});
    const std::string written = test::str(pathString(folder.path())) + "\\Sub\\File.bin";
    CFileReader reader;
    ASSERT_EQ(reader.open(written.c_str(), 0), nullptr);
    EXPECT_EQ(test::str(reader.name()), written);
    const std::string missing = test::str(pathString(folder.path())) + "\\Sub\\None.bin";
    const std::string message = test::firstMessage(reader.open(missing.c_str(), 0));
    EXPECT_EQ(message.rfind("Unable to open file '" + missing + "'", 0), 0u) << message;
}

TEST(CFileStreams, ClosingTwiceAndNameWidth)
{
    test::TempFolder folder;
    // The non-ASCII characters make pathString return a wide CDualString, and the writer must keep
    // its name wide.
    const CDualString path = pathString(folder.path() / std::filesystem::path(u"\u00E9t\u00E9-\u20AC.bin"));
    ASSERT_TRUE(path.isWide());
    CFileWriter writer;
    ASSERT_EQ(writer.open(path, 0, false), nullptr);
    EXPECT_TRUE(writer.name().isWide());
    EXPECT_EQ(writer.close(), nullptr);
    // A second close, and a close on a reader that was never opened, both return no error.
    EXPECT_EQ(writer.close(), nullptr);
    CFileReader reader;
    EXPECT_EQ(reader.close(), nullptr);
    EXPECT_EQ(reader.open(path, 0), nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / std::filesystem::path(u"\u00E9t\u00E9-\u20AC.bin")));
}

// Opening with false cuts 50 'x' bytes down to "abc". Opening with true starts at position 3 and
// adds "de", and after setPosition(0) the 'A' overwrites in place, so the size stays 5 and the
// file is "Abcde".
TEST(CFileStreams, RewriteTruncatesAndAppendContinues)
{
    test::TempFolder folder;
    const auto file = folder / "Text.bin";
    test::writeFile(file, Bytes(50, 'x'));
    CFileWriter writer;
    ASSERT_EQ(writer.open(pathString(file), 0, false), nullptr);
    ASSERT_EQ(writer.write("abc", 3), nullptr);
    ASSERT_EQ(writer.close(), nullptr);
    EXPECT_EQ(test::readFile(file), (Bytes{'a', 'b', 'c'}));

    ASSERT_EQ(writer.open(pathString(file), 0, true), nullptr);
    std::uint64_t position = 0;
    EXPECT_EQ(writer.getPosition(position), nullptr);
    EXPECT_EQ(position, 3u);
    ASSERT_EQ(writer.write("de", 2), nullptr);
    ASSERT_EQ(writer.setPosition(0), nullptr);
    ASSERT_EQ(writer.write("A", 1), nullptr);
    std::uint64_t size = 0;
    EXPECT_EQ(writer.getSize(size), nullptr);
    EXPECT_EQ(size, 5u);
    ASSERT_EQ(writer.close(), nullptr);
    EXPECT_EQ(test::readFile(file), (Bytes{'A', 'b', 'c', 'd', 'e'}));
}

// Streams that were never opened fail with a system error and an empty name. A negative count
// gives the required-and-written message instead.
TEST(CFileStreams, ClosedStreamsFailWithSystemErrors)
{
    CFileReader reader;
    std::uint8_t byte = 0;
    EXPECT_NE(test::firstMessage(reader.read(&byte, 1)).find("Unable to read from file '' (error "), std::string::npos);
    CFileWriter writer;
    EXPECT_NE(test::firstMessage(writer.write(&byte, 1)).find("Unable to write to file '' (error "), std::string::npos);
    // With count -1 the message reports 0 bytes written and no system error.
    expectError(writer.write(&byte, -1), "Unable to write to file '' (required -1 bytes, written 0 bytes).",
                {"Sources/Core/CFileWriter.cpp"});
}

} // namespace
} // namespace drl
