/*
 * Builds, reorders, reads and disposes of error lists. addError formats a message with its five
 * arguments and appends a location line; leadError builds a new list and moves the caller's
 * entries between its own message and location line. firstError, firstErrorAsReason and logErrors
 * only read a list, while errorsToText, logAndDeleteErrors and showErrorWindow take it over and
 * delete it, so a list must not be used after passing it to one of those.
 */
#include "Core/CErrorList.h"

#include <initializer_list>

#include "Core/CDualStringList.h"
#include "Core/Log.h"
#include "Platform/CErrorPresenter.h"

namespace drl {

namespace {

// The user-visible text of a message: without its leading "@identifier ".
CDualString messageText(const CDualString& message)
{
    // An empty message passes through unchanged, since unit 0 is then the terminating zero; "@id
    // Disk full" gives "Disk full", and a message with no blank is kept whole.
    if (message.unitAt(0) != '@')
        return message;
    const int blank = message.findChar(' ', 0);
    return blank < 0 ? message : message.mid(blank + 1, -1);
}

CDualString locationLine(const CDualString& sourcePath, int line, const CDualString& context)
{
    CDualString location(sourcePath);
    location.append("( ");
    location.append(CDualString::fromInt(line, 0, 10));
    if (context.isEmpty()) {
        location.append(" )");
    } else {
        location.append(" ) // ");
        location.append(context);
    }
    return location;
}

void appendEntry(CErrorList* list, const CDualString& text)
{
    list->append(new CDualString(text));
}

} // namespace

CErrorList* addError(CErrorList* list, const CDualString& sourcePath, int line, const CDualString& context,
                     const CDualString& message, const CDualString& a1, const CDualString& a2,
                     const CDualString& a3, const CDualString& a4, const CDualString& a5)
{
    if (!list)
        list = new CErrorList();
    if (!message.isEmpty()) {
        CDualStringList args;
        // All five arguments are copied, even empty ones, so each of %1 to %5 always has an entry
        // to take.
        for (const CDualString* arg : {&a1, &a2, &a3, &a4, &a5})
            args.addCopy(*arg);
        appendEntry(list, messageText(message).format(args));
    }
    appendEntry(list, locationLine(sourcePath, line, context));
    return list;
}

CErrorList* leadError(CErrorList* list, const CDualString& sourcePath, int line, const CDualString& context,
                      const CDualString& message, const CDualString& a1, const CDualString& a2,
                      const CDualString& a3, const CDualString& a4, const CDualString& a5)
{
    // led ends with the new location line and holds it in every case, because addError always
    // appends one; it is taken off here so it can go after the moved entries.
    CErrorList* led = addError(nullptr, sourcePath, line, context, message, a1, a2, a3, a4, a5);
    CDualString* location = led->takeAt(led->count() - 1);
    if (list != nullptr) {
        // Taking entry 0 each time keeps the old entries in their order, innermost first, after
        // the new message.
        while (!list->isEmpty())
            led->append(list->takeAt(0));
        delete list;
    }
    led->append(location);
    return led;
}

CDualString firstError(const CErrorList* list)
{
    return list != nullptr && list->count() > 0 ? list->entry(0) : emptyString;
}

CDualString firstErrorAsReason(const CErrorList* list)
{
    CDualString text = firstError(list).trim();
    int length = text.length();
    // "Disk full." becomes "disk full", "CPU busy." becomes "CPU busy" because its second letter
    // is a capital too, and "A." becomes "a".
    if (length > 0 && text.unitAt(length - 1) == '.')
        text = text.mid(0, --length);
    const auto isCapital = [](unsigned unit) { return unit >= 'A' && unit <= 'Z'; };
    if (length > 0 && isCapital(text.unitAt(0)) && !(length > 1 && isCapital(text.unitAt(1)))) {
        // Only ASCII capitals A to Z are lowered; any other first unit is left as it is.
        const unsigned lower = text.unitAt(0) - 'A' + 'a';
        if (text.isWide())
            text.wideData()[0] = static_cast<char16_t>(lower);
        else
            text.narrowData()[0] = static_cast<char>(lower);
    }
    return text;
}

bool errorsToText(CErrorList* list, CDualString& out, bool all)
{
    out.assign(emptyString);
    if (!list)
        return false;
    // With all unset, at most the first entry is written.
    const int count = all ? list->count() : (list->count() > 0 ? 1 : 0);
    for (int i = 0; i < count; ++i) {
        out.append(list->entry(i));
        out.append("\r\n");
    }
    // An empty list is deleted too and still returns true, with out empty.
    delete list;
    return true;
}

void logErrors(const CErrorList* list)
{
    // Nothing is logged while no log file path is set.
    if (!list || logFilePath.isEmpty())
        return;
    char line[logLineLimit + 1];
    for (int i = 0; i < list->count(); ++i) {
        const CDualString& entry = list->entry(i);
        int length = 0;
        // Each entry is cut to logLineLimit units, and each unit is cast to char, so a wide unit
        // keeps only its low byte.
        for (; length < entry.length() && length < logLineLimit; ++length)
            line[length] = static_cast<char>(entry.unitAt(length));
        line[length] = 0;
        logLine(CDualString(line));
    }
}

void logAndDeleteErrors(CErrorList* list)
{
    logErrors(list);
    delete list;
}

void showErrorWindow(CErrorList* list)
{
    CDualString text;
    if (list) {
        logErrors(list);
        if (showErrors) {
            for (int i = 0; i < list->count(); ++i) {
                text.append(list->entry(i));
                text.append("\r\n");
            }
        }
        delete list;
    } else if (showErrors) {
        text.assign("<no details>");
    }
    // With showErrors off, the list has still been logged and deleted, but nothing is shown.
    if (!showErrors)
        return;
    // The presenter takes 16-bit units, so a narrow text is widened first.
    if (!text.isWide())
        text.widen();
    CErrorPresenter::show(text.wideData(), static_cast<std::size_t>(text.length()));
}

} // namespace drl
