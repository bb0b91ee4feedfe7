#include "Audio/CAudioPresetBank.h"

#include "Audio/ParamStreams.h"
#include "Core/CErrorList.h"

namespace drl {

namespace {

CErrorList* bankHere(CErrorList* errors, int line)
{
    return addError(errors, "Sources/Audio/CAudioPresetBank", line, emptyString, emptyString);
}

} // namespace

void CAudioPresetBank::assign(const CAudioPresetBank& other)
{
    if (this == &other)
        return;
    name = other.name;
    presets.resize(other.presets.count());
    for (int i = 0; i < presets.count(); ++i)
        presets[i]->assign(*other.presets[i]);
}

CErrorList* CAudioPresetBank::save(COutputStream& out) const
{
    CErrorList* errors = out.writeString(name);
    if (errors == nullptr)
        errors = writeInt(out, presets.count());
    for (int i = 0; errors == nullptr && i < presets.count(); ++i)
        errors = presets[i]->save(out);
    return errors != nullptr ? bankHere(errors, __LINE__) : nullptr;
}

CErrorList* CAudioPresetBank::load(CInputStream& in, std::int32_t keep)
{
    storedCount = 0;
    CErrorList* errors = in.readString(name);
    std::int32_t count = 0;
    if (errors == nullptr)
        errors = readInt(in, count);
    // Every preset takes at least its name length and item count.
    if (errors == nullptr)
        errors = in.checkCountFits(count, 8);
    if (errors != nullptr)
        return bankHere(errors, __LINE__);
    // A negative count reads as an empty bank. Presets are appended as they
    // are read, so a damaged count fails at the end of the data; those past
    // keep are read into one scratch preset and dropped.
    if (count < 0)
        count = 0;
    storedCount = count;
    const std::int32_t kept = keep >= 0 && keep < count ? keep : count;
    if (presets.count() > kept)
        presets.resize(kept);
    CAudioPreset scratch;
    for (std::int32_t i = 0; i < count; ++i) {
        CAudioPreset* preset = i >= kept ? &scratch : i < presets.count() ? presets[i] : addPreset();
        if (CErrorList* failed = preset->load(in))
            return bankHere(failed, __LINE__);
    }
    return nullptr;
}

CAudioPreset* CAudioPresetBank::addPreset()
{
    return presets.push();
}

} // namespace drl
