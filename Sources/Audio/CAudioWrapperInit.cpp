// Construction, initialisation from the shared document, and destruction of
// one plug-in instance.
#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioHostInput.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/CDCDAWContextObject.h"
#include "Core/Application.h"
#include "Core/CApplication.h"
#include "Core/CApplicationData.h"
#include "Core/CErrorList.h"

namespace drl {

namespace {

// Adds the current source location to an error list returned by a callee. A null list stays null,
// so a success passes straight through and every failing step below reports one more location.
CErrorList* located(CErrorList* errors)
{
    return errors != nullptr ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

// Scales a project size by uiScale and rounds half away from zero. For example, 400 at a scale of
// 1.5 gives 600, and 301 gives 451.5, which becomes 452.
std::int32_t scaled(std::int32_t size)
{
    return static_cast<std::int32_t>(roundHalfAway(uiScale * size));
}

} // namespace

CAudioWrapper::~CAudioWrapper()
{
    // Pending engine work runs first, while every process it may reach still exists.
    if (engine != nullptr)
        engine->runPending();
    // Bridges are cut before anything is deleted, so no notification reaches a half-destroyed
    // instance.
    programChangeBridge.connect(nullptr, 0);
    if (winSizeListener != nullptr)
        winSizeListener->connect(nullptr, 0);
    // All three processes are disconnected before the first delete, so no deleted process is still
    // linked from another.
    for (CAudioProcessBase* process : {static_cast<CAudioProcessBase*>(hostInput), mainProcess, outputProcess})
        if (process != nullptr)
            process->disconnectAll();
    delete hostInput;
    delete mainProcess;
    delete outputProcess;
    hostInput = nullptr;
    mainProcess = nullptr;
    outputProcess = nullptr;
    // outputModule is only a cast of outputProcess and owns nothing; it is cleared along with it.
    outputModule = nullptr;
    if (rootObject != nullptr)
        CObject::destroyTree(rootObject);
    rootObject = nullptr;
    delete winSizeListener;
}

// Each step needs the ones before it, and the first failure returns at once. Members set so far
// stay set, and the destructor checks each owned pointer for null.
CErrorList* CAudioWrapper::init()
{
    if (application == nullptr)
        return addError(nullptr, DRL_HERE, emptyString, "@drlstr_CAudioWrapper_init_NoApp No application object created.");
    if (CErrorList* errors = application->initRootObject(rootObject, emptyString))
        return located(errors);
    CObject* audio = nullptr;
    if (CErrorList* errors = rootObject->findObjectChecked(audio, "shared::audio"))
        return located(errors);
    // The plugin object is made from the shared audio object's plugin-tag, then looked up again by
    // its path into pluginObject.
    if (CErrorList* errors = rootObject->createChild(pluginObject, audio->getAttrString("plugin-tag"), "plugin", true,
                                                     nullptr, nullptr))
        return located(errors);
    if (CErrorList* errors = rootObject->findObjectChecked(pluginObject, "plugin"))
        return located(errors);
    if (CErrorList* errors = rootObject->findObjectChecked(projectObject, "shared::project"))
        return located(errors);
    pluginName = projectObject->getAttrString("app-name");
    vendorName = projectObject->getAttrString("app-vendor");
    if (pluginName.isEmpty())
        return addError(nullptr, DRL_HERE, emptyString, "@drlstr_CAudioWrapper_init_PluginNameEmpty Plug-in name is empty.");
    if (vendorName.isEmpty())
        return addError(nullptr, DRL_HERE, emptyString, "@drlstr_CAudioWrapper_init_VendorNameEmpty Vendor name is empty.");
    intChannelCount = projectObject->getAttrInt("plugin-intchannel-count");
    // The project must give 1 to 32 internal channels and 1 to 8 groups; any value outside these
    // ranges stops init.
    if (intChannelCount < 1 || intChannelCount > 32)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CAudioWrapper_init_InvalidIntChannelCount Invalid 'plugin-intchannel-count' attribute value.");
    groupCount = projectObject->getAttrInt("plugin-group-count");
    if (groupCount < 1 || groupCount > 8)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CAudioWrapper_init_InvalidGroupCount Invalid 'plugin-group-count' attribute value.");
    if (CErrorList* errors = acquirePluginCode())
        return located(errors);
    if (CErrorList* errors = parseVersion())
        return located(errors);
    if (CErrorList* errors = findInstanceObjects())
        return located(errors);
    if (CErrorList* errors = createProcesses())
        return located(errors);
    // This needs paramCollector from findInstanceObjects. isHostReady is still false here, so a
    // size read from the parameter does not resize a host window.
    readWindowSize();
    bindGlobalParams();
    // The host input is made once the processes exist, and the chain runs host input, main,
    // output, each from port 0 to port 0.
    hostInput = new CAudioHostInput(engine);
    hostInput->connectTo(mainProcess, 0, 0);
    mainProcess->connectTo(outputProcess, 0, 0);
    runPlan.attach(mainProcess, engine);
    mapHostParams(*extParamList);
    // The channel counts start at one in, one out and no sidechain. isGraphChanged makes the first
    // rebuildGraph give the host input its format.
    inputChannelCount = 1;
    outputChannelCount = 1;
    sidechainChannelCount = 0;
    isGraphChanged = true;
    oversamplingLevel = globalData.readString("oversampling-level", "1").toInt(1, nullptr);
    const CDualString force = globalData.readString("force-2ch", "0");
    // Only "1" or "true" turn the two-channel force on; any other text, such as "yes", leaves it
    // off.
    forceTwoChannels = force.equals("1") || force.equals("true");
    // A set offline flag is cleared, and 0 is pushed at once into the host-offline parameter, so
    // that it starts out as real-time.
    if (isOffline) {
        isOffline = false;
        setHostFact(hostOfflineParam, 0.0, true);
    }
    // The real-time mode is the attribute minus one: an auto-oversampling-rtmode of 2 gives mode
    // 1.
    updateHostOversamplingMode(rtOversamplingMode - 1);
    return nullptr;
}

CErrorList* CAudioWrapper::findInstanceObjects()
{
    // The lookups stop at the first failure. Errors go back without a location, because init adds
    // it.
    CErrorList* errors = rootObject->findObjectChecked(dcdawContext, "plugin.dcdaw-context");
    if (errors == nullptr)
        errors = rootObject->findObjectChecked(audioEnv, "plugin.audio-env");
    if (errors == nullptr)
        errors = rootObject->findObjectChecked(paramCollector, "plugin.param-collector");
    if (errors == nullptr)
        errors = rootObject->findObjectChecked(vizCollector, "plugin.viz-collector");
    if (errors == nullptr)
        errors = rootObject->findObjectChecked(interfaceBase, "plugin.interface-base");
    if (errors == nullptr)
        errors = rootObject->findObjectChecked(extParamList, "plugin.ext-param-list");
    if (errors == nullptr)
        errors = rootObject->findObjectChecked(ccTable, "plugin.cctable");
    if (errors == nullptr)
        errors = rootObject->findObjectChecked(paramRegistry, "plugin.param-registry");
    if (errors == nullptr)
        errors = rootObject->findObjectChecked(mainDef, "shared::audio.modMain");
    if (errors == nullptr)
        errors = rootObject->findObjectChecked(outputDef, "shared::audio.modOutput");
    if (errors != nullptr)
        return errors;
    engine = dcdawContext->engine;
    // processContext must be filled before createProcesses, which hands its address to both
    // processes.
    processContext = {audioEnv, engine, paramCollector};
    hostOversamplingModeParam = paramCollector->acquireParam("plugin.modMain.host-oversampling-mode");
    hostOfflineParam = paramCollector->acquireParam("plugin.modMain.host-offline");
    hostLatencyChangeParam = paramCollector->acquireParam("plugin.modMain.host-latency-change");
    bypassEnableParam = paramCollector->acquireParam("plugin.modMain.bypass-enable");
    rtOversamplingMode = projectObject->getAttrInt("auto-oversampling-rtmode");
    isVizAlwaysActive = projectObject->getAttrBool("is-viz-always-active");
    useHostTempo = projectObject->getAttrBool("use-host-bpm");
    if (useHostTempo) {
        // The parameter is acquired only when the project asks for host tempo. A last tempo of -1
        // makes the first real tempo count as a change.
        lastHostTempo = -1.0;
        hostBpmParam = paramCollector->acquireParam("plugin.modMain.host-bpm");
    }
    useHostRecording = projectObject->getAttrBool("use-host-recording");
    if (useHostRecording) {
        // Recording is handled the same way: its parameter exists only when enabled, and it starts
        // as not recording.
        lastRecording = false;
        hostRecParam = paramCollector->acquireParam("plugin.modMain.host-rec");
    }
    return nullptr;
}

CErrorList* CAudioWrapper::createProcesses()
{
    mainName.assign("plugin.modMain");
    if (CErrorList* errors =
            mainDef->createProcess(&mainProcess, mainName, &processContext, 0.0, 0, 0, false, false, false))
        return errors;
    outputName.assign("plugin.modOutput");
    if (CErrorList* errors =
            outputDef->createProcess(&outputProcess, outputName, &processContext, 0.0, 0, 0, false, false, false))
        return errors;
    // The output module's input is pulled step by step into the host buffers.
    outputModule = dynamic_cast<CModOutput*>(outputProcess);
    // If the cast fails, outputProcess stays allocated and is freed by the destructor.
    if (outputModule == nullptr)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CAudioWrapper_init_InvalidOutProcessType Output process object "
                        "'shared::audio.modOutput' is not of required 'CModOutput' type.");
    return nullptr;
}

void CAudioWrapper::readWindowSize()
{
    windowWidth = scaled(projectObject->getAttrInt("window-width"));
    windowHeight = scaled(projectObject->getAttrInt("window-height"));
    useWindowResizing = projectObject->getAttrBool("use-window-resizing");
    if (!useWindowResizing)
        return;
    // With resizing on, the parameter's size replaces the attribute size read just above.
    mainWindowSizeParam = paramCollector->acquireParam("plugin.modMain.main-window-size");
    updateWindowSize();
    // Any earlier listener is disconnected and deleted before the new one, so a repeated call
    // never leaves two.
    if (winSizeListener != nullptr)
        winSizeListener->connect(nullptr, 0);
    delete winSizeListener;
    winSizeListener = new CWinSizeParamListener(this);
    // The listener is keyed on the parameter's address, so it hears only that parameter.
    winSizeListener->connect(paramCollector,
                             static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(mainWindowSizeParam)));
}

