#pragma once
// A target: a member through which an object of the tree (its owner) refers
// to another object (the target object) by a path, either the text of one of
// the owner's attributes or a fixed default path. Nothing of the target
// object is kept but the identity of the last lookup's result: every access
// looks the path up again (answered from the last walk while neither the path
// nor any tree changed), so the reference follows the tree as objects come
// and go. A change of the object found runs a change event on a receiver
// (normally the owner). The events the owner listens to on the target object
// are registered through the owner under the target object's full name, so
// an owner can listen to an object that does not exist yet.
//
// Calling order: construct; setup (again whenever the owner wants another
// path); set isRequired when a miss is to be logged; listen for each event
// of the target object the owner handles; get or resolve at will; reset or
// destroy. The owner must outlive the target's registrations. Used on the
// thread of the owner's tree only; no lock.
#include <cstdint>
#include <type_traits>

#include "Core/CCheckedObject.h"
#include "Core/CDualString.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"

namespace drl {

// One listened event: the owner's handler and the full name under which the
// owner registered it (empty while it is not registered). Removing the
// registration uses that name, whatever the tree looks like by then.
struct CTargetListener {
    CDualString handlerName;
    CDualString registeredName;
};

// The part of every target that does not depend on the class of the target object.
class CTargetBase : public CCheckedObject {
public:
    CTargetBase() = default;
    CTargetBase(const CTargetBase&) = delete;
    CTargetBase& operator=(const CTargetBase&) = delete;
    // Unregisters every listened event through the owner.
    virtual ~CTargetBase();

    // Binds the target: owner (never null), default path, change event (empty
    // for none), receiver (null: the owner) and attribute name (empty: the
    // default path is used). Moves every listened event to the new path's
    // full name, then runs the change event once.
    void setup(CObject* newOwner, const CDualString& newDefaultPath, const CDualString& newChangeEvent,
               CObject* newReceiver, const CDualString& newAttrName);
    // Records that the owner handles eventName of the target object with
    // handlerName, and registers it at once when the target has a path.
    void listen(const CDualString& eventName, const CDualString& handlerName);
    // Unregisters every listened event and returns to the unbound state.
    void reset();
    // The current path: the owner's attribute attrName as text when one is
    // named (empty when the owner lacks it), else the default path.
    CDualString path() const;
    // Runs the change event on the receiver and, when "view-area-update" is
    // listened to, "request-view-area-updates" on the object found last.
    void notifyChange();

    CDualString attrName;
    CDualString changeEvent;
    CObject* receiver = nullptr;
    bool isRequired = false;
    // Full name of the target object computed at the last setup or listen.
    CDualString fullName;
    // The object of the last lookup (null when none); never followed, except
    // by notifyChange right after the lookup that stored it.
    CObject* cached = nullptr;
    // Serial of cached (0 for none): a change is a different serial, so an
    // object made at the address of a destroyed one still counts as new.
    std::uint64_t cachedSerial = 0;
    CTreeMap<CDualString, CTargetListener> listeners;
    bool isViewAreaUpdateListened = false;
    CDualString defaultPath;
    CObject* owner = nullptr;
    // The owner's full name taken at setup, for the log lines: they never
    // read it from an owner that may be gone by then.
    CDualString ownerName;

protected:
    // Looks path up from the owner (null when there is none). The result is
    // kept with the path and the tree stamp; while neither changes, it is
    // answered again without a walk.
    CObject* findTarget(const CDualString& lookupPath) const;
    // Stores the result of a lookup (after the class check) and notifies
    // when its identity differs from the previous one.
    void noteLookup(CObject* found);
    // The lines of a required target that found nothing.
    void logNotFound(const CDualString& lookupPath) const;
    // The lines of get when the lookup gave nothing.
    void logNullUsage(const CDualString& lookupPath) const;

private:
    // The last walk: its path, result and the tree stamp it was taken at.
    struct CLookupMemo {
        CDualString path;
        CObject* found = nullptr;
        std::uint64_t stamp = 0;
        bool isValid = false;
    };
    mutable CLookupMemo memo;

    void registerListener(const CDualString& eventName, CTargetListener& entry);
    void unregisterListener(const CDualString& eventName, CTargetListener& entry);
};

template <class T>
class CTarget;

// A target whose object must be a T (or derived from T). The class check is
// the checked cast of the object that the registry made for its tag, so any
// class with a registry row can be a target class.
template <class T>
class CTarget<T*> : public CTargetBase {
public:
    // The object the path designates when it is a T, else null; notifies a change.
    T* resolve()
    {
        CDualString lookupPath;
        return resolveAt(lookupPath);
    }

    // resolve, for owners that expect the object to exist: a null result is logged.
    T* get()
    {
        CDualString lookupPath;
        T* object = resolveAt(lookupPath);
        if (object == nullptr)
            logNullUsage(lookupPath);
        return object;
    }

private:
    static T* checkedCast(CObject* object)
    {
        if constexpr (std::is_same_v<T, CObject>)
            return object;
        else
            return dynamic_cast<T*>(object);
    }

    T* resolveAt(CDualString& lookupPath)
    {
        lookupPath = owner != nullptr ? path() : defaultPath;
        if (owner == nullptr) {
            if (isRequired)
                logNotFound(lookupPath);
            return nullptr;
        }
        CObject* found = findTarget(lookupPath);
        T* object = checkedCast(found);
        noteLookup(object != nullptr ? found : nullptr);
        if (object == nullptr && isRequired)
            logNotFound(lookupPath);
        return object;
    }
};

} // namespace drl
