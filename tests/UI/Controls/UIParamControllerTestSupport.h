#pragma once
// Fixture of the drag controller tests: the link harness with an editor tree
// that holds a window's shared data (the pointer record), the global
// settings and a root view "win"; "win" holds stand-in knobs, views that
// handle UI parameters and hold a UI parameter "ui-param" bridged to an
// audio parameter and a controller "ui-param-controller". Parameters:
// "plugin.delay1" (linear -100..100, three elements, several groups) and
// "plugin.steps" (linear and discrete over 0..4, one element).
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "Core/CStdEventBridge.h"
#include "Other/CPalette.h"
#include "Platform/CNativeWindow.h"
#include "UI/CGlobalSettings.h"
#include "UI/CValueList.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/ParamBridgeTestSupport.h"
#include "UI/Resources/CPaletteObject.h"

namespace drl::test {

// A view that handles its UI parameters, as knobs and read-outs do.
class CKnobStandIn : public CView, public CUIParamUpdateHandler {
};

class UIParamControllerLink : public ParamBridgeLink {
protected:
    void registerClasses() override
    {
        ParamBridgeLink::registerClasses();
        registerOnce<CKnobStandIn>("test:knob");
        ensureRegistry();
        // The root view's palette, made once, before the allocator blocks are counted.
        if (sharedRootObject->findObject("pal.ControllerTest") == nullptr) {
            CObject* folder = sharedRootObject->findObject("pal");
            if (folder == nullptr)
                folder = build(sharedRootObject, "core:object", "pal");
            auto* palette = dynamic_cast<CPaletteObject*>(build(folder, "palette", "ControllerTest"));
            palette->palette = new CPalette();
        }
    }

    void SetUp() override
    {
#ifndef _WIN32
        CNativeWindow::setHeadless(true);
#endif
        ParamBridgeLink::SetUp();
        base->undoCountMax = 64; // room for every step a test counts
        converter("real-steps", "audio:cvt-real", {{"decimals", "0"}, {"is-discrete", "true"}});
        steps = param("plugin.steps", "Steps", {"real-steps"}, 0, true, "2", "0", "4");
        delayBridge = bridge("delay1-bridge", "plugin.delay1");
        stepsBridge = bridge("steps-bridge", "plugin.steps");
        shared = buildFromDocument<CWindowSharedData>(editor->ui, "ui:window-shared-data", "window-shared-data", {});
        settings = buildFromDocument<CGlobalSettings>(
            editor->ui, "ui:global-settings", "global-settings",
            {{"drag-precision", "0"}, {"shift-key-precision", "0"}, {"mouse-wheel-precision", "0"}});
        settings->wheelFactor = 0.05;
        win = buildFromDocument<CView>(editor->ui, "ui:view", "win", {{"is-root-view", "true"}, {"palette", "ControllerTest"}});
        groups = buildFromDocument<CValueList>(editor->ui, "ui:value-list-manual", "groups", {});
    }

    void TearDown() override
    {
        ParamBridgeLink::TearDown();
#ifndef _WIN32
        CNativeWindow::setHeadless(false);
#endif
    }

    // A stand-in knob with its UI parameter on that bridge and its controller.
    CUIParamController* knob(const char* name, const char* bridgeName, const AttrTexts& controllerAttrs = {},
                             bool controllerFirst = false)
    {
        CView* owner = buildFromDocument<CView>(win, "test:knob", name, {});
        std::string path("ui.");
        path += bridgeName;
        texts.push_back(path);
        // "sensitivity" as the document's class template gives it.
        AttrTexts attrs = {{"ui-param", "^ui-param"}, {"active-audio-groups", "ui.groups"}, {"sensitivity", "1.0"}};
        attrs.insert(attrs.end(), controllerAttrs.begin(), controllerAttrs.end());
        CUIParamController* made = nullptr;
        if (controllerFirst)
            made = buildFromDocument<CUIParamController>(owner, "ui:ui-param-controller", "ui-param-controller", attrs);
        uiParam(owner, "ui-param", {{"bridge", texts.back().c_str()}});
        if (!controllerFirst)
            made = buildFromDocument<CUIParamController>(owner, "ui:ui-param-controller", "ui-param-controller", attrs);
        return made;
    }

    static CUIParam* paramOf(CUIParamController* c)
    {
        return dynamic_cast<CUIParam*>(c->findObject("^ui-param"));
    }
    static double valueOf(CUIParamController* c, int element, int group = -1)
    {
        return paramOf(c)->getNormValues(element, group).values[0];
    }
    static void setValue(CUIParamController* c, int element, double v, int group = -1)
    {
        CUIParamValues values;
        values.values[0] = v;
        paramOf(c)->setNormValues(element, values, group);
    }

    // The pointer as the render pass records it.
    CHIDInfo& hid() const { return shared->hidInfo; }
    void pointerAt(double y) const { hid().y = hid().previousY = y; }
    // Moves the pointer by dy pixels (negative: up) and takes one drag step.
    void dragBy(CUIParamController* c, double dy, bool fine = false, bool invert = false, bool limit = false) const
    {
        pointerAt(hid().previousY + dy);
        c->drag(fine, invert, limit);
    }
    void setGroups(std::initializer_list<const char*> items) const
    {
        groups->fullItems.clear();
        for (const char* item : items)
            groups->fullItems.addCopy(CDualString(item));
    }

    CAudioParam* steps = nullptr;
    CParamBridge* delayBridge = nullptr;
    CParamBridge* stepsBridge = nullptr;
    CWindowSharedData* shared = nullptr;
    CGlobalSettings* settings = nullptr;
    CView* win = nullptr;
    CValueList* groups = nullptr;
    std::deque<std::string> texts;
};

} // namespace drl::test
