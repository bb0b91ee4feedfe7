// The process-wide visualisation export table: claims, listener requests,
// published names, their wire form and the pruning of old records.
#include "Audio/CAudioVizSlotManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "Core/CMemoryWriteBuffer.h"
#include "Support/TestStrings.h"
#include "Support/TestSupport.h"

namespace drl {
namespace {

using namespace test;

using Bytes = std::vector<std::uint8_t>;

class VizExportTable : public BlockCountTest {
protected:
    void SetUp() override
    {
        BlockCountTest::SetUp();
        // Every test gets a new table. TearDown deletes it before the base fixture's own teardown
        // runs.
        table = new CAudioVizExportTable();
    }
    void TearDown() override
    {
        delete table;
        BlockCountTest::TearDown();
    }

    std::int32_t pending(int slot, const char* name)
    {
        // Returns the signed net count of add and remove requests for the name. A missing map or a
        // missing entry both read as 0, nothing pending.
        const CAudioVizExportTable::CCountMap* map = table->slots[slot].pendingListeners;
        const std::int32_t* delta = map != nullptr ? map->findValue(name) : nullptr;
        return delta != nullptr ? *delta : 0;
    }

    void addEntry(int slot, const char* name, double time)
    {
        CAudioVizExportTable::CSlot& s = table->slots[slot];
        // The record map is created on first use, and operator[] creates an empty list for a new
        // name.
        if (s.records == nullptr)
            s.records = createOwnedObject<CAudioVizExportTable::CRecordMap>();
        CAudioVizExportTable::CRecordList& list = (*s.records)[name];
        auto* entry = createOwnedObject<CAudioVizExportTable::CRecordEntry>();
        entry->time = time;
        entry->record = new CAudioVizDataMeter();
        // Appends at the tail of the doubly linked list. When the list is empty, head is set
        // instead of tail->next, so the first entry becomes both head and tail.
        entry->prev = list.tail;
        (list.tail != nullptr ? list.tail->next : list.head) = entry;
        list.tail = entry;
    }

    std::vector<double> times(int slot, const char* name)
    {
        std::vector<double> out;
        // Walks from head to tail, so times come out in insertion order. The slot's record map
        // must already exist.
        const CAudioVizExportTable::CRecordList* list = table->slots[slot].records->findValue(name);
        for (const auto* e = list != nullptr ? list->head : nullptr; e != nullptr; e = e->next)
            out.push_back(e->time);
        return out;
    }

    CAudioVizExportTable* table = nullptr;
};

TEST_F(VizExportTable, AClaimedSlotIsNeverTakenOver)
{
    EXPECT_EQ(table->claimSlot(5, 1), &table->slots[5]);
    // Once a slot is claimed, a further claim fails whether it comes from the same owner or
    // another one.
    EXPECT_EQ(table->claimSlot(5, 1), nullptr);
    EXPECT_EQ(table->claimSlot(5, 2), nullptr);
    EXPECT_EQ(table->slots[5].owner, 1);
    addEntry(5, "m", 1.0);
    // reset returns the slot to its free state and drops the record map, including the entry just
    // added.
    table->slots[5].reset();
    EXPECT_EQ(table->slots[5].isFree, 1);
    EXPECT_EQ(table->slots[5].owner, -1);
    EXPECT_EQ(table->slots[5].records, nullptr);
}

TEST_F(VizExportTable, OppositeListenerRequestsCancelOut)
{
    table->addListener(2, "m");
    table->removeListener(2, "m");
    // An add followed by a remove removes the entry rather than keeping a zero. A lone remove
    // leaves -1, and a following add takes the entry out again.
    EXPECT_TRUE(table->slots[2].pendingListeners->isEmpty());
    table->removeListener(2, "m");
    EXPECT_EQ(pending(2, "m"), -1);
    table->addListener(2, "m");
    EXPECT_FALSE(table->slots[2].pendingListeners->contains("m"));
    table->addListener(2, "m");
    table->addListener(2, "m");
    EXPECT_EQ(pending(2, "m"), 2);
}

TEST_F(VizExportTable, PublishedNamesBelongToTheirInstance)
{
    EXPECT_TRUE(table->setSlotName(1, "a", 7));
    // An unchanged name returns false and leaves namesRevision alone, but the owner is still
    // updated to 8.
    EXPECT_FALSE(table->setSlotName(1, "a", 8)) << "same name";
    EXPECT_EQ(table->nameOwners[1], 8) << "the owner is set all the same";
    EXPECT_EQ(table->namesRevision, 1);

    CTreeMap<std::int32_t, CDualString> names;
    names[3] = "three";
    names[4] = "four";
    EXPECT_TRUE(table->publishSlotNames(names, 2));
    EXPECT_EQ(table->namesRevision, 2) << "one step for any number of changes";
    EXPECT_FALSE(table->publishSlotNames(names, 2));
    EXPECT_EQ(table->namesRevision, 2);

    CTreeMap<std::int32_t, CDualString> none;
    // Publishing an empty map clears the names owned by instance 2 (slots 3 and 4) and resets
    // their owners to -1. Slot 1, owned by 8, keeps its name.
    EXPECT_TRUE(table->publishSlotNames(none, 2));
    EXPECT_TRUE(table->slotNames[3].isEmpty());
    EXPECT_EQ(table->nameOwners[4], -1);
    EXPECT_EQ(str(table->slotNames[1]), "a") << "another instance's name stays";
    EXPECT_FALSE(table->publishSlotNames(none, 2));
}

TEST_F(VizExportTable, SlotNamesAreWrittenInSlotOrder)
{
    CMemoryWriteBuffer fresh(2048);
    ASSERT_EQ(table->writeSlotNames(fresh), nullptr);
    CByteBlock block;
    ASSERT_EQ(fresh.takeData(block, false), nullptr);
    // With no names, only the 32-bit count 0 is written.
    EXPECT_EQ(Bytes(block.data(), block.data() + block.size()), (Bytes{0, 0, 0, 0}));

    table->setSlotName(9, "n", 1);
    table->setSlotName(2, "ab", 1);
    CMemoryWriteBuffer named(2048);
    ASSERT_EQ(table->writeSlotNames(named), nullptr);
    ASSERT_EQ(named.takeData(block, false), nullptr);
    // Layout: count 2, then for each name its slot index, its byte length and its bytes. Slot 2
    // comes before slot 9 although slot 9 was named first: 2 | 2, 2, "ab" | 9, 1, "n".
    EXPECT_EQ(Bytes(block.data(), block.data() + block.size()),
              (Bytes{2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 9, 0, 0, 0, 1, 0, 0, 0, 'n'}));
}

TEST_F(VizExportTable, PruningKeepsThreeQuartersOfASecond)
{
    for (double time : {9.2, 9.25, 9.9})
        addEntry(0, "m", time);
    addEntry(0, "old", 1.0);
    // At time 10.0, entries at least 0.75 s old are dropped, with the bound inclusive of the newer
    // side: 9.2 goes (0.8 s old), 9.25 stays at exactly 0.75 s. The list under "old" is emptied,
    // yet its key remains.
    table->slots[0].pruneRecords(10.0);
    EXPECT_EQ(times(0, "m"), (std::vector<double>{9.25, 9.9}));
    EXPECT_TRUE(times(0, "old").empty());
    EXPECT_TRUE(table->slots[0].records->contains("old")) << "the name stays in the map";
}

} // namespace
} // namespace drl
