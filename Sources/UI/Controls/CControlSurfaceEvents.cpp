#include "Core/CAttrValue.h"
#include "Core/CClassDescriptor.h"
#include "UI/Controls/CControlSurfaceVisual.h"

namespace drl {

CControlSurface::CControlSurface() = default;

CControlSurface::~CControlSurface()
{
    bandwidthDrag.stop();
}

void CControlSurface::registerMembers(CClassDescriptor* descriptor)
{
    CView::registerMembers(descriptor);
    descriptor->setAttrHandler("is-crosshair-shown", &attrIsCrosshairShownHandler);
    descriptor->setAttrHandler("is-slider-mode", &attrIsSliderModeHandler);
    descriptor->setAttrHandler("ui-style-shadow-hidden", &attrUiStyleShadowHiddenHandler);
    descriptor->setAttrHandler("update-fps", &attrUpdateFpsHandler);
    descriptor->setEventHandler("auto-scroll-timer", &onAutoScrollTimerHandler);
    descriptor->setEventHandler("copy-group", &onCopyGroupHandler);
    descriptor->setEventHandler("csv-load", &onCsvLoadHandler);
    descriptor->setEventHandler("csv-save", &onCsvSaveHandler);
    descriptor->setEventHandler("disable-freeform-drawing", &onDisableFreeformDrawingHandler);
    descriptor->setEventHandler("min-max-update", &onMinMaxUpdateHandler);
    descriptor->setEventHandler("perform-csv-load", &onPerformCsvLoadHandler);
    descriptor->setEventHandler("perform-csv-save", &onPerformCsvSaveHandler);
    descriptor->setEventHandler("reset", &onResetHandler);
    descriptor->setEventHandler("sel-next", &onSelNextHandler);
    descriptor->setEventHandler("sel-prev", &onSelPrevHandler);
    descriptor->setEventHandler("toggle-freeform-drawing", &onToggleFreeformDrawingHandler);
    descriptor->setEventHandler("unhold-timer", &onUnholdTimerHandler);
    descriptor->setEventHandler("update-timer", &onUpdateTimerHandler);
}

CErrorList* CControlSurface::attrIsCrosshairShown(CAttrValue& value)
{
    const std::uint8_t shown = value.getBool(false) ? 1 : 0;
    if (shown != isCrosshairShown) {
        isCrosshairShown = shown;
        invalidate();
    }
    return nullptr;
}

// The plot's margins depend on slider mode, so a change also re-lays the surface out.
CErrorList* CControlSurface::attrIsSliderMode(CAttrValue& value)
{
    const std::uint8_t slider = value.getBool(false) ? 1 : 0;
    if (slider != isSliderMode) {
        isSliderMode = slider;
        invalidate();
        queueLayout();
    }
    return nullptr;
}

CErrorList* CControlSurface::attrUiStyleShadowHidden(CAttrValue& value)
{
    isShadowHidden = value.getBool(false) ? 1 : 0;
    invalidate();
    return nullptr;
}

CErrorList* CControlSurface::attrUpdateFps(CAttrValue& value)
{
    bool ok = false;
    const std::int32_t fps = value.toString().trim().toInt(0, &ok);
    CObject* timer = updateTimer.resolve();
    if (!ok || fps <= 0) {
        if (timer != nullptr) {
            timer->releaseChildBridged();
            updateTimer.reset();
        }
        return nullptr;
    }
    if (timer != nullptr) {
        if (CErrorList* errors = timer->setAttr<std::int32_t>(CDualString("fps"), fps, true))
            return addError(errors, DRL_HERE, fullName, emptyString);
        return nullptr;
    }
    CAttrMap overrides;
    overrides.at("fps").setInt(fps);
    CErrorList* errors = createChild(timer, getAttrString("timer-tag"), CDualString("update-timer"), true,
                                     &overrides, nullptr);
    if (timer != nullptr)
        timer->overrides = nullptr;
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    updateTimer.setup(this, timer->fullName, emptyString, nullptr, emptyString);
    updateTimer.isRequired = true;
    return nullptr;
}

// The handlers below belong to the surface's editing, files and sweep; each
// answers success until its behaviour is built.
CErrorList* CControlSurface::onAutoScrollTimer()
{
    return nullptr;
}

CErrorList* CControlSurface::onCopyGroup(CAttrMap&)
{
    return nullptr;
}

CErrorList* CControlSurface::onCsvLoad()
{
    return nullptr;
}

CErrorList* CControlSurface::onCsvSave()
{
    return nullptr;
}

CErrorList* CControlSurface::onDisableFreeformDrawing()
{
    return nullptr;
}

CErrorList* CControlSurface::onMinMaxUpdate(CAttrMap&)
{
    return nullptr;
}

} // namespace drl
