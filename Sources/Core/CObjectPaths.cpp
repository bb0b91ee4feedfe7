// Object paths: resolution of dotted paths with "^", "/", "." and
// "shared::", selection among same-named children, full names of paths and
// ancestry tests on full names.
#include "Core/CObject.h"

namespace drl {

namespace {

constexpr char sharedPrefix[] = "shared::";
constexpr int sharedPrefixLength = 8;

bool startsWithShared(const CDualString& path)
{
    if (path.length() < sharedPrefixLength)
        return false;
    for (int i = 0; i < sharedPrefixLength; ++i) {
        if (path.unitAt(i) != static_cast<unsigned char>(sharedPrefix[i]))
            return false;
    }
    return true;
}

// Where the scan of a path starts: the object and the first unit to scan.
// A null object means the path designates nothing.
struct CPathStart {
    const CObject* object;
    int position;
};

CPathStart pathStart(const CObject* receiver, const CDualString& path)
{
    const unsigned first = path.unitAt(0);
    if (first == '.' || first == '^')
        return {receiver, 0};
    if (startsWithShared(path))
        return {sharedRootObject, sharedPrefixLength};
    return {receiver->root, 0};
}

CDualString pathSlice(const CDualString& text, int start, int end)
{
    return end > start ? text.mid(start, end - start) : CDualString();
}

// The full name of an object followed by "." and a text.
CDualString joinName(const CObject* object, const CDualString& rest)
{
    CDualString result(object->fullName);
    result.append(".");
    result.append(rest);
    return result;
}

// What a path designates: the object found, or, when a child segment is
// missing, the object in which it was looked for and where the missing rest
// of the path begins. Neither is set when the path designates nothing.
struct CPathWalk {
    const CObject* found = nullptr;
    const CObject* missingIn = nullptr;
    int missingFrom = 0;
};

CPathWalk walkPath(const CObject* receiver, const CDualString& path)
{
    CPathWalk walk;
    if (path.isEmpty())
        return walk;
    const CPathStart start = pathStart(receiver, path);
    const CObject* current = start.object;
    if (current == nullptr)
        return walk;
    const int length = path.length();
    int segment = start.position;
    for (int i = start.position; i < length; ++i) {
        const unsigned unit = path.unitAt(i);
        if (unit == '/') {
            current = receiver->root;
        } else if (unit == '^') {
            current = current->parent;
            if (current == nullptr)
                return walk;
            if (i == length - 1) {
                walk.found = current;
                return walk;
            }
        } else if (unit == '.') {
            if (i > segment) {
                const CObject* child = current->findChild(pathSlice(path, segment, i));
                if (child == nullptr) {
                    walk.missingIn = current;
                    walk.missingFrom = segment;
                    return walk;
                }
                current = child;
            } else if (i == length - 1) {
                walk.found = current;
                return walk;
            }
        } else {
            continue;
        }
        segment = i + 1;
    }
    if (segment >= length)
        return walk;
    walk.found = current->findChild(pathSlice(path, segment, length));
    if (walk.found == nullptr) {
        walk.missingIn = current;
        walk.missingFrom = segment;
    }
    return walk;
}

} // namespace

CObject* CObject::findObject(const CDualString& path) const
{
    return const_cast<CObject*>(walkPath(this, path).found);
}

CObject* CObject::findChild(const CDualString& selector) const
{
    enum class Mode { first, last, forward, backward, exact };
    Mode mode = Mode::first;
    std::int32_t number = 0;
    CDualString base(selector);
    const int hash = selector.findChar('#', 0);
    if (hash >= 0) {
        base = pathSlice(selector, 0, hash);
        const CDualString rest = pathSlice(selector, hash + 1, selector.length());
        const unsigned lead = rest.isEmpty() ? 0u : rest.unitAt(0);
        if (rest.isEmpty()) {
            mode = Mode::last;
        } else if (lead == '+' || lead == '-') {
            mode = lead == '+' ? Mode::forward : Mode::backward;
            number = pathSlice(rest, 1, rest.length()).toInt(0, nullptr);
        } else {
            mode = Mode::exact;
            number = rest.toInt(0, nullptr);
        }
    }
    auto named = nameIndex.find(base);
    if (named.isEnd() || named.value().isEmpty())
        return nullptr;
    const CTreeMap<std::int32_t, CObject*>& byIndex = named.value();
    if (mode == Mode::exact) {
        CObject* const* child = byIndex.findValue(number);
        return child != nullptr ? *child : nullptr;
    }
    // Stepping backward by n from the highest index is stepping forward by
    // count - 1 - n from the lowest.
    int steps = 0;
    if (mode == Mode::last)
        steps = byIndex.count() - 1;
    else if (mode == Mode::forward)
        steps = number > 0 ? number : 0;
    else if (mode == Mode::backward)
        steps = byIndex.count() - 1 - (number > 0 ? number : 0);
    if (steps < 0 || steps >= byIndex.count())
        return nullptr;
    auto it = byIndex.begin();
    for (int i = 0; i < steps; ++i)
        it.next();
    return it.value();
}

CDualString& CObject::resolveName(CDualString& out, const CDualString& path) const
{
    const CPathWalk walk = walkPath(this, path);
    if (walk.found != nullptr)
        return out = walk.found->fullName;
    if (walk.missingIn != nullptr)
        return out = joinName(walk.missingIn, path.mid(walk.missingFrom, -1));
    return out = CDualString();
}

bool CObject::isDescendantOf(const CDualString& ancestorFullName) const
{
    const int length = ancestorFullName.length();
    if (length == 0)
        return true;
    if (fullName.length() <= length || fullName.unitAt(length) != '.')
        return false;
    for (int i = 0; i < length; ++i) {
        if (fullName.unitAt(i) != ancestorFullName.unitAt(i))
            return false;
    }
    return true;
}

bool CObject::isSelfOrDescendantOf(const CDualString& ancestorFullName) const
{
    if (ancestorFullName.isEmpty() || CDualString::compare(ancestorFullName, fullName) == 0)
        return true;
    return isDescendantOf(ancestorFullName);
}

} // namespace drl
