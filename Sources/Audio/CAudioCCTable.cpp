/*
 * Builds a table from controller numbers to runtime parameters while the object's children are
 * initialised. It connects to the local data store, clears every entry under the table lock, reads
 * the stored "ccmap" bytes and resolves each stored path to a parameter. Release disconnects from
 * the store, and store notices are ignored, so the table changes only during initChilds.
 */
#include "Audio/CAudioCCTable.h"

#include "Core/CApplicationData.h"
#include "Core/CMemoryReader.h"
#include "Core/Log.h"

namespace drl {

namespace {

const char* const ccmapKey = "ccmap";

} // namespace

CAudioCCTable::CAudioCCTable() : CApplicationDataBridge<CObject>(this) {}

CErrorList* CAudioCCTable::initChilds()
{
    if (CErrorList* errors = CObject::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    const CDualString key(ccmapKey);
    connect(&localData, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&key)));
    // Held through the clear and the whole read, so a reader under the lock never sees a
    // half-filled table.
    CCriticalSectionLock held(tableLock);
    for (CAudioParam*& entry : entries)
        entry = nullptr;
    CByteBlock value;
    // A failed read is logged and leaves every entry null; initChilds still succeeds.
    if (CErrorList* errors = localData.readValue(key, value, CApplicationData::typeData, false)) {
        logAndDeleteErrors(addError(errors, DRL_HERE, fullName, emptyString));
        return nullptr;
    }
    if (value.size() == 0)
        return nullptr;
    CMemoryReader reader(value.data(), value.size());
    // Entries read before a damaged record stay set; the rest remain null.
    if (CErrorList* errors = readEntries(reader))
        logAndDeleteErrors(addError(errors, DRL_HERE, fullName, emptyString));
    return nullptr;
}

CErrorList* CAudioCCTable::readEntries(CInputStream& in)
{
    std::uint32_t count = 0;
    if (CErrorList* errors = in.readInt32(count))
        return errors;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(count); ++i) {
        std::uint32_t number = 0;
        CDualString path;
        if (CErrorList* errors = in.readInt32(number))
            return errors;
        if (CErrorList* errors = in.readString(path))
            return errors;
        const auto controller = static_cast<std::int32_t>(number);
        // The number indexes the table: one outside it is skipped, not stored.
        if (controller < 0 || controller >= controllerCount) {
            logMessage(fullName, "Controller number %d outside 0 to 127 skipped.", controller);
            continue;
        }
        // A path that finds no CAudioParam stores null; a repeated controller number keeps the
        // last path read.
        entries[controller] = dynamic_cast<CAudioParam*>(findObject(path));
    }
    return nullptr;
}

void CAudioCCTable::release()
{
    connect(nullptr, 0);
    CObject::release();
}

void CAudioCCTable::onNotify(const CBridgeMessage*) {}

} // namespace drl