CErrorList* CAudioWrapper::acquirePluginCode()
{
    const CDualString& code = projectObject->getAttrString("plugin-code");
    // The code must be exactly four units. They are packed with the first unit in the top byte, so
    // "Abcd" gives 0x41626364.
    if (code.length() != 4)
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_CAudioWrapper_acquirePluginCode_PluginCodeError Invalid plug-in code in string '%1'.", code);
    uniqueId = 0;
    for (int i = 0; i < 4; ++i)
        uniqueId = (uniqueId << 8) + code.unitAt(i);
    return nullptr;
}

CErrorList* CAudioWrapper::parseVersion()
{
    const CDualString& text = projectObject->getAttrString("app-version");
    CDualStringList parts;
    text.split(parts, '.', false);
    if (parts.count() == 2 || parts.count() == 3) {
        versionMajor = parts[0]->toInt(-1, nullptr);
        versionMinor = parts[1]->toInt(-1, nullptr);
        versionPatch = parts.count() == 3 ? parts[2]->toInt(-1, nullptr) : 0;
        if (versionMajor >= 0 && versionMinor >= 0 && versionPatch >= 0)
            return nullptr;
    }
    return addError(nullptr, DRL_HERE, emptyString,
                    "@drlstr_CAudioWrapper_parseVersion_InvalidVersion Invalid version format in string '%1'.", text);
}

