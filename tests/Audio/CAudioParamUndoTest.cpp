// The undo history: adding, the length limit, merging, moving through it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Audio/CAudioParamUndo.h"
#include "Audio/ParamTestSupport.h"
#include "Core/CDualStringList.h"

namespace drl {
namespace {

using namespace test;

// Counts the announcements of a changed history.
class CRecordingUndo : public CAudioParamUndo {
public:
    void sendUndoHistory() override { ++sent; }
    int sent = 0;
};

class UndoHistory : public CollectorTest {
protected:
    void SetUp() override
    {
        // Registered before the blocks are counted: it lasts the process.
        static bool registered = false;
        if (!registered) {
            ensureRegistry();
            registerTestClass<CRecordingUndo>("test:undo");
            registered = true;
        }
        CollectorTest::SetUp();
        undo = buildFromDocument<CRecordingUndo>(root, "test:undo", "undo", {{"undo-count-max", "32"}});
        undo->collector = collector;
        param = defined("p", "0");
    }

    // One undoable write of value into group 0 of p.
    CAudioParamUndoEntry* write(double value, const char* text = "step", bool mergeable = false, int mergeId = -1)
    {
        auto* entry = new CAudioParamUndoEntry(text);
        entry->isMergeable = mergeable ? 1 : 0;
        entry->mergeId = mergeId;
        CAudioParamSetContext context;
        context.undoEntry = entry;
        set(param, 0, 0, {value}, true, context);
        undo->addEntry(entry, false);
        dropPending();
        return entry;
    }

    std::vector<std::string> lines(int* position = nullptr)
    {
        CDualStringList names;
        int at = -1;
        undo->getHistoryNames(names, at);
        if (position != nullptr)
            *position = at;
        std::vector<std::string> out;
        for (int i = 0; i < names.count(); ++i)
            out.push_back(str(*names[i]));
        return out;
    }

    double value() { return row(param->values, 0).at(0); }

