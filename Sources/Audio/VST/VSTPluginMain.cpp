// The plug-in's one exported entry: creates one adapter per call.
#include "Audio/VST/CAudioWrapperVST.h"
#include "Audio/VST/VstAbi.h"
#include "Core/Application.h"
#include "Core/CErrorList.h"
#include "Core/CFloatControlGuard.h"
#include "Platform/CLibraryEntry.h"

DRL_VST_ENTRY drl::vst::AEffect* VSTPluginMain(drl::vst::HostCallback host)
{
    // A host that gives no version gets nothing, and its floating-point
    // state is left alone.
    if (!host || host(nullptr, drl::vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    // Held for the call; the instance made holds the library on its own.
    if (!drl::CLibraryEntry::tryHold())
        return nullptr;
    drl::CFloatControlGuard guard;
    drl::vst::AEffect* effect = nullptr;
    if (drl::startupSucceeded()) {
        auto* adapter = new drl::CAudioWrapperVST(host);
        if (drl::CErrorList* errors = static_cast<drl::CAudioWrapper*>(adapter)->init()) {
            drl::showErrorWindow(errors);
            delete adapter;
            drl::CLibraryEntry::release();
        } else {
            effect = adapter->getAeffect();
        }
    }
    drl::CLibraryEntry::release();
    return effect;
}