// Returns 0 when resizing is off or the parameter is undefined. It returns 1 when the size is
// unchanged or the host is not ready, and otherwise returns what resizeHostWindow returns.
int CAudioWrapper::updateWindowSize()
{
    if (!useWindowResizing || mainWindowSizeParam == nullptr)
        return 0;
    double w = 0.0;
    double h = 0.0;
    {
        CCriticalSectionLock held(mainWindowSizeParam->lock);
        const CAudioParamStorage& values = mainWindowSizeParam->values;
        const double* first = values.defaultElement(0);
        if (!mainWindowSizeParam->info.isDefined || first == nullptr)
            return 0;
        // Width falls back to the first default element and height to the second, or to the first
        // if there is only one. With row 0 holding just 800 and defaults of 640 and 480, the
        // result is 800 by 480.
        const double* second = values.defaultElementCount() >= 2 ? values.defaultElement(1) : first;
        w = values.elementCount(0) > 0 ? values.rowValues(0)[0] : first[0];
        h = values.elementCount(0) > 1 ? values.rowValues(0)[1] : second[0];
    }
    // Scaling happens after the lock is left, and the result is rounded like scaled().
    const auto width = static_cast<std::int32_t>(roundHalfAway(uiScale * w));
    const auto height = static_cast<std::int32_t>(roundHalfAway(uiScale * h));
    if (width != windowWidth || height != windowHeight) {
        windowWidth = width;
        windowHeight = height;
        // Before isHostReady only the members change, and the host learns the size later.
        if (isHostReady)
            return resizeHostWindow(width, height);
    }
    return 1;
}

void CAudioWrapper::CWinSizeParamListener::onNotify(const CBridgeMessage*)
{
    // This runs on every notification of the size parameter; updateWindowSize ignores values that
    // leave the scaled size unchanged.
    owner->updateWindowSize();
}

} // namespace drl
