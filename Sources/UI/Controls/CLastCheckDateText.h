#pragma once
// The texts of the last-check date panel: the date of the user's last
// request for the version-check page, kept in the product settings store
// under "last-check-date" (a "dstr" value) as month, day and year, as in
// "Dec 5, 2026", and the panel's title made from its template by putting
// that date in place of every "%date%". User-interface thread only (the
// store takes its own lock).
#include "Core/CDualString.h"
#include "Core/CErrorList.h"

namespace drl {

class CLastCheckDateText {
public:
    static constexpr const char* storeKey = "last-check-date";
    static constexpr const char* placeholder = "%date%";

    // "Mon D, YYYY" (English month abbreviation, day without a leading zero);
    // "" for a month outside 1 to 12.
    static CDualString format(int year, int month, int day);
    // Today's local date in that form (the platform's date).
    static CDualString today();
    // "" for an empty date; else the template with every placeholder
    // replaced, scanning on after each inserted date (a date that holds the
    // placeholder is not replaced again).
    static CDualString fillTitle(const CDualString& titleTemplate, const CDualString& dateText);
    // The stored date as read, "" when none is stored; a value that does not
    // read as a string is logged and what was read of it is used.
    static CDualString readStored();
    // Stores the date (the store tells the key's bridges, naming sender).
    static CErrorList* store(const CDualString& dateText, const void* sender);
};

} // namespace drl
