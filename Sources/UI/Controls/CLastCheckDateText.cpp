/*
 * Formats dates as short month, day and year, fills them into title templates, and reads and
 * writes the stored date. readStored logs any error and yields empty text. The read and write go
 * through localData under storeKey. A month outside 1 to 12, or an empty date, gives empty text.
 * An empty date therefore gives an empty title rather than the bare template.
 */
#include "UI/Controls/CLastCheckDateText.h"

#include "Core/CApplicationData.h"
#include "Core/CInlineBuffer.h"
#include "Core/CMemoryReader.h"
#include "Platform/CClock.h"

namespace drl {

namespace {

constexpr const char* monthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The length of the placeholder searched for in the template.
constexpr int placeholderLength = 6;

} // namespace

CDualString CLastCheckDateText::format(int year, int month, int day)
{
    // A month out of range yields empty text, so fillTitle would then produce an empty title.
    if (month < 1 || month > 12)
        return CDualString();
    // Example: month 3 and day 7 give "Mar 7, " followed by the year.
    CDualString text(monthNames[month - 1]);
    text.append(" ");
    text.append(CDualString::fromInt(day, 1, 10));
    text.append(", ");
    text.append(CDualString::fromInt(year, 1, 10));
    return text;
}

CDualString CLastCheckDateText::today()
{
    const CLocalDate date = CClock::localDate();
    return format(date.year, date.month, date.day);
}

CDualString CLastCheckDateText::fillTitle(const CDualString& titleTemplate, const CDualString& dateText)
{
    // An empty date gives an empty title, not the template with the placeholder left in.
    if (dateText.isEmpty())
        return CDualString();
    CDualString title;
    int from = 0;
    // Each occurrence is replaced in turn. The search resumes after the replaced placeholder.
    for (int at = titleTemplate.find(placeholder, placeholderLength, 0); at >= 0;
         at = titleTemplate.find(placeholder, placeholderLength, from)) {
        title.append(titleTemplate.mid(from, at - from));
        title.append(dateText);
        from = at + placeholderLength;
    }
    // Text after the last placeholder, or the whole template when there is none, is appended.
    title.append(titleTemplate.mid(from, titleTemplate.length() - from));
    return title;
}

CDualString CLastCheckDateText::readStored()
{
    CByteBlock bytes;
    // A missing or unreadable value is logged and leaves bytes empty, so the result is empty text.
    logAndDeleteErrors(localData.readValue(CDualString(storeKey), bytes, CApplicationData::typeString, false));
    CDualString text;
    if (!bytes.isEmpty()) {
        // The stored bytes hold a serialized string, decoded through the memory reader.
        CMemoryReader reader(bytes.data(), static_cast<std::uint64_t>(bytes.size()));
        logAndDeleteErrors(reader.readString(text));
    }
    return text;
}

CErrorList* CLastCheckDateText::store(const CDualString& dateText, const void* sender)
{
    CErrorList* errors = localData.writeString(CDualString(storeKey), dateText, sender);
    return errors != nullptr ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

} // namespace drl
