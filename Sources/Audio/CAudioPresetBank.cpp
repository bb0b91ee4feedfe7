#include "Audio/CAudioPresetBank.h"

#include "Audio/ParamStreams.h"
#include "Core/CErrorList.h"

namespace drl {

namespace {

CErrorList* here(CErrorList* errors, int line)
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
    return errors != nullptr ? here(errors, __LINE__) : nullptr;
}

CErrorList* CAudioPresetBank::load(CInputStream& in)
{
    CErrorList* errors = in.readString(name);
    std::int32_t count = 0;
    if (errors == nullptr)
        errors = readInt(in, count);
    if (errors != nullptr)
        return here(errors, __LINE__);
    // A negative count reads as an empty bank. Presets are appended as they
    // are read, so a damaged count fails at the end of the data.
    if (count < 0)
        count = 0;
    if (presets.count() > count)
        presets.resize(count);
    for (std::int32_t i = 0; i < count; ++i) {
        CAudioPreset* preset = i < presets.count() ? presets[i] : addPreset();
        if (CErrorList* failed = preset->load(in))
            return here(failed, __LINE__);
    }
    return nullptr;
}

CAudioPreset* CAudioPresetBank::addPreset()
{
    return presets.push();
}

} // namespace drl
