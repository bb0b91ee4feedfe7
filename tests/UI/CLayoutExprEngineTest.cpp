/*
 * Exercises the layout expression engine: owner areas get variable records, expressions are stack
 * programs of pooled constants, variable reads and words, and setValue recomputes dependents and
 * queues their owner areas on the changed list. The fixture creates one engine per test between
 * BlockCountTest's SetUp and TearDown, and tests reach it through small helpers that allocate,
 * bind `var = first + 1` and count the changed list. The cases cover what each word computes,
 * programs that leave the stack malformed and so keep the old value, the depth limit of 201,
 * free-list reuse, constant pooling, unlinking on free, and what happens once every record page is
 * used.
 */
#include "UI/CLayoutExprEngine.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "UI/LayoutTestSupport.h"

namespace drl {
namespace {

using namespace test;
namespace w = layoutWord;

// Areas are only queued by the engine, never dereferenced: any address serves.
CViewArea* fakeArea(int n)
{
    // Eight distinct bytes: n must be 0 to 7, and different n give different addresses that the
    // changed-list checks can compare.
    static char owners[8];
    return reinterpret_cast<CViewArea*>(&owners[n]);
}

class LayoutExprEngine : public BlockCountTest {
protected:
    int alloc(int owner = 0)
    {
        float* address = nullptr;
        // The returned pointer must address the record's value field, which the tests then read
        // directly.
        const int index = engine->allocVar(fakeArea(owner), address);
        EXPECT_EQ(address, &engine->record(index).value);
        return index;
    }
    // var = first + 1
    void setPlusOne(int var, int first)
    {
        CLayoutExpr expr;
        expr.pushVar(first);
        expr.pushConst(*engine, 1.0);
        expr.op(w::add);
        engine->setExpression(var, expr);
    }
    int changedCount() const
    {
        // No list exists until something is queued, so null counts as zero.
        const CLayoutAreaList* list = engine->list(CLayoutExprEngine::changedList);
        return list != nullptr ? list->count() : 0;
    }
    void SetUp() override
    {
        BlockCountTest::SetUp();
        engine = new CLayoutExprEngine();
    }
    void TearDown() override
    {
        delete engine;
        BlockCountTest::TearDown();
    }

