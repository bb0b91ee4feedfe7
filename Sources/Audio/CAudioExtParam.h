#pragma once
// A host parameter (tag "audio:ext-param"): exposes one element of one
// runtime parameter to the host as a normalised value 0 to 1 with a short
// name, a label and a display text, converting through the parameter's first
// converter. It listens to its runtime parameter through the collector's
// change notifier and reports changes made elsewhere to the host bridge,
// only when the normalised value really changes and never under the
// parameter's lock (the report is deferred into the setter's lock scope).
// The cached normalised value is written under the runtime parameter's lock
// and is atomic, so that the host reads it from any thread without a lock.
#include <atomic>
#include <cstdint>

#include "Audio/CAudioParam.h"
#include "Core/CBridge.h"
#include "Core/CObject.h"

namespace drl {

class CAudioExtParamHostBridge;
class CAudioParamCollector;
class CAudioParamConverter;

class CAudioExtParam : public CObject, public CBridge {
public:
    using CObject::operator new;
    using CObject::operator delete;

    static constexpr int maxNameLength = 7;

    // Binds the collector ("param-collector"), the name ("ext-name", 1 to 7
    // characters), "group", "element-index" and the runtime parameter
    // ("param-name"), and caches the parameter's normalised value.
    CErrorList* init() override;
    // Stops listening to the parameter.
    void release() override;
    // A change of the runtime parameter (a CAudioParamChangeMessage).
    void onNotify(const CBridgeMessage* message) override;

    // The host sets the parameter; nothing happens for the cached value.
    void setNormalized(double x);
    // The value the host reads (the cached value, without a lock).
    double getNormalized() const { return cachedNormalized.load(std::memory_order_relaxed); }
    // The converter's unit label; empty without a definition.
    CDualString getLabel();
    // The host display text of the cached value, or of x.
    CDualString getDisplay();
    CDualString normalizedToText(double x);
    // The normalised value of a typed text (the element's default when it
    // does not read); 0.5 without a definition.
    double textToNormalized(const CDualString& text);

    std::int32_t group = 0;
    std::int32_t elementIndex = 0;
    CDualString extName;
    CAudioParamCollector* collector = nullptr;
    CAudioParam* param = nullptr;
    std::int32_t hostIndex = 0;
    CAudioExtParamHostBridge* hostBridge = nullptr;
    std::atomic<double> cachedNormalized{0.0};

private:
    // The first converter of a defined parameter, else null; lock held.
    const CAudioParamConverter* converter() const;
    // The normalised current value of the element; lock held, converter set.
    double currentNormalized(const CAudioParamConverter& cvt) const;
    // The host display text of x; lock held.
    CDualString displayText(double x) const;
    // The converter's value at x; lock held. A logarithmic mapping's two
    // logarithms are kept while the description, its converter and the range stay.
    double valueAt(const CAudioParamConverter& cvt, double x);

    const CAudioParamConverter* termsConverter = nullptr;
    std::int32_t termsRevision = -1;
    double termsMin = 0.0;
    double termsMax = 0.0;
    double logMin = 0.0;
    double logSpan = 0.0;
    bool logMapping = false;
};

} // namespace drl
