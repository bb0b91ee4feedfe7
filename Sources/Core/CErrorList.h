#pragma once
// Error lists: the value every fallible operation returns (null = success).
// The operation that detects a failure creates the list with a formatted
// message and a location line; every caller that cannot handle it appends its
// own location line and returns the same list, so the list reads like a stack
// trace, innermost first. The caller that ends the chain shows, logs or
// converts the list and deletes it.
//
// Message texts begin with an identifier ("@drlstr_Class_method_Error"), a
// blank and the English text with the placeholders %1 to %5; the identifier
// is dropped when the message is formatted.
#include "Core/CDualString.h"
#include "Core/CInlineArray.h"

// Source path and line of the call, for addError.
#define DRL_HERE __FILE__, __LINE__

namespace drl {

// Owning list of entries (strings from the small-block allocator, deleted last
// first with the list). The list object itself is made with the ordinary
// global new, on the runtime heap.
class CErrorList : public COwningArray<CDualString, 4> {
public:
    CErrorList() = default;

    // Entry i as text; i lies between 0 and count - 1.
    const CDualString& entry(int i) const { return **at(i); }
};

// Appends to list (a new list when null) the formatted message, when message
// is not empty, and always the location line "sourcePath( line ) // context"
// (" )" alone without context). a1 to a5 fill %1 to %5. Returns the list.
CErrorList* addError(CErrorList* list, const CDualString& sourcePath, int line, const CDualString& context,
                     const CDualString& message, const CDualString& a1 = emptyString,
                     const CDualString& a2 = emptyString, const CDualString& a3 = emptyString,
                     const CDualString& a4 = emptyString, const CDualString& a5 = emptyString);

// Puts the formatted message (as addError) before the list's entries (a new
// list when null) and the location line after them: the message that says in
// the user's words what failed, where the user sees only the first entry.
// Returns the list.
CErrorList* leadError(CErrorList* list, const CDualString& sourcePath, int line, const CDualString& context,
                      const CDualString& message, const CDualString& a1 = emptyString,
                      const CDualString& a2 = emptyString, const CDualString& a3 = emptyString,
                      const CDualString& a4 = emptyString, const CDualString& a5 = emptyString);

// The list's first entry (its innermost message), or empty text for a null list.
CDualString firstError(const CErrorList* list);

// The first entry as a reason that follows a colon in another message
// ("Your banks could not be changed: %1; ..."): without its final full stop,
// its first letter in lower case unless the next one is a capital too.
CDualString firstErrorAsReason(const CErrorList* list);

// out receives the first entry, or every entry when all is set, each followed
// by CR LF; the list is deleted. False (out empty) for a null list.
bool errorsToText(CErrorList* list, CDualString& out, bool all);

// Writes each entry to the log as one line; the list stays as it is.
void logErrors(const CErrorList* list);

// Writes the list to the log and deletes it: the end of a chain whose caller
// cannot report it (destructors, window procedures). Nothing for null.
void logAndDeleteErrors(CErrorList* list);

// Logs the list, shows it to the user in the modal error window (unless
// showErrors is off) and deletes it. A null list shows "<no details>".
void showErrorWindow(CErrorList* list);

} // namespace drl
