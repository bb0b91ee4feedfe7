#pragma once
// The layout variable network of one view tree. Every position, size, border,
// bound and scroll value of the tree's areas is a numbered 32-bit float
// variable: either a plain value or the result of a small compiled program
// (CLayoutExpr) over constants and other variables. A change re-evaluates at
// once, recursively, every variable whose program reads the changed one, and
// queues the owning areas for the next layout pass.
//
// The engine also keeps the four lists of areas that the layout pass and the
// render pass work through. A consumer takes a whole list out (takeList),
// works through it and hands it back (releaseList); an area destroyed
// meanwhile is blanked out of every taken list, so consumers skip null entries.
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CInlineArray.h"
#include "Core/CInlineBuffer.h"

namespace drl {

class CViewArea;
class CLayoutExprEngine;

// Program words, in reverse Polish order; a, b, c are the values on the
// stack with c on top.
namespace layoutWord {
constexpr std::uint16_t pushConst = 0;  // operand: constant index
constexpr std::uint16_t divide = 1;     // a / b
constexpr std::uint16_t safeDivide = 2; // numerator, divisor, fallback: fallback when |divisor| <= 1e-4
constexpr std::uint16_t half = 3;       // top * 0.5
constexpr std::uint16_t floor = 4;      // floor of the top
constexpr std::uint16_t max = 5;        // max(a, b)
constexpr std::uint16_t maxN = 6;       // count on top: largest of -1e20 and that many values
constexpr std::uint16_t min = 7;        // min(a, b)
constexpr std::uint16_t clamp = 8;      // value, low, high: min(high, max(low, value))
constexpr std::uint16_t subtract = 9;   // a - b
constexpr std::uint16_t multiply = 10;  // a * b
constexpr std::uint16_t add = 11;       // a + b
constexpr std::uint16_t round = 12;     // top rounded half away from zero
constexpr std::uint16_t pushVar = 13;   // operand: variable index
} // namespace layoutWord

// A program under construction: a word count and a buffer of 12 words
// inline, larger programs in an allocator block.
class CLayoutExpr {
public:
    CLayoutExpr() = default;
    CLayoutExpr(const CLayoutExpr&) = delete;
    CLayoutExpr& operator=(const CLayoutExpr&) = delete;

    int count() const { return mCount; }
    int capacity() const { return mWords.capacity(); }
    bool isInline() const { return mWords.isInline(); }
    const std::uint16_t* words() const { return mWords.data(); }

    // Exactly n words of storage (inline up to 12), keeping the words that fit.
    void setCapacity(int n);
    // Grows the capacity c to 2c + 1 until it holds n words; never shrinks.
    void reserve(int n);
    // Exactly n words of storage; n = 0 empties the expression.
    void resize(int n);
    void push(std::uint16_t word);
    void append(const CLayoutExpr& other);
    void assign(const CLayoutExpr& other);

    // Shorthands of the builders.
    void pushVar(int index);
    void pushConst(CLayoutExprEngine& engine, double value);
    void op(std::uint16_t word) { push(word); }

private:
    std::uint16_t mCount = 0;
    CInlineBuffer<std::uint16_t, 12> mWords;
};

// One variable record.
struct CLayoutVar {
    CInlineBuffer<std::uint16_t, 12> program; // capacity 12 (inline) while fresh
    std::uint16_t length = 0;                 // words; 0 = plain value
    CViewArea* owner = nullptr;
    std::uint16_t nextFree = 0xFFFF;
    float value = 0.0f;
    CInlineArray<std::uint16_t, 4> dependents; // variables whose programs read this one
};

// An area list of the engine (each area at most once).
class CLayoutAreaList : public CCheckedObject, public CInlineArray<CViewArea*, 4> {};

class CLayoutExprEngine : public CCheckedObject {
public:
    static constexpr std::uint16_t noVar = 0xFFFF; // ends the free list; the scratch variable
    static constexpr int pageSize = 512;
    static constexpr int maxPages = 128;
    static constexpr int stackSize = 256;
    static constexpr int recursionLimit = 200;

    enum ListKind : int { relayoutList, compactSizeList, redrawList, changedList, listKindCount };

    CLayoutExprEngine();
    CLayoutExprEngine(const CLayoutExprEngine&) = delete;
    CLayoutExprEngine& operator=(const CLayoutExprEngine&) = delete;
    ~CLayoutExprEngine();

    // A new plain variable 0 owned by the area. When 65,535 variables live
    // already, logs once and returns noVar: a scratch variable that reads 0
    // and ignores every change.
    std::uint16_t allocVar(CViewArea* owner, float*& valueAddress);
    // Frees the variable; every variable whose program read it becomes the
    // plain value 0 (unlinked from all its inputs) until its builder sets it again.
    void freeVar(int index);
    // Makes the variable plain and propagates the value (stored as a float).
    void setValue(int index, double value);
    // Gives the variable a copy of the program and evaluates it.
    void setExpression(int index, const CLayoutExpr& expr);
    // Drops the variable's program and its links, keeping its current value,
    // without propagation.
    void makePlain(int index);
    // Adds the variable to (or removes it from) the dependents of every variable its program reads.
    void linkDependencies(int index, bool remove);
    void evaluate(int index, int level);
    void propagate(int index, float value, int level);
    // Index of the pool constant within 1e-4 of value, appended when there is none.
    int constantIndex(double value);

    // The area's handler will measure its content in the next layout pass.
    void queueAreaUpdate(CViewArea* area) { appendArea(compactSizeList, area); }
    // Appends the area to the list unless it is there (the list is created on first use).
    void appendArea(ListKind kind, CViewArea* area);
    // The list as it stands (null while empty and never created).
    const CLayoutAreaList* list(ListKind kind) const { return mLists[kind]; }
    // Takes the whole list out of the engine (null when it holds nothing);
    // the caller works through it, skipping null entries, and releases it.
    CLayoutAreaList* takeList(ListKind kind);
    void releaseList(CLayoutAreaList* list);
    // Takes the area off the engine's lists and blanks it in the taken ones.
    void forgetArea(CViewArea* area);

    // Reading, for builders and tests.
    float value(int index) const { return record(index).value; }
    const CLayoutVar& record(int index) const;
    int recordCount() const { return mRecordCount; }
    int pageCount() const { return mPageCount; }
    int constantCount() const { return mConstants.count(); }
    float constant(int index) const { return mConstants[index]; }

private:
    struct CPage;

    CLayoutVar& recordAt(int index);
    bool isLive(int index) const { return index >= 0 && index < mRecordCount && index != noVar; }
    bool addPage();
    void dropProgram(CLayoutVar& var);
    // Runs the program; false when it does not leave exactly one value.
    bool run(const std::uint16_t* words, int length, float& result);

    CInlineArray<float, 7> mConstants;
    std::uint16_t mFreeHead = noVar;
    CLayoutAreaList* mLists[listKindCount] = {};
    CInlineArray<CLayoutAreaList*, 4> mTakenLists;
    float mStack[stackSize] = {};
    std::int32_t mRecordCount = 0;
    std::int32_t mPageCount = 0;
    CPage* mPages[maxPages] = {};
    CLayoutVar mScratch;
    bool mFullLogged = false;
};

} // namespace drl
