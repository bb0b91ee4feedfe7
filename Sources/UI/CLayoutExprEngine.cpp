/*
 * Runs the numbered float variables of a layout as a dependency network. Variables live in
 * 512-record pages chained into a free list, and each one is a plain value or a reverse Polish
 * program. Linking a program adds its variable to the dependents of every variable it reads. A
 * change to a value flows through propagate to evaluate and run for each dependent, recursively,
 * and queues the owner area on the changed list. The area lists are created on first use and can
 * be taken out and released by consumers, and forgetArea keeps them clear of destroyed areas.
 */
#include "UI/CLayoutExprEngine.h"

#include <cmath>

#include "Core/Log.h"

namespace drl {

namespace {

// Change threshold of the whole layout, compared in single precision.
constexpr float changeThreshold = 1e-4f;

// Two values count as equal when they are at most 1e-4 apart, so 1.00005 and 1.0 compare equal.
bool withinThreshold(float a, float b)
{
    return std::fabs(a - b) <= changeThreshold;
}

// Rounds half away from zero: 2.5 gives 3, -2.5 gives -floor(3.0) = -3, and -2.4 gives -floor(2.9)
// = -2.
float roundHalfAwayFloat(float v)
{
    return v >= 0.0f ? std::floor(v + 0.5f) : -std::floor(0.5f - v);
}

} // namespace

// --- CLayoutExpr ---------------------------------------------------------------

void CLayoutExpr::setCapacity(int n)
{
    mWords.setCapacity(n);
    // Shrinking below the word count cuts the count down, so the words that no longer fit drop out
    // of the expression.
    if (mCount > n)
        mCount = static_cast<std::uint16_t>(n);
}

void CLayoutExpr::reserve(int n)
{
    int c = capacity();
    if (n <= c)
        return;
    // For example, a capacity of 12 asked to hold 13 words grows to 25, and asked to hold 30 it
    // grows to 51.
    while (c < n)
        c = 2 * c + 1;
    mWords.setCapacity(c);
}

void CLayoutExpr::resize(int n)
{
    // Only zero clears the count here; for other sizes setCapacity cuts the count when n is
    // smaller.
    if (n == 0)
        mCount = 0;
    setCapacity(n);
}

void CLayoutExpr::push(std::uint16_t word)
{
    reserve(mCount + 1);
    mWords.data()[mCount++] = word;
}

void CLayoutExpr::append(const CLayoutExpr& other)
{
    reserve(mCount + other.mCount);
    for (int i = 0; i < other.mCount; ++i)
        mWords.data()[mCount++] = other.words()[i];
}

void CLayoutExpr::assign(const CLayoutExpr& other)
{
    // Self-assignment would resize the very buffer it is about to read from.
    if (this == &other)
        return;
    // The count is zero while the storage is replaced, so it never covers words beyond the new
    // capacity.
    mCount = 0;
    mWords.setCapacity(other.mCount);
    for (int i = 0; i < other.mCount; ++i)
        mWords.data()[i] = other.words()[i];
    mCount = other.mCount;
}

void CLayoutExpr::pushVar(int index)
{
    push(layoutWord::pushVar);
    push(static_cast<std::uint16_t>(index));
}

void CLayoutExpr::pushConst(CLayoutExprEngine& engine, double value)
{
    push(layoutWord::pushConst);
    // The operand is the index in the engine's shared constant pool, and values within 1e-4 of a
    // pooled one share its index.
    push(static_cast<std::uint16_t>(engine.constantIndex(value)));
}

// --- CLayoutExprEngine -------------------------------------------------------------

struct CLayoutExprEngine::CPage : CCheckedObject {
    CLayoutVar records[pageSize];
};

CLayoutExprEngine::CLayoutExprEngine() = default;

CLayoutExprEngine::~CLayoutExprEngine()
{
    for (int i = mPageCount - 1; i >= 0; --i)
        delete mPages[i];
    for (CLayoutAreaList*& list : mLists) {
        delete list;
        list = nullptr;
    }
}

CLayoutVar& CLayoutExprEngine::recordAt(int index)
{
    if (!isLive(index))
        return mScratch;
    // Each page holds 512 records, so index 1030 is slot 6 of page 2; indexes that are not live
    // read and write the scratch record instead.
    return mPages[index / pageSize]->records[index % pageSize];
}

const CLayoutVar& CLayoutExprEngine::record(int index) const
{
    if (!isLive(index))
        return mScratch;
    return mPages[index / pageSize]->records[index % pageSize];
}

// Called only when the free list is empty, so the new page's first slot can become the head
// without losing any free record.
bool CLayoutExprEngine::addPage()
{
    if (mPageCount == maxPages)
        return false;
    CPage* page = new CPage();
    const int base = mPageCount * pageSize;
    for (int slot = 0; slot < pageSize; ++slot) {
        const int next = base + slot + 1;
        // In the last page, index 65535 equals noVar and is never chained, so at most 65,535
        // records can be handed out.
        page->records[slot].nextFree = (slot == pageSize - 1 || next >= noVar) ? noVar : static_cast<std::uint16_t>(next);
    }
    mPages[mPageCount++] = page;
    mRecordCount = mPageCount * pageSize;
    mFreeHead = static_cast<std::uint16_t>(base);
    return true;
}

std::uint16_t CLayoutExprEngine::allocVar(CViewArea* owner, float*& valueAddress)
{
    // When the pool is full, the caller gets the scratch value's address, so its writes land
    // somewhere harmless.
    if (mFreeHead == noVar && !addPage()) {
        if (!mFullLogged)
            logLine("Too many layout variables");
        mFullLogged = true;
        valueAddress = &mScratch.value;
        return noVar;
    }
    const std::uint16_t index = mFreeHead;
    CLayoutVar& var = recordAt(index);
    mFreeHead = var.nextFree;
    var.nextFree = noVar;
    // A fresh record starts with the 12-word inline program storage and no dependents.
    var.program.setCapacity(12);
    var.length = 0;
    var.owner = owner;
    var.value = 0.0f;
    var.dependents.clear();
    valueAddress = &var.value;
    return index;
}

void CLayoutExprEngine::dropProgram(CLayoutVar& var)
{
    var.length = 0;
    var.program.setCapacity(0);
}

void CLayoutExprEngine::freeVar(int index)
{
    if (!isLive(index))
        return;
    CLayoutVar& var = recordAt(index);
    // Each dependent is unlinked from all of its inputs before its program is
    // dropped, so that a later change of one of them cannot reach a record
    // that now holds another value or belongs to another owner.
    const CInlineArray<std::uint16_t, 4> dependents(var.dependents);
    for (const std::uint16_t d : dependents) {
        // A variable that reads itself is unlinked further down, together with its other inputs.
        if (!isLive(d) || d == index)
            continue;
        linkDependencies(d, true);
        CLayoutVar& dependent = recordAt(d);
        dropProgram(dependent);
        dependent.value = 0.0f;
    }
    linkDependencies(index, true);
    dropProgram(var);
    // The list is destroyed and rebuilt empty rather than cleared, so the record goes back to the
    // free list with fresh inline storage.
    var.dependents.~CInlineArray();
    ::new (static_cast<void*>(&var.dependents)) CInlineArray<std::uint16_t, 4>();
    var.value = 0.0f;
    var.owner = nullptr;
    var.nextFree = mFreeHead;
    // Freed records are reused last in, first out.
    mFreeHead = static_cast<std::uint16_t>(index);
}

void CLayoutExprEngine::setValue(int index, double value)
{
    if (!isLive(index))
        return;
    makePlain(index);
    // Starts at level 0; if the new value is within 1e-4 of the stored one, nothing is propagated.
    propagate(index, static_cast<float>(value), 0);
}

void CLayoutExprEngine::makePlain(int index)
{
    if (!isLive(index))
        return;
    linkDependencies(index, true);
    dropProgram(recordAt(index));
}

void CLayoutExprEngine::setExpression(int index, const CLayoutExpr& expr)
{
    if (!isLive(index))
        return;
    // Unlinking has to read the old program, so it runs before the copy overwrites it.
    linkDependencies(index, true);
    CLayoutVar& var = recordAt(index);
    var.length = 0;
    var.program.setCapacity(expr.count());
    for (int i = 0; i < expr.count(); ++i)
        var.program.data()[i] = expr.words()[i];
    var.length = static_cast<std::uint16_t>(expr.count());
    linkDependencies(index, false);
    evaluate(index, 0);
}

void CLayoutExprEngine::linkDependencies(int index, bool remove)
{
    if (!isLive(index))
        return;
    const CLayoutVar& var = recordAt(index);
    const std::uint16_t self = static_cast<std::uint16_t>(index);
    // Operand words are skipped so that a constant index that happens to equal a word code is
    // never read as a word.
    for (int i = 0; i < var.length; ++i) {
        const std::uint16_t word = var.program.data()[i];
        if (word == layoutWord::pushConst) {
            ++i;
        } else if (word == layoutWord::pushVar && i + 1 < var.length) {
            const int target = var.program.data()[++i];
            if (!isLive(target))
                continue;
            CInlineArray<std::uint16_t, 4>& dependents = recordAt(target).dependents;
            const int at = dependents.indexOf(self);
            // A program that reads the same variable twice is listed once, and one removal takes
            // that entry out.
            if (!remove && at < 0)
                dependents.append(self);
            else if (remove && at >= 0)
                dependents.removeAt(at);
        }
    }
}

bool CLayoutExprEngine::run(const std::uint16_t* words, int length, float& result)
{
    float* s = mStack;
    int n = 0; // values on the stack
    for (int i = 0; i < length; ++i) {
        const std::uint16_t word = words[i];
        // Operands each word pops; a program that pops an empty stack or
        // pushes past the stack's end changes nothing.
        static constexpr int pops[14] = {0, 2, 3, 1, 1, 2, 1, 2, 3, 2, 2, 2, 1, 0};
        // Unknown words are skipped. The operand check below lets each case index s[n - 1] to s[n
        // - 3] without further tests.
        if (word > layoutWord::pushVar)
            continue;
        if (n < pops[word])
            return false;
        switch (word) {
        case layoutWord::pushConst:
        case layoutWord::pushVar: {
            if (i + 1 >= length || n == stackSize)
                return false;
            const int operand = words[++i];
            if (word == layoutWord::pushConst)
                s[n++] = operand < mConstants.count() ? mConstants[operand] : 0.0f;
            else
                s[n++] = record(operand).value;
            break;
        }
        case layoutWord::divide:
            s[n - 2] = s[n - 2] / s[n - 1];
            --n;
            break;
        case layoutWord::safeDivide:
            // The stack holds numerator, divisor and fallback: 10, 0, 5 gives 5, and 10, 4, 5
            // gives 2.5.
            s[n - 3] = std::fabs(s[n - 2]) <= changeThreshold ? s[n - 1] : s[n - 3] / s[n - 2];
            n -= 2;
            break;
        case layoutWord::half:
            s[n - 1] *= 0.5f;
            break;
        case layoutWord::floor:
            s[n - 1] = std::floor(s[n - 1]);
            break;
        case layoutWord::max:
            s[n - 2] = s[n - 2] > s[n - 1] ? s[n - 2] : s[n - 1];
            --n;
            break;
        case layoutWord::maxN: {
            const float rounded = roundHalfAwayFloat(s[n - 1]);
            // A count above the stack size becomes stackSize + 1, which the depth check below
            // always rejects.
            const int count = rounded > 0.0f ? (rounded > stackSize ? stackSize + 1 : static_cast<int>(rounded)) : 0;
            if (count == 0) {
                s[n - 1] = 0.0f;
                break;
            }
            // With the stack 3, 9, 4 and a count of 2 on top, the largest of 9 and 4 replaces them
            // and the count, which leaves 3, 9.
            if (n - 1 < count)
                return false;
            float largest = -1e20f;
            for (int k = n - 1 - count; k < n - 1; ++k)
                largest = s[k] > largest ? s[k] : largest;
            n -= count;
            s[n - 1] = largest;
            break;
        }
        case layoutWord::min:
            s[n - 2] = s[n - 2] < s[n - 1] ? s[n - 2] : s[n - 1];
            --n;
            break;
        case layoutWord::clamp: {
            // With value, low and high, low is first raised to the value: 15, 0, 10 gives min(10,
            // 15) = 10.
            const float low = s[n - 2] > s[n - 3] ? s[n - 2] : s[n - 3];
            s[n - 3] = s[n - 1] < low ? s[n - 1] : low;
            n -= 2;
            break;
        }
        case layoutWord::subtract:
            s[n - 2] = s[n - 2] - s[n - 1];
            --n;
            break;
        case layoutWord::multiply:
            s[n - 2] = s[n - 2] * s[n - 1];
            --n;
            break;
        case layoutWord::add:
            s[n - 2] = s[n - 2] + s[n - 1];
            --n;
            break;
        case layoutWord::round:
            s[n - 1] = roundHalfAwayFloat(s[n - 1]);
            break;
        default:
            break;
        }
    }
    if (n != 1)
        return false;
    result = s[0];
    return true;
}

void CLayoutExprEngine::evaluate(int index, int level)
{
    if (!isLive(index))
        return;
    const CLayoutVar& var = recordAt(index);
    float result = 0.0f;
    // A plain variable evaluates to 0; a program that fails leaves the value as it was.
    if (var.length == 0 || run(var.program.data(), var.length, result))
        propagate(index, result, level + 1);
}

void CLayoutExprEngine::propagate(int index, float value, int level)
{
    if (!isLive(index))
        return;
    CLayoutVar& var = recordAt(index);
    // This early return also ends cycles once the values stop changing; cycles whose values keep
    // changing stop at the recursion limit.
    if (withinThreshold(var.value, value))
        return;
    if (level > recursionLimit) {
        logMessage(emptyString, "Too many recursions (level %i)", level);
        return;
    }
    var.value = value;
    // Evaluation can relink: the count is read again after every step.
    for (int i = 0; i < var.dependents.count(); ++i)
        evaluate(var.dependents[i], level);
    if (var.owner != nullptr)
        appendArea(changedList, var.owner);
}

int CLayoutExprEngine::constantIndex(double value)
{
    const float c = static_cast<float>(value);
    // The first pooled value within 1e-4 wins, so 0.5 followed by 0.50005 reuses index 0; the pool
    // never shrinks.
    for (int i = 0; i < mConstants.count(); ++i)
        if (withinThreshold(mConstants[i], c))
            return i;
    mConstants.append(c);
    return mConstants.count() - 1;
}

// --- Area lists -------------------------------------------------------------------

void CLayoutExprEngine::appendArea(ListKind kind, CViewArea* area)
{
    if (area == nullptr)
        return;
    CLayoutAreaList*& list = mLists[kind];
    // Lists are created on first use, and duplicates are skipped, so each area appears at most
    // once.
    if (list == nullptr)
        list = new CLayoutAreaList();
    if (list->indexOf(area) < 0)
        list->append(area);
}

CLayoutAreaList* CLayoutExprEngine::takeList(ListKind kind)
{
    CLayoutAreaList* list = mLists[kind];
    mLists[kind] = nullptr;
    // An empty list is deleted and reported as null, so consumers only test for null.
    if (list != nullptr && list->isEmpty()) {
        delete list;
        return nullptr;
    }
    // Taken lists are tracked so that forgetArea can blank out a destroyed area while a consumer
    // is still working through the list.
    if (list != nullptr)
        mTakenLists.append(list);
    return list;
}

void CLayoutExprEngine::releaseList(CLayoutAreaList* list)
{
    if (list == nullptr)
        return;
    const int at = mTakenLists.indexOf(list);
    if (at >= 0)
        mTakenLists.removeAt(at);
    // The list is deleted even when it was not found among the taken lists.
    delete list;
}

void CLayoutExprEngine::forgetArea(CViewArea* area)
{
    for (CLayoutAreaList* list : mLists) {
        const int at = list != nullptr ? list->indexOf(area) : -1;
        if (at >= 0)
            list->removeAt(at);
    }
    // Taken lists are blanked rather than shortened, so a consumer's position in the list stays
    // valid.
    for (CLayoutAreaList* list : mTakenLists)
        for (CViewArea*& entry : *list)
            if (entry == area)
                entry = nullptr;
}

} // namespace drl
