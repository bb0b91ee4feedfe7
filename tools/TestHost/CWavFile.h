#pragma once
// WAV files of the test host: reads 16-, 24- and 32-bit integer PCM and
// 32-bit float (plain or extensible format) into 32-bit float samples, and
// writes 32-bit float. Input files are untrusted: every size and count is
// checked against the file before use.
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Core/CInlineArray.h"

namespace drl {

// Audio in memory: interleaved frames of channelCount samples.
class CWavAudio : public CCheckedObject {
public:
    // At most this many channels and samples in all (2^28 floats: 1 GiB).
    static constexpr int maxChannels = 64;
    static constexpr std::int64_t maxSamples = std::int64_t(1) << 28;

    int channelCount = 0;
    int sampleRate = 0;
    CInlineArray<float, 1> samples;

    int frameCount() const { return channelCount > 0 ? samples.count() / channelCount : 0; }
    float sample(int frame, int channel) const { return samples[frame * channelCount + channel]; }
    // Sets the format and count; the samples are zero.
    void reset(int channels, int rate, int frames);
};

// Decodes a whole WAV file held in memory.
CErrorList* decodeWav(const std::uint8_t* bytes, std::int64_t size, CWavAudio& out);
// Encodes audio as a 32-bit float WAV file.
void encodeWav(const CWavAudio& audio, CInlineArray<std::uint8_t, 1>& out);

CErrorList* readWavFile(const CDualString& path, CWavAudio& out);
CErrorList* writeWavFile(const CDualString& path, const CWavAudio& audio);

} // namespace drl
