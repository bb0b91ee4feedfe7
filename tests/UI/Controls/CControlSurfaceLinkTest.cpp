// The control surface's commands and curve files over the link harness: a
// surface whose layer binds a two-component curve parameter ("ui-param-xy",
// x 0 .. 20000 and y 0 .. 20000, six elements) and a count parameter, with
// the undo history of the audio side. The CSV reader's line rules are checked
// on their own first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Core/CClassDescriptor.h"
#include "Platform/CThread.h"
#include "Support/TestFiles.h"
#include "UI/CColorSwatch.h"
#include "UI/CViewCommand.h"
#include "UI/Controls/CControlSurfaceCsv.h"
#include "UI/Controls/CControlSurfaceLayer.h"
#include "UI/Controls/CControlSurfaceVisual.h"
#include "UI/Controls/UIParamControllerTestSupport.h"

namespace drl {
namespace {

using namespace test;

// --- The reader's rules ----------------------------------------------------------------------------

using Rows = std::vector<std::pair<double, std::string>>;

Rows read(const std::string& content)
{
    TempFolder folder;
    writeFile(folder / "curve.csv", Bytes(content.begin(), content.end()));
    CControlSurfaceCsv csv;
    bool opened = false;
    CErrorList* errors = csv.readFile(pathString(folder / "curve.csv"), opened);
    EXPECT_EQ(errors, nullptr) << message(errors);
    EXPECT_TRUE(opened);
    csv.sortRows();
    Rows out;
    for (const CControlSurfaceCsv::CRow& row : csv.rows)
        out.emplace_back(row.x, str(*csv.texts[row.text]));
    return out;
}

TEST(ControlSurfaceCsv, LinesAndRows)
{
    const struct {
        const char* what;
        std::string content;
        Rows expected;
    } rows[] = {
        {"empty file", "", {{20, "0.0"}, {20000, "0.0"}}},
        {"two lines", "100,3.5\r\n1000,-2\r\n", {{20, "0.0"}, {100, "3.5"}, {1000, "-2"}, {20000, "0.0"}}},
        {"descending", "1000,-2\n100,3.5\n", {{20, "0.0"}, {100, "3.5"}, {1000, "-2"}, {20000, "0.0"}}},
        {"ends take values", "20.005,4\n20000,1\n", {{20, "4"}, {20000, "1"}}},
        {"close x merge, the later text wins", "500,1\n500.004,2\n", {{20, "0.0"}, {500, "2"}, {20000, "0.0"}}},
        {"limits", "19.99,1\n20000.01,1\n19.995,7\n", {{20, "7"}, {20000, "0.0"}}},
        {"blanks in x refuse, in y stay", "100 ,3\n200, 3\n", {{20, "0.0"}, {200, " 3"}, {20000, "0.0"}}},
        {"comments, blanks, one field, exponent", "# c\n\n  \t\n300\n1e3,2\n400,5 # note\n",
         {{20, "0.0"}, {400, "5"}, {20000, "0.0"}}},
        {"extra fields, empty y", "300,1,extra\n600,\n", {{20, "0.0"}, {300, "1"}, {600, ""}, {20000, "0.0"}}},
        {"negative and odd x", "-100,1\n1.2.3,1\n+50,1\n.5,1\n", {{20, "0.0"}, {20000, "0.0"}}},
        {"byte-order mark, unterminated last line", "\xEF\xBB\xBF" "100,1\n200,2",
         {{20, "0.0"}, {100, "1"}, {200, "2"}, {20000, "0.0"}}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(read(row.content), row.expected) << row.what;
    double x = 0.0;
    EXPECT_TRUE(CControlSurfaceCsv::parseX(CDualString("-12.50"), x));
    EXPECT_DOUBLE_EQ(x, -12.5);
}

// Lines of distinct x from 10000 down to 20.1 (step 0.1), then each x once
// more with the text "b" (merging into its row).
std::string manyCsvRows(int count)
{
    std::string text;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = count; i >= 1; --i)
            text += std::to_string(20 + i / 10) + "." + std::to_string(i % 10) + (pass == 0 ? ",a\n" : ",b\n");
    return text;
}

// A file of many rows reads through an ordered index (a linear search per
// line took seconds for 40,000 rows); a merged row keeps one text, so the texts do not
// grow with the lines; a row limit stops the reading as soon as it is passed.
TEST(ControlSurfaceCsv, ManyRowsAndTheRowLimit)
{
    TempFolder folder;
    const int count = 50000;
    const std::string content = manyCsvRows(count);
    writeFile(folder / "many.csv", Bytes(content.begin(), content.end()));
    CControlSurfaceCsv csv;
    bool opened = false;
    ASSERT_EQ(csv.readFile(pathString(folder / "many.csv"), opened), nullptr);
    csv.sortRows();
    ASSERT_EQ(csv.rows.count(), count + 2);
    for (int i = 1; i < csv.rows.count(); ++i)
        ASSERT_LT(csv.rows[i - 1].x, csv.rows[i].x) << i;
    EXPECT_EQ(str(*csv.texts[csv.rows[1].text]), "b");
    EXPECT_LE(csv.texts.count(), csv.rows.count() + 1) << "one text per row";

    const struct {
        int limit;
        int rows;
        bool over;
    } limits[] = {{1, 2, true}, {2, 3, true}, {6, 7, true}, {count + 1, count + 2, true}, {count + 2, count + 2, false}};
    for (const auto& l : limits) {
        CControlSurfaceCsv limited(l.limit);
        ASSERT_EQ(limited.readFile(pathString(folder / "many.csv"), opened), nullptr);
        EXPECT_EQ(limited.isOverLimit, l.over) << l.limit;
        EXPECT_EQ(limited.rows.count(), l.rows) << l.limit;
    }
}

// --- Surface over the link ---------------------------------------------------------------------------

// Counts the surface's file-error commands.
class CErrorCounter : public CObject {
public:
    virtual CErrorList* onNote()
    {
        ++count;
        return nullptr;
    }
    DRL_EVENT_HANDLER_NO_PARAMS(CErrorCounter, onNote)
    static void registerMembers(CClassDescriptor* descriptor)
    {
        CObject::registerMembers(descriptor);
        descriptor->setEventHandler("note", &onNoteHandler);
    }
    int count = 0;
};

class ControlSurfaceLink : public UIParamControllerLink {
protected:
    void registerClasses() override
    {
        UIParamControllerLink::registerClasses();
        registerOnce<CErrorCounter>("test:error-counter");
    }

    void SetUp() override
    {
        UIParamControllerLink::SetUp();
        converter("plain", "audio:cvt-real", {{"decimals", "3"}});
        curve = param("plugin.curve", "Curve", {"plain", "plain"}, 0, false,
                      "20 0,100 0,1000 0,5000 0,10000 0,20000 0", "0", "20000");
        count = param("plugin.count", "Count", {"plain"}, 0, false, "2", "0", "6");
        bridge("curve-bridge", "plugin.curve");
        bridge("count-bridge", "plugin.count");
        // The timers are stand-ins.
        editor->ui->templates[CDualString("core:object")] = editor->ui;
        errorsSeen = buildFromDocument<CErrorCounter>(editor->ui, "test:error-counter", "errors", {});
        buildFromDocument<CColorSwatch>(win, "ui:color-swatch", "swatch", {});
        surface = buildFromDocument<CControlSurface>(
            win, "ui:control-surface", "surface",
            {{"interface-client", "ui.interface-client"}, {"timer-tag", "core:object"}, {"width", "200"},
             {"height", "100"}, {"color-swatch", "ui.win.swatch"}});
        for (const char* event : {"error-csv-load", "error-csv-save"})
            buildFromDocument<CViewCommand>(surface, "ui:view-command", event,
                                            {{"on-event", event}, {"run-event", "note"}, {"run-event-target", "ui.errors"}});
        layer = buildFromDocument<CControlSurfaceLayer>(surface, "ui:control-surface-layer", "layer",
                                                        {{"is-editable", "true"}});
        uiParam(layer, "ui-param-xy", {{"bridge", "ui.curve-bridge"}});
        uiParam(layer, "ui-param-count", {{"bridge", "ui.count-bridge"}});
        pump();
    }

    CControlSurfaceStructs::CLayerData& record() const { return *surface->layers[0]; }

    CErrorList* perform(const char* event, const std::filesystem::path& file)
    {
        CAttrMap params;
        params.at("path").setFromText(pathString(file.parent_path() / ""));
        params.at("filename").setFromText(pathString(file.filename()));
        CErrorList* errors = surface->runEvent(CDualString(event), params);
        pump();
        return errors;
    }

    // The curve's plain values, element by element.
    std::vector<std::pair<double, double>> curveValues() const
    {
        std::vector<std::pair<double, double>> out;
        CUIParam* xy = record().uiParamXY;
        for (int i = 0; i < record().pointCount; ++i) {
            const CUIParamValues v = xy->getValues(i);
            out.emplace_back(v.values[0], v.values[1]);
        }
        return out;
    }

    CAudioParam* curve = nullptr;
    CAudioParam* count = nullptr;
    CErrorCounter* errorsSeen = nullptr;
    CControlSurface* surface = nullptr;
    CControlSurfaceLayer* layer = nullptr;
    TempFolder folder;
};

TEST_F(ControlSurfaceLink, LoadAndSaveACurve)
{
    ASSERT_EQ(record().pointCount, 2);
    const size_t steps = history().size();
    const auto file = folder / "curve.csv";
    const std::string text = "1000,30000\n100,3.5\n";
    writeFile(file, Bytes(text.begin(), text.end()));
    ASSERT_EQ(perform("perform-csv-load", file), nullptr);
    EXPECT_EQ(record().pointCount, 4);
    EXPECT_EQ(curveValues(), (std::vector<std::pair<double, double>>{{20, 0}, {100, 3.5}, {1000, 20000}, {20000, 0}}))
        << "y above the maximum loads as the maximum";
    // One undo step; the change group names its single changed parameter.
    ASSERT_EQ(history().size(), steps + 1);
    EXPECT_EQ(history().back(), "Curve change (1)");
    EXPECT_EQ(errorsSeen->count, 0);

    const auto saved = folder / "saved.csv";
    ASSERT_EQ(perform("perform-csv-save", saved), nullptr);
    EXPECT_EQ(readText(saved), "20.000,0.000\r\n100.000,3.500\r\n1000.000,20000.000\r\n20000.000,0.000\r\n");
    ASSERT_EQ(perform("perform-csv-load", saved), nullptr);
    EXPECT_EQ(curveValues(), (std::vector<std::pair<double, double>>{{20, 0}, {100, 3.5}, {1000, 20000}, {20000, 0}}))
        << "what is saved loads back";
}

TEST_F(ControlSurfaceLink, FailuresChangeNothing)
{
    const auto before = curveValues();
    const size_t steps = history().size();
    // A missing file: one error report, the layer unchanged.
    ASSERT_EQ(perform("perform-csv-load", folder / "missing.csv"), nullptr);
    EXPECT_EQ(errorsSeen->count, 1);
    EXPECT_EQ(curveValues(), before);

    // More rows than the parameters can take.
    const auto tooMany = folder / "many.csv";
    const std::string text = "100,1\n200,1\n300,1\n400,1\n500,1\n";
    writeFile(tooMany, Bytes(text.begin(), text.end()));
    ASSERT_EQ(perform("perform-csv-load", tooMany), nullptr);
    EXPECT_EQ(errorsSeen->count, 2);
    EXPECT_EQ(curveValues(), before);
    EXPECT_EQ(history().size(), steps);

    // Far more rows: refused as soon as the limit is passed.
    const auto far = folder / "far.csv";
    const std::string farText = manyCsvRows(40000);
    writeFile(far, Bytes(farText.begin(), farText.end()));
    ASSERT_EQ(perform("perform-csv-load", far), nullptr);
    EXPECT_EQ(errorsSeen->count, 3);
    EXPECT_EQ(curveValues(), before);
    EXPECT_EQ(history().size(), steps);
    errorsSeen->count = 2;

    // A folder where the temporary file goes: the old file stays as it was.
    const auto target = folder / "kept.csv";
    writeFile(target, Bytes{'o', 'l', 'd'});
    std::filesystem::create_directories(folder / ("kept.csv.tmp-" + std::to_string(CThread::currentId())));
    ASSERT_EQ(perform("perform-csv-save", target), nullptr);
    EXPECT_EQ(errorsSeen->count, 3);
    EXPECT_EQ(readText(target), "old");

#if !defined(_WIN32)
    // No chooser program (zenity on PATH): the dialogs say so through the
    // error commands.
    const std::string path = std::getenv("PATH");
    TempFolder empty;
    setenv("PATH", empty.path().c_str(), 1);
    for (const char* event : {"csv-load", "csv-save"}) {
        EXPECT_EQ(surface->runEvent(CDualString(event)), nullptr) << event;
        pump();
    }
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(errorsSeen->count, 5);
#endif
}

// "reset" puts every active layer back as one undo step; the selection
// parameter is left alone and an inactive layer is skipped.
TEST_F(ControlSurfaceLink, ResetIsOneUndoStep)
{
    const auto file = folder / "curve.csv";
    const std::string text = "100,3.5\n1000,7\n";
    writeFile(file, Bytes(text.begin(), text.end()));
    ASSERT_EQ(perform("perform-csv-load", file), nullptr);
    ASSERT_EQ(record().pointCount, 4);

    CAttrMap params;
    params.at("title").setFromText("Delays");
    ASSERT_EQ(surface->runEvent(CDualString("reset"), params), nullptr);
    pump();
    EXPECT_EQ(history().back(), "Delays (1) reset");
    EXPECT_EQ(record().pointCount, 2) << "the count resets last";
    EXPECT_DOUBLE_EQ(record().uiParamXY->getValues(1).values[0], 100.0) << "element 1 back to its default";

    // A reset that changes nothing is no step.
    const std::size_t entries = history().size();
    CAttrMap none;
    ASSERT_EQ(surface->runEvent(CDualString("reset"), none), nullptr);
    pump();
    EXPECT_EQ(history().size(), entries);
    ASSERT_EQ(perform("perform-csv-load", file), nullptr);
    ASSERT_EQ(surface->runEvent(CDualString("reset"), none), nullptr);
    pump();
    EXPECT_EQ(history().back(), "Control surface reset");

    // A layer whose object is gone keeps its record, inactive and unbound: reset skips it.
    CObject::destroyTree(layer);
    layer = nullptr;
    EXPECT_EQ(record().uiParamXY, nullptr);
    const size_t steps = history().size();
    ASSERT_EQ(surface->runEvent(CDualString("reset"), none), nullptr);
    pump();
    EXPECT_LE(history().size(), steps + 1);
}

// "sel-next" and "sel-prev" step through the laid-out points from left to
// right and wrap; "toggle-freeform-drawing" twice gives two undo entries and
// the switch back.
TEST_F(ControlSurfaceLink, StepsAndFreeformToggle)
{
    const auto file = folder / "curve.csv";
    const std::string text = "100,3.5\n1000,7\n";
    writeFile(file, Bytes(text.begin(), text.end()));
    ASSERT_EQ(perform("perform-csv-load", file), nullptr);
    ASSERT_EQ(record().pointCount, 4);
    ASSERT_EQ(surface->updateVisuals(), nullptr);
    ASSERT_EQ(surface->pointVisuals.count(), 4);
    const auto selected = [this] {
        std::vector<int> points;
        for (const auto& ref : surface->selection)
            points.push_back(ref.point);
        return points;
    };
    surface->curposPoint = CControlSurfaceStructs::CPointRef{0, 3};
    ASSERT_EQ(surface->runEvent(CDualString("sel-next")), nullptr);
    EXPECT_EQ(selected(), std::vector<int>{0}) << "from the rightmost to the leftmost";
    surface->curposPoint = CControlSurfaceStructs::CPointRef{0, 0};
    ASSERT_EQ(surface->runEvent(CDualString("sel-prev")), nullptr);
    EXPECT_EQ(selected(), std::vector<int>{3});

    const size_t steps = history().size();
    CAttrMap none;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(surface->runEvent(CDualString("toggle-freeform-drawing"), none), nullptr);
        pump();
    }
    EXPECT_FALSE(record().isFreeformDrawing);
    EXPECT_EQ(history().size(), steps + 2) << "one undo entry per toggle";
}

} // namespace
} // namespace drl
