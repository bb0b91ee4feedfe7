#pragma once
// The product's strings and error lists as standard strings, for comparisons
// and failure messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CDualString.h"
#include "Core/CErrorList.h"

namespace drl::test {

using Strings = std::vector<std::string>;

// A string's units as 8-bit text (the low byte of each unit).
inline std::string str(const CDualString& text)
{
    std::string out;
    for (int i = 0; i < text.length(); ++i)
        out.push_back(static_cast<char>(text.unitAt(i)));
    return out;
}

// A string's units, for comparisons of either width.
inline std::u16string unitsOf(const CDualString& text)
{
    std::u16string out;
    for (int i = 0; i < text.length(); ++i)
        out.push_back(static_cast<char16_t>(text.unitAt(i)));
    return out;
}

// The entries of an error list, which is deleted; none for null.
inline Strings entries(CErrorList* list)
{
    Strings out;
    if (list == nullptr)
        return out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(str(list->entry(i)));
    delete list;
    return out;
}

// The first entry of an error list (its message), which is deleted;
// otherwise the text given.
inline std::string firstEntryOr(CErrorList* list, const char* otherwise)
{
    const Strings all = entries(list);
    return all.empty() ? std::string(otherwise) : all.front();
}

// The message of an error list, which is deleted; "" for none, so that
// success compares equal to the empty text.
inline std::string firstMessage(CErrorList* list)
{
    return firstEntryOr(list, "");
}

// As firstMessage, but "<no error>" for none: reads well in failure messages.
inline std::string message(CErrorList* list)
{
    return firstEntryOr(list, "<no error>");
}

// For EXPECT_PRED_FORMAT2(endsWith, text, tail): whether text ends in tail.
// A text shorter than the tail fails like any other, showing both.
inline ::testing::AssertionResult endsWith(const char* textExpression, const char*, const std::string& text,
                                           const std::string& tail)
{
    if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << textExpression << " does not end in \"" << tail << "\"; it is \""
                                         << text << "\"";
}

// A location line "file( line ) // context" without the line number.
inline std::string withoutLine(const std::string& location)
{
    const std::size_t open = location.find("( ");
    const std::size_t close = location.find(" )");
    if (open == std::string::npos || close == std::string::npos)
        return location;
    return location.substr(0, open) + location.substr(close + 2);
}

inline Strings withoutLines(Strings lines)
{
    for (std::string& line : lines)
        line = withoutLine(line);
    return lines;
}

} // namespace drl::test
