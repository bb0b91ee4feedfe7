#pragma once
// Test tooling for the parameter classes: a fixture that gives every test the
// converters of the shared document under "audio.paramcvt" of the shared
// root (built from the real registry, removed again after the test), and
// descriptions built through them.
#include <string>
#include <vector>

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/ObjectTestSupport.h"

namespace drl::test {

// A typed text, the value textToValue gives for it and its ok flag.
struct TextCase {
    const char* text;
    double value;
    bool ok;
};

// textToValue of the first component for every case.
inline void expectReads(const CAudioParamInfo& info, const std::vector<TextCase>& cases)
{
    for (const TextCase& c : cases) {
        bool ok = !c.ok;
        EXPECT_NEAR(info.converters[0]->textToValue(info, 0, c.text, &ok), c.value, 1e-12) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

class ConverterTest : public ObjectTest {
protected:
    void SetUp() override
    {
        // The shared root keeps a name counter per child name it has seen,
        // and its child list keeps the room it grew to. An "audio" child made
        // and removed here, outside the test, makes both for the fixture's
        // own: earlier tests may have added other shared children since.
        ensureRegistry();
        CObject::destroyTree(build(sharedRootObject, "core:object", "audio"));
        ObjectTest::SetUp();
        audio = build(sharedRootObject, "core:object", "audio");
        build(audio, "core:object", "paramcvt");
        converter("gain", "audio:cvt-gain", {{"label", "dB"}, {"decimals", "1"}});
        converter("enum", "audio:cvt-enum", {{"state-names", ""}, {"is-discrete", "true"}});
        converter("enum-enable", "audio:cvt-enum", {{"state-names", "Off;On"}, {"is-discrete", "true"}});
        converter("enum-filters-lp1", "audio:cvt-enum", {{"state-names", "Off;LP-6dB;LP-12dB"}, {"is-discrete", "true"}});
        converter("freq", "audio:cvt-freq", {{"label", "Hz"}});
        converter("real", "audio:cvt-real", {{"decimals", "2"}});
        converter("time", "audio:cvt-time", {{"label", "ms"}, {"scale", "0.001"}});
        converter("text", "audio:cvt-text", {{"is-discrete", "true"}});
    }

    void TearDown() override
    {
        CObject::destroyTree(audio);
        ObjectTest::TearDown();
    }

    // The converter "audio.paramcvt.<name>" of the fixture.
    template <class T = CAudioParamConverter>
    static T* cvt(const char* name)
    {
        return dynamic_cast<T*>(sharedRootObject->findObject(CDualString((std::string("audio.paramcvt.") + name).c_str())));
    }

    // A one-component numeric description with the converter of that name
    // and the range given in display units.
    static void describe(CAudioParamInfo& info, const char* converterName, const char* min, const char* max)
    {
        info.esize = 1;
        info.converterNames.clear();
        info.converterNames.addCopy(CDualString((std::string("shared::audio.paramcvt.") + converterName).c_str()));
        CErrorList* errors = info.parseConverterNames();
        EXPECT_EQ(errors, nullptr) << message(errors);
        errors = info.convertMinMaxValues(min, max);
        EXPECT_EQ(errors, nullptr) << message(errors);
    }

    // The display text of value in a mode.
    static std::string show(const CAudioParamInfo& info, double value, int mode)
    {
        CDualString out;
        return str(info.converters[0]->valueToText(out, info, 0, value, info.data, mode));
    }

    // A further converter under "audio.paramcvt", built as from the document.
    template <class T = CAudioParamConverter>
    static T* converter(const char* name, const char* tag, const AttrTexts& attrs, CErrorList** errors = nullptr)
    {
        return buildFromDocument<T>(sharedRootObject->findObject("audio.paramcvt"), tag, name, attrs, errors);
    }

    CObject* audio = nullptr;
};

} // namespace drl::test
