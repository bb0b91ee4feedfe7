#pragma once
// Dynamic lists: item texts computed at run time, organised as a tree of
// lists addressed by 32-bit list ids (-1 the invisible root, 0 the list shown
// first). An item may open a child list. Besides the texts the interface
// keeps one mark per item, "not available", in a cache that getItems fills
// and clients empty before they refill a view. User-interface thread only.
#include <cstdint>

#include "Core/CDualStringList.h"
#include "Core/CTreeMap.h"

namespace drl {

class CDynList {
public:
    struct CItemState {
        bool isNotAvailable = false;
    };
    using CItemStates = CTreeMap<std::int32_t, CItemState>;

    CDynList() = default;
    CDynList(const CDynList&) = delete;
    CDynList& operator=(const CDynList&) = delete;
    virtual ~CDynList() = default;

    // The index of the list's active item; -1: none.
    virtual std::int32_t getActiveIndex(std::int32_t /*listId*/) { return -1; }
    // Empties the marks of every list.
    virtual void clearCache() { itemStates.clear(); }
    // The id of the list that the item opens: 0 below the root, else -1 (none).
    virtual std::int32_t getChildListId(std::int32_t parentListId, std::int32_t /*itemIndex*/)
    {
        return parentListId == -1 ? 0 : -1;
    }
    // Appends the list's item texts to out, in display order, and marks the
    // unavailable ones with setItemNotAvailable.
    virtual void getItems(std::int32_t listId, CDualStringList& out) = 0;
    // Runs getItems for its marks only.
    virtual void updateItems(std::int32_t listId)
    {
        CDualStringList scratch;
        getItems(listId, scratch);
    }

    // Whether the list marks the item as not available; a list without a
    // cache entry is refreshed first.
    bool findItems(std::int32_t listId, std::int32_t itemIndex)
    {
        if (!itemStates.contains(listId))
            updateItems(listId);
        const CItemStates* states = itemStates.findValue(listId);
        if (states == nullptr)
            return false;
        const CItemState* state = states->findValue(itemIndex);
        return state != nullptr && state->isNotAvailable;
    }

    void setItemNotAvailable(std::int32_t listId, std::int32_t itemIndex)
    {
        itemStates[listId][itemIndex].isNotAvailable = true;
    }

    // List id -> item index -> mark.
    CTreeMap<std::int32_t, CItemStates> itemStates;
};

} // namespace drl
