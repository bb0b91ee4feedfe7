// The test host's WAV files: the supported sample formats decode to the
// right values, writing and reading back keeps every float, and damaged or
// unsupported files give an error instead of reading out of bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "CWavFile.h"
#include "Support/TestFiles.h"

namespace drl {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putTag(Bytes& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// A WAV file of the given format and raw sample bytes; extensible puts the
// format tag into a 40-byte extensible format chunk.
Bytes wavFile(std::uint16_t format, int channels, int bits, const Bytes& data, bool extensible = false)
{
    Bytes out;
    putTag(out, "RIFF");
    put(out, 0, 4); // the RIFF size is not relied on
    putTag(out, "WAVE");
    putTag(out, "LIST"); // a chunk to skip, of odd size with its pad byte
    put(out, 3, 4);
    put(out, 0, 4);
    putTag(out, "fmt ");
    put(out, extensible ? 40 : 16, 4);
    put(out, extensible ? 0xFFFE : format, 2);
    put(out, static_cast<std::uint32_t>(channels), 2);
    put(out, 44100, 4);
    put(out, static_cast<std::uint32_t>(44100 * channels * bits / 8), 4);
    put(out, static_cast<std::uint32_t>(channels * bits / 8), 2);
    put(out, static_cast<std::uint32_t>(bits), 2);
    if (extensible) {
        put(out, 22, 2);
        put(out, static_cast<std::uint32_t>(bits), 2);
        put(out, 3, 4);
        put(out, format, 2);
        out.insert(out.end(), 14, 0);
    }
    putTag(out, "data");
    put(out, static_cast<std::uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(WavFile, DecodesEveryInputFormat)
{
    const float half = 0.5f;
    std::uint32_t halfBits;
    std::memcpy(&halfBits, &half, 4);
    struct Case {
        std::uint16_t format;
        int bits;
        Bytes data; // two frames, two channels
        bool extensible;
    } cases[] = {
        {1, 16, {0x00, 0x40, 0x00, 0xC0, 0xFF, 0x7F, 0x00, 0x80}, false},
        {1, 24, {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}, false},
        {1, 32, {0, 0, 0, 0x40, 0, 0, 0, 0xC0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0x80}, true},
    };
    for (const Case& c : cases) {
        CWavAudio audio;
        const Bytes file = wavFile(c.format, 2, c.bits, c.data, c.extensible);
        ASSERT_EQ(decodeWav(file.data(), static_cast<std::int64_t>(file.size()), audio), nullptr) << c.bits;
        ASSERT_EQ(audio.channelCount, 2);
        ASSERT_EQ(audio.sampleRate, 44100);
        ASSERT_EQ(audio.frameCount(), 2);
        EXPECT_FLOAT_EQ(audio.sample(0, 0), 0.5f) << c.bits;
        EXPECT_FLOAT_EQ(audio.sample(0, 1), -0.5f) << c.bits;
        EXPECT_NEAR(audio.sample(1, 0), 1.0f, 1e-4) << c.bits;
        EXPECT_FLOAT_EQ(audio.sample(1, 1), -1.0f) << c.bits;
    }
    Bytes floats;
    put(floats, halfBits, 4);
    CWavAudio audio;
    const Bytes file = wavFile(3, 1, 32, floats);
    ASSERT_EQ(decodeWav(file.data(), static_cast<std::int64_t>(file.size()), audio), nullptr);
    EXPECT_EQ(audio.sample(0, 0), 0.5f);
}

TEST(WavFile, WrittenFloatFileReadsBackExactly)
{
    test::TempFolder folder;
    CWavAudio audio;
    audio.reset(3, 96000, 5);
    for (int i = 0; i < audio.samples.count(); ++i)
        audio.samples[i] = 0.1f * static_cast<float>(i) - 0.7f;
    const CDualString path = test::pathString(folder / "out.wav");
    ASSERT_EQ(writeWavFile(path, audio), nullptr);
    CWavAudio back;
    ASSERT_EQ(readWavFile(path, back), nullptr);
    EXPECT_EQ(back.channelCount, 3);
    EXPECT_EQ(back.sampleRate, 96000);
    ASSERT_EQ(back.samples.count(), audio.samples.count());
    EXPECT_EQ(std::memcmp(back.samples.data(), audio.samples.data(), sizeof(float) * 15), 0);
}

// A data chunk longer than the file is cut to the whole frames present, as
// files of interrupted recordings are.
TEST(WavFile, DataChunkLongerThanTheFileIsCutToWholeFrames)
{
    Bytes file = wavFile(1, 2, 16, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0});
    file[file.size() - 10 - 4] = 0xFF; // the data chunk claims 255 bytes
    CWavAudio audio;
    ASSERT_EQ(decodeWav(file.data(), static_cast<std::int64_t>(file.size()), audio), nullptr);
    EXPECT_EQ(audio.frameCount(), 2);
}

TEST(WavFile, DamagedOrUnsupportedFilesAreRefused)
{
    const Bytes good = wavFile(1, 2, 16, {0, 0, 0, 0});
    auto patched = [&](std::size_t at, std::uint8_t value) {
        Bytes file = good;
        file[at] = value;
        return file;
    };
    // Offsets in the file: 28 fmt chunk size, 32 format tag, 34 channels,
    // 44 block align, 46 bits.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"not RIFF", patched(0, 'X')},
        {"not WAVE", patched(8, 'X')},
        {"format chunk past the end", patched(31, 0x10)},
        {"format chunk too short", patched(28, 8)},
        {"8-bit samples", patched(46, 8)},
        {"64-bit float samples", [&] {
             Bytes file = patched(32, 3);
             file[46] = 64;
             return file;
         }()},
        {"unknown format", patched(32, 2)},
        {"no channels", patched(34, 0)},
        {"block align wrong", patched(44, 3)},
        {"no data chunk", Bytes(good.begin(), good.end() - 12)},
        {"data before format", [&] {
             Bytes file(good.begin(), good.begin() + 12);
             putTag(file, "data");
             put(file, 0, 4);
             return file;
         }()},
    };
    for (const auto& [name, file] : cases) {
        CWavAudio audio;
        CErrorList* errors = decodeWav(file.data(), static_cast<std::int64_t>(file.size()), audio);
        EXPECT_NE(errors, nullptr) << name;
        delete errors;
    }
    CWavAudio audio;
    CErrorList* errors = readWavFile(CDualString("/no/such/folder/file.wav"), audio);
    EXPECT_NE(errors, nullptr);
    delete errors;
}

} // namespace
} // namespace drl