    CRecordingUndo* undo = nullptr;
    CAudioParam* param = nullptr;
};

TEST_F(UndoHistory, LimitDropsTheOldestEntry)
{
    for (int i = 1; i <= 33; ++i)
        write(i, ("step " + std::to_string(i)).c_str());
    int position = 0;
    const std::vector<std::string> names = lines(&position);
    EXPECT_EQ(names.size(), 33u);
    EXPECT_EQ(names[0], "Undo history start");
    EXPECT_EQ(names[1], "step 2");
    EXPECT_EQ(position, 32);

    CRecordingUndo* small = buildFromDocument<CRecordingUndo>(root, "test:undo", "small", {{"undo-count-max", "2"}});
    EXPECT_EQ(small->undoCountMax, 4);
}

TEST_F(UndoHistory, NewEntryReplacesTheRedoPart)
{
    write(1, "a");
    write(2, "b");
    write(3, "c");
    undo->moveTo(1, true);
    EXPECT_EQ(value(), 1);
    write(9, "d");
    int position = 0;
    EXPECT_EQ(lines(&position), (std::vector<std::string>{"Undo history start", "a", "d"}));
    EXPECT_EQ(position, 2);
}

TEST_F(UndoHistory, MergesStepsOfOneGestureOnly)
{
    write(1, "wheel", true, 7);
    write(2, "wheel", true, 7);
    EXPECT_EQ(lines().size(), 2u);
    write(3, "other wheel", true, 8);
    EXPECT_EQ(lines().size(), 3u);
    undo->moveTo(0, false);
    EXPECT_EQ(value(), 0);
    undo->moveTo(1, false);
    EXPECT_EQ(value(), 2);
}

TEST_F(UndoHistory, MovesOneEntryPerChangeListAndIgnoresBadTargets)
{
    write(1);
    write(2);
    write(3);
    const int sent = undo->sent;
    for (int target : {3, -1, 4})
        undo->moveTo(target, true);
    EXPECT_EQ(undo->sent, sent);
    undo->moveTo(0, true);
    EXPECT_EQ(undo->sent, sent + 1);
    EXPECT_EQ(value(), 0);
    // Three entries undone; while processing is suspended their changes merge.
    EXPECT_EQ(describeList(collector->pending), (std::vector<std::string>{"0:0+1@0"}));
    undo->moveTo(3, false);
    EXPECT_EQ(value(), 3);
}

// An entry is a step only when it changed a value: one without snapshots,
// or whose writes left every value as it was (numbers, or texts under keys
// issued anew), is dropped without an announcement.
TEST_F(UndoHistory, EntriesThatChangeNoValueAreDropped)
{
    CAudioParamInfo info;
    stringInfo(info, "t", "abc");
    CAudioParam* text = collector->acquireParam("t");
    text->setInfo(info, nullptr, {});
    const auto writeText = [text](const char* value) {
        return [text, value](const CAudioParamSetContext& context) {
            text->setString(0, 0, CDualString(value), nullptr, context.undoEntry, context.changeList);
        };
    };
    const auto writeNumbers = [this](std::vector<double> numbers) {
        return [this, numbers](const CAudioParamSetContext& context) { set(param, 0, 0, numbers, true, context); };
    };
    const struct {
        const char* label;
        std::function<void(const CAudioParamSetContext&)> write;
        bool isStep;
    } rows[] = {
        {"no write", [](const CAudioParamSetContext&) {}, false},
        {"the same number", writeNumbers({0}), false},
        {"the same text", writeText("abc"), false},
        {"another number", writeNumbers({4}), true},
        {"one more element", writeNumbers({4, 0}), true},
        {"another text", writeText("abd"), true},
    };
    for (const auto& r : rows) {
        const int sent = undo->sent;
        const std::size_t before = lines().size();
        auto* entry = new CAudioParamUndoEntry(r.label);
        CAudioParamSetContext context;
        context.undoEntry = entry;
        r.write(context);
        undo->addEntry(entry, false);
        dropPending();
        EXPECT_EQ(lines().size(), before + (r.isStep ? 1 : 0)) << r.label;
        EXPECT_EQ(undo->sent, sent + (r.isStep ? 1 : 0)) << r.label;
    }
}

// Merged steps of one gesture that end where they began (a wheel notch up
// and one down, back to the same number or to one that differs only by the
// rounding of the steps) are no step either: the row goes and the history is
// announced; a later notch starts a row of its own. A gesture that ends a
// real step away keeps its row.
TEST_F(UndoHistory, MergedStepsThatChangeNoValueAreDropped)
{
    const struct {
        const char* label;
        double start, up, back;
        bool isStep;
    } rows[] = {
        {"back exactly", 1.0, 2.0, 1.0, false},
        {"back but for rounding", 0.08, 0.09, std::nextafter(0.08, 0.0), false},
        {"a step away", 0.08, 0.09, 0.08 + 1e-6, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        undo->clearHistory();
        set(param, 0, 0, {r.start}, true, CAudioParamSetContext());
        dropPending();
        write(r.up, "wheel", true, 7);
        const int sent = undo->sent;
        write(r.back, "wheel", true, 7);
        int position = 0;
        EXPECT_EQ(lines(&position).size(), r.isStep ? 2u : 1u);
        EXPECT_EQ(position, r.isStep ? 1 : 0);
        EXPECT_EQ(undo->sent, sent + (r.isStep ? 0 : 1));
        EXPECT_EQ(value(), r.back);
        write(r.up, "wheel", true, 7);
        EXPECT_EQ(lines(&position).size(), 2u);
        undo->moveTo(0, false);
        EXPECT_EQ(value(), r.isStep ? r.start : r.back);
    }
}



TEST_F(UndoHistory, WriteOfAnotherLayoutChangesNothing)
{
    write(1);
    auto* entry = new CAudioParamUndoEntry("stale");
    CAudioParamSetContext context;
    context.undoEntry = entry;
    CAudioParamLayout stale = param->info.layout();
    stale.infoRevision += 1;
    const double v = 7;
    param->setValues(makeBlock(0, 0, 1, true, nullptr, stale, &v, nullptr), nullptr, context);
    EXPECT_EQ(collector->pending, nullptr);
    undo->addEntry(entry, false);
    EXPECT_EQ(value(), 1);
    EXPECT_EQ(lines().size(), 2u);
}

TEST_F(UndoHistory, GroupThatDidNotExistIsEmptiedOnUndo)
{
    auto* entry = new CAudioParamUndoEntry("new group");
    CAudioParamSetContext context;
    context.undoEntry = entry;
    set(param, 2, 0, {5}, true, context);
    undo->addEntry(entry, false);
    undo->moveTo(0, false);
    EXPECT_TRUE(row(param->values, 2).empty());
}

TEST_F(UndoHistory, CopiesAndExchangesWholeHistories)
{
    write(1, "a");
    CAudioParamUndoHistory* copy = undo->copyHistory();
    ASSERT_NE(copy, nullptr);
    write(2, "b");
    CAudioParamUndoHistory* former = undo->exchangeHistory(copy);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Undo history start", "a"}));
    undo->moveTo(0, false);
    EXPECT_EQ(value(), 0);
    delete former;
    undo->clearHistory();
    EXPECT_EQ(lines().size(), 1u);
}

} // namespace
} // namespace drl
