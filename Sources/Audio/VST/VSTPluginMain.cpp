// The plug-in's one exported entry.
#include "Audio/VST/VstAbi.h"
#include "Core/Application.h"
#include "Core/CFloatControlGuard.h"
#include "Core/Log.h"

DRL_VST_ENTRY drl::vst::AEffect* VSTPluginMain(drl::vst::HostCallback host)
{
    drl::CFloatControlGuard guard;
    if (!drl::startupSucceeded())
        return nullptr;
    if (!host || host(nullptr, drl::vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    drl::logMessage(drl::emptyString, "VSTPluginMain: the plug-in wrapper is not available yet.");
    return nullptr;
}
