/*
 * Receives visualisation data from the audio interface client and hands it to subscribed
 * listeners. init creates a timer child whose ticks call onTimer, which ages each subscription and
 * asks the client for data. The client's reply reaches onVizData, which first releases held
 * records that are now due. It then reads the reply's groups of records per export slot, delivers
 * the due ones through dispatchRecord and parks later ones in pending, keyed by audio time.
 * release detaches from the client and withdraws every subscription.
 */
#include "UI/CVizExchange.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Streams.h"
#include "Other/CParamInterface.h"

namespace drl {

CVizExchange::~CVizExchange()
{
    pending.clear();
    listeners.clear();
    exportSlotNames.clear();
    interfaceClient.reset();
}

CErrorList* CVizExchange::located(CErrorList* errors)
{
    return addError(errors, DRL_HERE, fullName, emptyString);
}

CErrorList* CVizExchange::init()
{
    if (CErrorList* errors = CObject::init())
        return located(errors);
    interfaceClient.setup(this, emptyString, emptyString, this, CDualString("interface-client"));
    interfaceClient.isRequired = true;
    isVizActive = true;
    // A rate below 1 is raised to 1, so neither the timer rate nor staleTicks starts from zero or
    // a negative value.
    vizFps = std::max(1.0, getAttrDouble(CDualString("viz-fps")));
    if (std::isnan(vizFps))
        vizFps = 1.0;
    if (CAudioInterfaceClient* client = interfaceClient.get())
        client->setVizProcessor(this);
    // A quarter of the rate, rounded half away from zero.
    const double quarter = std::floor(vizFps / 4.0 + 0.5);
    // staleTicks is how many ticks an entry may go without a record before it is told stale.
    // viz-fps 30 gives floor(7.5 + 0.5) = 8, and viz-fps 1 gives floor(0.75) = 0. A quarter beyond
    // the int32 range is capped at its maximum.
    staleTicks = quarter < static_cast<double>(std::numeric_limits<std::int32_t>::max())
                     ? static_cast<std::int32_t>(quarter)
                     : std::numeric_limits<std::int32_t>::max();
    CAttrMap attrs;
    attrs.at("fps").setReal(vizFps);
    CObject* timer = nullptr;
    if (CErrorList* errors = createChild(timer, getAttrString(CDualString("timer-tag")), CDualString("timer"), true,
                                         nullptr, &attrs))
        return located(errors);
    // The timer's "tick" events reach onTimer through the "on-timer" handler that registerMembers
    // registers.
    listenObject(timer->fullName, CDualString("tick"), CDualString("on-timer"));
    if (CAudioInterfaceClient* client = interfaceClient.get())
        client->sendRequestExportSlotNames();
    return nullptr;
}

void CVizExchange::release()
{
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (client != nullptr) {
        client->setVizProcessor(nullptr);
        // Each subscription is withdrawn on the audio side by its listenerId; the entries
        // themselves remain until destruction.
        for (auto slot = listeners.begin(); !slot.isEnd(); slot.next())
            for (CListenerEntry* entry : slot.value())
                client->sendUnlistenViz(entry->listenerId);
    }
    CObject::release();
}

CErrorList* CVizExchange::onTimer(CAttrMap&)
{
    if (isVizActive) {
        for (auto slot = listeners.begin(); !slot.isEnd(); slot.next())
            for (CListenerEntry* entry : slot.value()) {
                // With staleTicks 8, a fresh entry counts up to 8 over eight ticks. The ninth tick
                // marks it stale and calls onVizStale once, and later ticks do nothing until
                // dispatchRecord resets age and isStale.
                if (entry->age != staleTicks) {
                    ++entry->age;
                } else if (!entry->isStale) {
                    entry->isStale = true;
                    entry->listener->onVizStale();
                }
            }
    }
    if (CAudioInterfaceClient* client = interfaceClient.get())
        client->sendRequestVizData();
    return nullptr;
}

void CVizExchange::onStartViz()
{
    isVizActive = true;
}

void CVizExchange::onStopViz()
{
    isVizActive = false;
}

void CVizExchange::onClearClient()
{
    // Dropping pending deletes the held records. Every entry, even one already stale, is told
    // stale again, and its age is kept.
    pending.clear();
    for (auto slot = listeners.begin(); !slot.isEnd(); slot.next())
        for (CListenerEntry* entry : slot.value()) {
            entry->isStale = true;
            entry->listener->onVizStale();
        }
}

CErrorList* CVizExchange::onVizData(CInputStream& message)
{
    double now = 0.0;
    if (CErrorList* errors = readDouble(message, now))
        return located(errors);
    // The reply starts with the audio side's current time. Records held from earlier replies go
    // out before the new ones, so delivery follows audio time.
    drainPending(now);
    // Groups follow one another until a count of 0 ends the reply; an error in any group stops
    // reading.
    for (bool ended = false; !ended;) {
        if (CErrorList* errors = readGroup(message, now, ended))
            return located(errors);
    }
    return nullptr;
}

void CVizExchange::drainPending(double now)
{
    // The map is ordered by time, so each round takes the earliest batch and the loop stops at the
    // first batch later than now; begin is fetched again after each erase.
    for (auto first = pending.begin(); !first.isEnd() && !(first.key() > now); first = pending.begin()) {
        COwningArray<CPendingItem, 4>& items = first.value().items;
        for (int i = 0; i < items.count(); ++i)
            dispatchRecord(items[i]->slotName, *items[i]->record);
        // Erasing the batch destroys its items and the records they own.
        pending.erase(first);
    }
}

CErrorList* CVizExchange::readGroup(CInputStream& message, double now, bool& ended)
{
    std::int32_t count = 0;
    if (CErrorList* errors = readInterfaceInt(message, count))
        return errors;
    // A group holds a count, then its slot name, then that many records; a count of 0 carries no
    // name.
    if (count == 0) {
        ended = true;
        return nullptr;
    }
    CDualString slotName;
    if (CErrorList* errors = message.readString(slotName))
        return errors;
    for (std::int32_t i = 0; i < count; ++i) {
        CAudioVizData* record = nullptr;
        if (CErrorList* errors = CAudioVizData::readRecord(message, record))
            return errors;
        if (record == nullptr)
            continue;
        // A time that is not a number counts as due, so that it can never
        // stand in the pending map ahead of the records behind it.
        if (!(record->time > now)) {
            dispatchRecord(slotName, *record);
            delete record;
        } else {
            keepPending(slotName, record);
        }
    }
    return nullptr;
}

void CVizExchange::keepPending(const CDualString& slotName, CAudioVizData* record)
{
    // Records with the same time share one batch and keep their arrival order, also across
    // replies.
    pending[record->time].items.append(new CPendingItem(slotName, record));
}

void CVizExchange::dispatchRecord(const CDualString& slotName, const CAudioVizData& record)
{
    CListenerSet* set = listeners.findValue(slotName);
    if (set == nullptr)
        return;
    for (CListenerEntry* entry : *set) {
        // For example, an entry with kind 3, selectorA -1 and selectorB 2 takes a record with id 3
        // and any subId whose selector is 2 or -1, and skips a record with id 4.
        if (entry->kind != record.id)
            continue;
        if (entry->selectorA != -1 && entry->selectorA != record.subId)
            continue;
        if (entry->selectorB != -1 && record.selector != -1 && entry->selectorB != record.selector)
            continue;
        entry->age = 0;
        entry->isStale = false;
        entry->listener->onVizRecord(slotName, record);
    }
}

CErrorList* CVizExchange::onExportSlotNames(CInputStream& message)
{
    std::int32_t count = 0;
    if (CErrorList* errors = readInterfaceInt(message, count))
        return located(errors);
    // The old table is cleared first, so a reply that fails part way leaves only the pairs read so
    // far; a repeated index keeps its last name.
    exportSlotNames.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t index = 0;
        if (CErrorList* errors = readInterfaceInt(message, index))
            return located(errors);
        CDualString name;
        if (CErrorList* errors = message.readString(name))
            return located(errors);
        exportSlotNames[index] = name;
    }
    return sendEvent(CDualString("export-slot-names-changed"), false);
}

double CVizExchange::getVizFps()
{
    return vizFps;
}

const CDualString* CVizExchange::exportSlotName(std::int32_t index) const
{
    return exportSlotNames.findValue(index);
}

CVizExchange::CListenerEntry* CVizExchange::addListenerEntry(const CDualString& slotName, CVizDataListener* listener,
                                                             std::int32_t listenerId, std::int32_t kind,
                                                             std::int32_t selectorA, std::int32_t selectorB)
{
    CListenerEntry* entry = listeners[slotName].push();
    entry->listener = listener;
    entry->listenerId = listenerId;
    entry->kind = kind;
    entry->selectorA = selectorA;
    entry->selectorB = selectorB;
    return entry;
}

void CVizExchange::registerMembers(CClassDescriptor* descriptor)
{
    CObject::registerMembers(descriptor);
    descriptor->setEventHandler("on-timer", &onTimerHandler);
}

} // namespace drl
