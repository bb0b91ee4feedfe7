/*
 * Defers destroying an object: it is released, detached and moved under a new holder child of the
 * nearest event bridge, whose bridged release destroys both later.
 */
#include "Core/CObjectAdoption.h"

namespace drl {

void destroyTreeLater(CObject* obj)
{
    std::int32_t threadId = 0;
    CObjectEventBridge* transport = nullptr;
    CObject* bridge = obj->parent != nullptr ? CObject::findEventBridge(obj->parent, threadId, transport) : nullptr;
    CObject* holder = nullptr;
    if (bridge == nullptr || transport == nullptr ||
        bridge->addChild(holder, CDualString("core:object"), CDualString("destroy-later"), false) != nullptr) {
        // A holder that addChild created before failing is destroyed too.
        if (holder != nullptr)
            CObject::destroyTree(holder);
        CObject::destroyTree(obj);
        return;
    }
    obj->release();
    obj->detach();
    CObject::noteTreeChange();
    obj->parent = holder;
    holder->children.append(obj);
    holder->releaseChildBridged();
}

} // namespace drl