    CLayoutExprEngine* engine = nullptr;
};

// A program given as constants (numbers) and words (Word{...}).
struct Word {
    std::uint16_t word;
};
struct Item {
    Item(double c) : isWord(false), constant(c) {}
    Item(Word wd) : isWord(true), word(wd.word) {}
    bool isWord;
    double constant = 0.0;
    std::uint16_t word = 0;
};

TEST_F(LayoutExprEngine, WordsComputeAsTabled)
{
    struct Case {
        const char* name;
        std::vector<Item> program;
        float expected;
    };
    // Preset in every case, so a program the engine rejects shows up as 99.
    const float unchanged = 99.0f;
    // safeDivide takes numerator, divisor and fallback: divisor 0.00005 yields fallback 7, while
    // 0.0002 divides. maxN pops its count first, so 1,7,2,3 means max(1,7,2)=7, and a count of 5
    // over one value is rejected. clamp with low 8 above high 6 gives 6. round moves halves away
    // from zero. An empty program gives 0, but two values left over are rejected.
    const std::vector<Case> cases = {
        {"divide", {7.0, 2.0, Word{w::divide}}, 3.5f},
        {"safe divide by 0.00005 gives the fallback", {1.0, 0.00005, 7.0, Word{w::safeDivide}}, 7.0f},
        {"safe divide by 0.0002 divides", {1.0, 0.0002, 7.0, Word{w::safeDivide}}, 1.0f / 0.0002f},
        {"half", {5.0, Word{w::half}}, 2.5f},
        {"floor of -0.5", {-0.5, Word{w::floor}}, -1.0f},
        {"max", {3.0, 4.0, Word{w::max}}, 4.0f},
        {"n-ary max of none", {0.0, Word{w::maxN}}, 0.0f},
        {"n-ary max of three", {1.0, 7.0, 2.0, 3.0, Word{w::maxN}}, 7.0f},
        {"n-ary max floors at -1e20", {-3e20, -5e20, 2.0, Word{w::maxN}}, -1e20f},
        {"min", {3.0, 4.0, Word{w::min}}, 3.0f},
        {"clamp", {5.0, 1.0, 4.0, Word{w::clamp}}, 4.0f},
        {"clamp with low above high gives high", {5.0, 8.0, 6.0, Word{w::clamp}}, 6.0f},
        {"subtract, multiply, add", {10.0, 4.0, Word{w::subtract}, 3.0, Word{w::multiply}, 1.0, Word{w::add}}, 19.0f},
        {"round 2.5", {2.5, Word{w::round}}, 3.0f},
        {"round -2.5", {-2.5, Word{w::round}}, -3.0f},
        {"words from 14 are skipped", {6.0, Word{14}, Word{999}}, 6.0f},
        {"empty program", {}, 0.0f},
        {"two values left change nothing", {1.0, 2.0}, unchanged},
        {"popping an empty stack changes nothing", {1.0, Word{w::add}}, unchanged},
        {"a count beyond the stack changes nothing", {1.0, 5.0, Word{w::maxN}}, unchanged},
    };
    for (const Case& c : cases) {
        // A local engine gives each case a fresh record and constant pool.
        CLayoutExprEngine local;
        float* address = nullptr;
        const int var = local.allocVar(fakeArea(0), address);
        local.setValue(var, unchanged);
        CLayoutExpr expr;
        for (const Item& item : c.program) {
            if (item.isWord)
                expr.op(item.word);
            else
                expr.pushConst(local, item.constant);
        }
        local.setExpression(var, expr);
        EXPECT_EQ(*address, c.expected) << c.name;
    }
}

TEST_F(LayoutExprEngine, ProgramsPushingPastTheStackChangeNothing)
{
    const int var = alloc();
    engine->setValue(var, 5.0);
    CLayoutExpr expr;
    // stackSize+1 constants plus the count overflow the stack, so the expression is rejected and 5
    // stays.
    for (int i = 0; i < CLayoutExprEngine::stackSize + 1; ++i)
        expr.pushConst(*engine, 1.0);
    expr.pushConst(*engine, CLayoutExprEngine::stackSize + 1);
    expr.op(w::maxN);
    engine->setExpression(var, expr);
    EXPECT_EQ(engine->value(var), 5.0f);
}

TEST_F(LayoutExprEngine, ChangesPropagateAndSmallChangesStop)
{
    const int a = alloc(0);
    const int b = alloc(1);
    setPlusOne(b, a);
    EXPECT_EQ(engine->value(b), 1.0f);
    // Empties the changed list that the setup left, so later counts reflect only the setValue
    // calls.
    engine->releaseList(engine->takeList(CLayoutExprEngine::changedList));
    // A change of 0.00009 from 0 is dropped: the value stays 0 and no owner is queued.
    engine->setValue(a, 0.00009);
    EXPECT_EQ(engine->value(a), 0.0f);
    EXPECT_EQ(changedCount(), 0);
    engine->setValue(a, 2.0);
    EXPECT_EQ(engine->value(b), 3.0f);
    // The deepest dependent's owner is queued before the changed variable's.
    const CLayoutAreaList* changed = engine->list(CLayoutExprEngine::changedList);
    // After a goes to 2, b becomes 3. b's owner (area 1) is queued ahead of a's (area 0).
    ASSERT_EQ(changedCount(), 2);
    EXPECT_EQ((*changed)[0], fakeArea(1));
    EXPECT_EQ((*changed)[1], fakeArea(0));
}

TEST_F(LayoutExprEngine, RecursionStopsAtLevel201)
{
    LogCapture log;
    std::vector<int> chain;
    // Each link is the previous one plus 1, so chain[i] holds i after setup. Setting 1000 reaches
    // index 200 (1200). Index 201 keeps 201 and one line is logged.
    for (int i = 0; i < 250; ++i)
        chain.push_back(alloc());
    for (int i = 1; i < 250; ++i)
        setPlusOne(chain[i], chain[i - 1]);
    engine->setValue(chain[0], 1000.0);
    EXPECT_EQ(engine->value(chain[200]), 1200.0f);
    EXPECT_EQ(engine->value(chain[201]), 201.0f);
    EXPECT_EQ(engine->value(chain[249]), 249.0f);
    EXPECT_EQ(log.lines(), Strings{"Too many recursions (level 201)"});
}

TEST_F(LayoutExprEngine, CycleStopsAtTheDepthLimit)
{
    LogCapture log;
    const int a = alloc();
    const int b = alloc();
    // Binding b to a closes a cycle, so recomputation bounces between them until the level-201
    // limit stops it, by which time a has passed 100.
    setPlusOne(a, b);
    setPlusOne(b, a);
    EXPECT_EQ(log.lines(), Strings{"Too many recursions (level 201)"});
    EXPECT_GT(engine->value(a), 100.0f);
}

TEST_F(LayoutExprEngine, FreedRecordsAreReusedLastFreedFirst)
{
    const int a = alloc();
    const int b = alloc();
    // Records are handed out in sequence; the free list is last-in first-out, so b comes back
    // before a. All of this fits in one 512-record page.
    EXPECT_EQ(b, a + 1);
    engine->freeVar(a);
    engine->freeVar(b);
    EXPECT_EQ(alloc(), b);
    EXPECT_EQ(alloc(), a);
    EXPECT_EQ(engine->pageCount(), 1);
    EXPECT_EQ(engine->recordCount(), 512);
}

TEST_F(LayoutExprEngine, NearConstantsShareOneEntry)
{
    // 10.00005 and 10.0 fall within the pooling tolerance and 10.001 does not, so the pool holds
    // exactly two entries.
    const int first = engine->constantIndex(10.00005);
    EXPECT_EQ(engine->constantIndex(10.0), first);
    EXPECT_NE(engine->constantIndex(10.001), first);
    EXPECT_EQ(engine->constantCount(), 2);
}

TEST_F(LayoutExprEngine, FreeingAnInputMakesReadersPlainAndUnlinked)
{
    const int a = alloc();
    const int b = alloc();
    const int d = alloc();
    engine->setValue(a, 1.0);
    engine->setValue(b, 2.0);
    CLayoutExpr sum;
    sum.pushVar(a);
    sum.pushVar(b);
    sum.op(w::add);
    engine->setExpression(d, sum);
    EXPECT_EQ(engine->value(d), 3.0f);

    // Freeing an input clears the reader's program (length 0) and its value, and unhooks it from
    // its other input b.
    engine->freeVar(a);
    EXPECT_EQ(engine->value(d), 0.0f);
    EXPECT_EQ(engine->record(d).length, 0);
    // d no longer follows b.
    engine->setValue(d, 5.0);
    engine->setValue(b, 4.0);
    EXPECT_EQ(engine->value(d), 5.0f);

    // Nor does the next owner of d's record.
    engine->freeVar(d);
    const int reused = alloc();
    ASSERT_EQ(reused, d);
    engine->setValue(reused, 7.0);
    engine->setValue(b, 6.0);
    EXPECT_EQ(engine->value(reused), 7.0f);
    EXPECT_TRUE(engine->record(b).dependents.isEmpty());
}

TEST_F(LayoutExprEngine, PastTheLastRecordTheScratchVariableReadsZero)
{
    LogCapture log;
    // 65535 allocations fill every page. Past that, allocVar returns noVar and points at a scratch
    // variable that still reads 0 after setValue and freeVar on noVar, and the failure is logged
    // once for two calls.
    for (int i = 0; i < 65535; ++i)
        alloc();
    EXPECT_EQ(engine->pageCount(), CLayoutExprEngine::maxPages);
    float* address = nullptr;
    EXPECT_EQ(engine->allocVar(fakeArea(0), address), CLayoutExprEngine::noVar);
    EXPECT_EQ(engine->allocVar(fakeArea(0), address), CLayoutExprEngine::noVar);
    engine->setValue(CLayoutExprEngine::noVar, 3.0);
    engine->freeVar(CLayoutExprEngine::noVar);
    EXPECT_EQ(*address, 0.0f);
    EXPECT_EQ(log.lines(), Strings{"Too many layout variables"});
    // A freed record is handed out again.
    engine->freeVar(100);
    EXPECT_EQ(alloc(), 100);
}

} // namespace
} // namespace drl
