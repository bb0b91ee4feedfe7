/*
 * Converts WAV files to and from CWavAudio, whose samples are interleaved 32-bit floats.
 * readWavFile loads the whole file and hands it to decodeWav, which walks the RIFF chunks, has
 * parseFormat check the fmt chunk, and decodes the first data chunk sample by sample with
 * decodeSample. writeWavFile builds the bytes with encodeWav, always 32-bit float with a fact
 * chunk, and writes them in one call. Errors from either path get the file's path added.
 */
#include "CWavFile.h"

#include <cstring>

#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"

namespace drl {

namespace {

// WAVE format tags: integer PCM, IEEE float, and the extensible wrapper that names one of the two
// in its sub-format.
constexpr std::uint16_t formatPcm = 1;
constexpr std::uint16_t formatFloat = 3;
constexpr std::uint16_t formatExtensible = 0xFFFE;
// readWavFile refuses larger files, which also keeps the size within the int32 that it reads with.
constexpr std::int64_t largestFile = 0x7FFFFFFF;

// Little-endian 32-bit read, the byte order of every RIFF integer: bytes 44 AC 00 00 give 44100.
std::uint32_t read32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t read16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

bool tagIs(const std::uint8_t* p, const char* tag)
{
    return std::memcmp(p, tag, 4) == 0;
}

// Decoding errors carry no path; readWavFile adds it.
CErrorList* wavError(const char* message, const CDualString& a1 = emptyString)
{
    return addError(nullptr, DRL_HERE, emptyString, message, a1);
}

// The fmt fields that decoding needs; for extensible files, tag holds the sub-format's tag.
struct CWavFormat {
    std::uint16_t tag = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    int blockAlign = 0;
};

CErrorList* parseFormat(const std::uint8_t* chunk, std::uint32_t size, CWavFormat& format)
{
    // Tag, channels, rate, byte rate, block align and bits fill 16 bytes; the byte rate at offset
    // 8 is not read.
    if (size < 16)
        return wavError("@drlstr_CWavFile_decode_ShortFormat WAV format chunk too short.");
    format.tag = read16(chunk);
    format.channels = read16(chunk + 2);
    // The top bit is masked so that the rate stays a non-negative int; 0 is refused below.
    format.rate = static_cast<int>(read32(chunk + 4) & 0x7FFFFFFF);
    format.blockAlign = read16(chunk + 12);
    format.bits = read16(chunk + 14);
    // The extensible format names the real one in the first two bytes of its sub-format.
    if (format.tag == formatExtensible) {
        // The extensible form needs 40 bytes to reach the sub-format at offset 24.
        if (size < 40)
            return wavError("@drlstr_CWavFile_decode_ShortFormat WAV format chunk too short.");
        format.tag = read16(chunk + 24);
    }
    // Only 16-, 24- and 32-bit PCM and 32-bit float pass, so 8-bit PCM is refused.
    const bool pcm = format.tag == formatPcm && (format.bits == 16 || format.bits == 24 || format.bits == 32);
    const bool flt = format.tag == formatFloat && format.bits == 32;
    if (!pcm && !flt)
        return wavError("@drlstr_CWavFile_decode_Format Unsupported WAV sample format %1.",
                        CDualString::fromInt(format.tag * 1000 + format.bits, 0, 10));
    // blockAlign must be exactly one frame, e.g. 2 channels of 24 bits give 6. With at least 1
    // channel and 16 bits it is never 0, which the frame division in decodeWav needs.
    if (format.channels < 1 || format.channels > CWavAudio::maxChannels || format.rate < 1 ||
        format.blockAlign != format.channels * format.bits / 8)
        return wavError("@drlstr_CWavFile_decode_Layout Inconsistent WAV channel layout.");
    return nullptr;
}

float decodeSample(const std::uint8_t* p, const CWavFormat& format)
{
    // The four bytes are copied as they stand, so the float is taken in the machine's byte order.
    if (format.tag == formatFloat) {
        float value;
        std::memcpy(&value, p, 4);
        return value;
    }
    switch (format.bits) {
    case 16:
        // 16-bit full scale: -32768 gives -1.0, and 16384 gives 0.5.
        return static_cast<float>(static_cast<std::int16_t>(read16(p)) / 32768.0);
    case 24:
        // The three bytes go to the top of an int32 so that the sign carries, then are scaled like
        // 32-bit samples: bytes 00 00 80 give -1.0.
        return static_cast<float>(
            static_cast<std::int32_t>(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 24) /
            2147483648.0);
    default:
        return static_cast<float>(static_cast<std::int32_t>(read32(p)) / 2147483648.0);
    }
}

// Little-endian writes that advance p; the caller provides the room.
void put32(std::uint8_t*& p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        *p++ = static_cast<std::uint8_t>(value >> (8 * i));
}

void put16(std::uint8_t*& p, std::uint16_t value)
{
    *p++ = static_cast<std::uint8_t>(value);
    *p++ = static_cast<std::uint8_t>(value >> 8);
}

void putTag(std::uint8_t*& p, const char* tag)
{
    std::memcpy(p, tag, 4);
    p += 4;
}

} // namespace

void CWavAudio::reset(int channels, int rate, int frames)
{
    channelCount = channels;
    sampleRate = rate;
    samples.resize(channels * frames);
    // The memset runs only when there are samples to clear.
    if (samples.count() > 0)
        std::memset(samples.data(), 0, sizeof(float) * static_cast<std::size_t>(samples.count()));
}

// Chunks are walked with every size checked against the bytes left; a data
// chunk that claims more than the file holds is cut to what is there (as
// files of interrupted recordings are), to whole frames.
CErrorList* decodeWav(const std::uint8_t* bytes, std::int64_t size, CWavAudio& out)
{
    // The RIFF header takes 12 bytes: "RIFF", a size that is not read, then "WAVE".
    if (size < 12 || !tagIs(bytes, "RIFF") || !tagIs(bytes + 8, "WAVE"))
        return wavError("@drlstr_CWavFile_decode_NotWav Not a RIFF WAVE file.");
    CWavFormat format;
    bool haveFormat = false;
    std::int64_t pos = 12;
    // Each chunk needs its 8-byte header inside the file; a partial header at the end stops the
    // walk.
    while (pos + 8 <= size) {
        const std::uint8_t* chunk = bytes + pos;
        // The unsigned 32-bit size is held as int64, so the position arithmetic below cannot wrap.
        const std::int64_t chunkSize = read32(chunk + 4);
        const std::int64_t available = size - pos - 8;
        if (tagIs(chunk, "fmt ")) {
            // A fmt chunk must fit wholly in the file; a later one replaces the format of an
            // earlier one.
            if (chunkSize > available)
                return wavError("@drlstr_CWavFile_decode_ShortFormat WAV format chunk too short.");
            if (CErrorList* errors = parseFormat(chunk + 8, static_cast<std::uint32_t>(chunkSize), format))
                return errors;
            haveFormat = true;
        } else if (tagIs(chunk, "data")) {
            if (!haveFormat)
                return wavError("@drlstr_CWavFile_decode_NoFormat WAV data before its format chunk.");
            // A data chunk that claims 1000 bytes with 600 left, at blockAlign 4, gives 150
            // frames.
            const std::int64_t dataSize = chunkSize < available ? chunkSize : available;
            // Trailing bytes short of a whole frame are dropped.
            const std::int64_t frames = dataSize / format.blockAlign;
            // Checked before reset, so at most maxSamples floats are ever allocated.
            if (frames * format.channels > CWavAudio::maxSamples)
                return wavError("@drlstr_CWavFile_decode_TooLong WAV file too long.");
            out.reset(format.channels, format.rate, static_cast<int>(frames));
            const int width = format.bits / 8;
            const std::uint8_t* p = chunk + 8;
            // Samples arrive in file order, already interleaved; width x channels equals
            // blockAlign, so p stays within the counted frames.
            for (float& sample : out.samples) {
                sample = decodeSample(p, format);
                p += width;
            }
            // Only the first data chunk is decoded, and the chunks after it are not read.
            return nullptr;
        }
        // Chunks are padded to an even size.
        pos += 8 + chunkSize + (chunkSize & 1);
    }
    // At the end without data, the message tells whether a fmt chunk was seen.
    return wavError(haveFormat ? "@drlstr_CWavFile_decode_NoData WAV file without a data chunk."
                               : "@drlstr_CWavFile_decode_NoFormat WAV data before its format chunk.");
}

void encodeWav(const CWavAudio& audio, CInlineArray<std::uint8_t, 1>& out)
{
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(audio.samples.count()) * 4u;
    // RIFF header 12, fmt header 8 plus an 18-byte body, fact header 8 plus 4, data header 8: 58
    // bytes before the samples.
    const std::uint32_t headerBytes = 12 + 8 + 18 + 8 + 4 + 8;
    out.resize(static_cast<int>(headerBytes + dataBytes));
    std::uint8_t* p = out.data();
    putTag(p, "RIFF");
    // The RIFF size counts everything after its own first 8 bytes.
    put32(p, headerBytes - 8 + dataBytes);
    putTag(p, "WAVE");
    putTag(p, "fmt ");
    put32(p, 18);
    put16(p, formatFloat);
    put16(p, static_cast<std::uint16_t>(audio.channelCount));
    put32(p, static_cast<std::uint32_t>(audio.sampleRate));
    // Byte rate: 48000 Hz in stereo gives 384000 bytes a second.
    put32(p, static_cast<std::uint32_t>(audio.sampleRate) * 4u * static_cast<std::uint32_t>(audio.channelCount));
    put16(p, static_cast<std::uint16_t>(4 * audio.channelCount));
    put16(p, 32);
    // Extension size 0 ends the 18-byte fmt body.
    put16(p, 0);
    putTag(p, "fact");
    put32(p, 4);
    // The fact chunk holds the frame count.
    put32(p, static_cast<std::uint32_t>(audio.frameCount()));
    putTag(p, "data");
    put32(p, dataBytes);
    if (dataBytes > 0)
        std::memcpy(p, audio.samples.data(), dataBytes);
}

CErrorList* readWavFile(const CDualString& path, CWavAudio& out)
{
    CFileReader reader;
    std::uint64_t size = 0;
    CErrorList* errors = reader.open(path, 0);
    if (!errors)
        errors = reader.getSize(size);
    // An oversized file is refused before its buffer is allocated.
    if (!errors && size > static_cast<std::uint64_t>(largestFile))
        errors = wavError("@drlstr_CWavFile_read_TooLarge WAV file %1 too large.", path);
    CInlineArray<std::uint8_t, 1> bytes;
    if (!errors) {
        bytes.resize(static_cast<int>(size));
        errors = reader.read(bytes.data(), static_cast<std::int32_t>(size));
    }
    // decodeWav runs only on a file read completely.
    if (!errors)
        errors = decodeWav(bytes.data(), bytes.count(), out);
    if (errors)
        return addError(errors, DRL_HERE, path, emptyString);
    return nullptr;
}

CErrorList* writeWavFile(const CDualString& path, const CWavAudio& audio)
{
    CInlineArray<std::uint8_t, 1> bytes;
    encodeWav(audio, bytes);
    CFileWriter writer;
    // open, write and close run in order, each only after the one before succeeds.
    CErrorList* errors = writer.open(path, 0, false);
    if (!errors)
        errors = writer.write(bytes.data(), bytes.count());
    if (!errors)
        errors = writer.close();
    if (errors)
        return addError(errors, DRL_HERE, path, emptyString);
    return nullptr;
}

} // namespace drl
