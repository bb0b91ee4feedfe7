// The read-out over the link harness: its UI parameter and controller
// children, the shown text and "default-value", typed entries as one edit
// gesture (or none), the enabled state, and drags and wheel steps through
// its controller; the plain text field without a parameter.
#include <functional>
#include <string>

#include "UI/CTextWrapper.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/UIParamControllerTestSupport.h"

namespace drl {
namespace {

using namespace test;

constexpr double readOutTolerance = 1e-9;

class ReadOutTest : public UIParamControllerLink {
protected:
    void SetUp() override
    {
        UIParamControllerLink::SetUp();
        editor->ui->templates[CDualString("ui:ui-param-controller")] = editor->ui;
        listener = build(editor->ui, "test:recorder", "listener");
    }

    CReadOut* readOut(const AttrTexts& extra, CErrorList** errorsOut = nullptr)
    {
        AttrTexts attrs = {{"ui-param-tag", "ui:ui-param"}, {"ui-param-controller-tag", "ui:ui-param-controller"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        auto* r = buildFromDocument<CReadOut>(win, "ui:readout", "readout", attrs, errorsOut);
        listener->listenObject(r->fullName, CDualString("text-changed"), CDualString("poke"));
        return r;
    }
    // Types the text into the first paragraph and commits it; the number of
    // "text-changed" notices it sent.
    int commit(CReadOut* r, const char* typed)
    {
        EXPECT_EQ(r->setAttribute("title", typed, true), nullptr);
        journal().clear();
        EXPECT_EQ(r->commitText(), nullptr);
        pump();
        int sent = 0;
        for (const std::string& line : journal())
            sent += line.find("poke") != std::string::npos ? 1 : 0;
        return sent;
    }
    static std::string shown(CReadOut* r) { return str(r->wrapper->getParagraph(0)->text); }
    static std::string textOf(CUIParam* p, int element)
    {
        CDualString text;
        return str(p->getValueText(element, text, 0, -1, 0));
    }
    static double normOf(CUIParam* p, int element) { return p->getNormValues(element).values[0]; }

    CObject* listener = nullptr;
};

TEST_F(ReadOutTest, TypedEntriesOnABridgedParameter)
{
    CReadOut* r = readOut({{"bridge", "ui.delay1-bridge"}, {"default-value", "?"}, {"element", "1"}});
    ASSERT_NE(r->uiParam, nullptr);
    EXPECT_EQ(r->controller, nullptr) << "only on request";
    EXPECT_EQ(r->element, 1);
    EXPECT_FALSE(r->isDisabled);
    const std::string start = textOf(r->uiParam, 1);
    EXPECT_EQ(shown(r), start);

    const struct {
        const char* label;
        const char* typed;
        double expectedNorm; // < 0: unchanged
        bool step;
    } rows[] = {
        {"blanks around a number", " 50 ", 0.75, true},
        {"the current text again", nullptr, -1, false},
        {"empty: the default-value, which the converter rejects", "", -1, false},
        {"rejected text", "abc", -1, false},
        {"clamped to the range", "-500", 0.0, true},
        {"a comma", "25,5", 0.6275, true},
    };
    for (const auto& row : rows) {
        const double before = normOf(r->uiParam, 1);
        // The current text between blanks (pieces appended one by one).
        std::string typed;
        if (row.typed != nullptr) {
            typed = row.typed;
        } else {
            typed = " ";
            typed.append(textOf(r->uiParam, 1));
            typed.append("\t");
        }
        const std::size_t steps = history().size();
        provider.edits.clear();
        EXPECT_EQ(commit(r, typed.c_str()), 1) << "text-changed is always sent: " << row.label;
        EXPECT_NEAR(normOf(r->uiParam, 1), row.expectedNorm < 0 ? before : row.expectedNorm, readOutTolerance) << row.label;
        EXPECT_EQ(history().size(), steps + (row.step ? 1 : 0)) << row.label;
        if (row.step) {
            EXPECT_EQ(provider.edits, (Lines{"begin plugin.delay1 g0 e1", "end plugin.delay1 g0 e1"})) << row.label;
        } else {
            EXPECT_TRUE(provider.edits.empty()) << row.label;
        }
        EXPECT_EQ(shown(r), textOf(r->uiParam, 1)) << "the parameter's own text: " << row.label;
        EXPECT_EQ(r->uiParam->editDepth, 0) << row.label;
    }

    // Element -1 shows the default text and disables; another element enables again.
    ASSERT_EQ(r->setAttribute("element", "-1", true), nullptr);
    EXPECT_TRUE(r->isDisabled);
    EXPECT_EQ(shown(r), "?");
    ASSERT_EQ(r->setAttribute("element", "2", true), nullptr);
    EXPECT_FALSE(r->isDisabled);
    EXPECT_EQ(shown(r), textOf(r->uiParam, 2));
}

TEST_F(ReadOutTest, InactiveParametersAndPlainFields)
{
    // A bridge to a parameter that does not exist keeps the parameter inactive.
    CErrorList* errors = nullptr;
    CReadOut* inactive = readOut({{"bridge", "ui.missing-bridge"}, {"default-value", "?"}}, &errors);
    delete errors;
    if (inactive->uiParam != nullptr) {
        EXPECT_TRUE(inactive->isDisabled);
        EXPECT_EQ(shown(inactive), "?");
    }

    // Neither bridge nor shared attribute: no children, the trimmed text shown.
    CReadOut* plain = readOut({{"element", "3"}});
    EXPECT_EQ(plain->uiParam, nullptr);
    EXPECT_EQ(plain->children.count(), 0);
    EXPECT_EQ(plain->element, -1) << "ignored without a parameter";
    EXPECT_EQ(commit(plain, "  typed \r\n"), 1);
    EXPECT_EQ(attrText(plain, "title"), "typed");

    // A shared attribute named but no parameter bound: the title stays.
    plain->hasSharedAttribute = true;
    EXPECT_EQ(commit(plain, " kept "), 1);
    EXPECT_EQ(attrText(plain, "title"), " kept ");

    // A missing parameter template fails the init.
    const Strings lines = entries(
        [&] {
            CErrorList* failed = nullptr;
            buildFromDocument<CReadOut>(win, "ui:readout", "broken",
                                        {{"bridge", "ui.delay1-bridge"}, {"ui-param-tag", "no-such-template"}}, &failed);
            return failed;
        }());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("Run-time template 'no-such-template' does not exist."), std::string::npos) << lines[0];
}

TEST_F(ReadOutTest, DragsAndWheelStepsThroughItsController)
{
    CReadOut* r = readOut({{"bridge", "ui.delay1-bridge"}, {"needs-ui-param-controller", "true"}, {"element", "0"}});
    ASSERT_NE(r->controller, nullptr);
    r->controller->sensitivity = 1.0; // as the document's controller template gives it
    CAttrMap none;
    CUIParamValues half;
    half.values[0] = 0.5;
    r->uiParam->setNormValues(0, half);
    const std::size_t steps = history().size();
    provider.edits.clear();
    pointerAt(100);
    ASSERT_EQ(r->runEvent("mouse-press", none), nullptr);
    pointerAt(96);
    ASSERT_EQ(r->runEvent("mouse-move", none), nullptr);
    ASSERT_EQ(r->runEvent("mouse-release", none), nullptr);
    pump();
    EXPECT_NEAR(normOf(r->uiParam, 0), 0.7, readOutTolerance);
    EXPECT_EQ(history().size(), steps + 1);
    EXPECT_EQ(provider.edits, (Lines{"begin plugin.delay1 g0 e0", "end plugin.delay1 g0 e0"}));

    // A release outside arrives as a cancel, which ends the drag too.
    ASSERT_EQ(r->runEvent("mouse-press", none), nullptr);
    pointerAt(hid().previousY + 4);
    ASSERT_EQ(r->runEvent("mouse-move", none), nullptr);
    ASSERT_EQ(r->runEvent("mouse-cancel"), nullptr);
    EXPECT_FALSE(r->controller->isDragging);
    EXPECT_EQ(r->uiParam->editDepth, 0);
    EXPECT_NEAR(normOf(r->uiParam, 0), 0.5, readOutTolerance);

    CAttrMap wheel;
    wheel.at("delta").setReal(1.0);
    ASSERT_EQ(r->runEvent("mouse-wheel", wheel), nullptr);
    EXPECT_NEAR(normOf(r->uiParam, 0), 0.55, readOutTolerance);

    // A controller template that is missing is logged; the read-out still works.
    CReadOut* lone = readOut({{"bridge", "ui.delay1-bridge"},
                              {"needs-ui-param-controller", "true"},
                              {"ui-param-controller-tag", "no-such-template"}});
    EXPECT_EQ(lone->controller, nullptr);
    EXPECT_EQ(lone->runEvent("mouse-wheel", wheel), nullptr);
    EXPECT_EQ(commit(lone, "20"), 1);
    EXPECT_NEAR(normOf(lone->uiParam, 0), 0.6, readOutTolerance);
}

// A read-out disabled during its drag gets neither release nor cancel: the
// "mouse-exit" that disabling runs ends the drag, its edit and the host's
// gesture, and puts the pointer back.
TEST_F(ReadOutTest, ADragDisabledMidwayEnds)
{
    CReadOut* r = readOut({{"bridge", "ui.delay1-bridge"}, {"needs-ui-param-controller", "true"}, {"element", "0"}});
    ASSERT_NE(r->controller, nullptr);
    r->controller->sensitivity = 1.0; // each drag moves the value: a step that changes nothing leaves no history step
    const struct {
        const char* label;
        std::function<CErrorList*()> disable;
    } cases[] = {
        {"parameter inactive", [&] { return r->uiParam->setAttribute("element", "-1", true); }},
        {"element -1", [&] { return r->setAttribute("element", "-1", true); }},
        {"disabled", [&] { return r->setDisabled(true); }},
    };
    CAttrMap none;
    for (const auto& c : cases) {
        const std::size_t steps = history().size();
        provider.edits.clear();
        pointerAt(100);
        ASSERT_EQ(r->runEvent("mouse-press", none), nullptr) << c.label;
        pointerAt(96);
        ASSERT_EQ(r->runEvent("mouse-move", none), nullptr) << c.label;
        ASSERT_EQ(c.disable(), nullptr) << c.label;
        pump();
        EXPECT_TRUE(r->isDisabled) << c.label;
        EXPECT_FALSE(r->controller->isDragging) << c.label;
        EXPECT_EQ(r->uiParam->editDepth, 0) << c.label;
        EXPECT_EQ(provider.edits, (Lines{"begin plugin.delay1 g0 e0", "end plugin.delay1 g0 e0"})) << c.label;
        EXPECT_EQ(history().size(), steps + 1) << c.label;
        EXPECT_TRUE(hid().isCursorShown) << c.label;
        EXPECT_EQ(hid().previousY, 100) << "back at the press: " << c.label;
        ASSERT_EQ(r->uiParam->setAttribute("element", "0", true), nullptr);
        ASSERT_EQ(r->setAttribute("element", "0", true), nullptr);
        ASSERT_EQ(r->setDisabled(false), nullptr);
        ASSERT_FALSE(r->isDisabled) << c.label;
    }
}

} // namespace
} // namespace drl
