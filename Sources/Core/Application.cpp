#include "Core/Application.h"

#include <cmath>

#include "Core/CApplication.h"
#include "Core/CApplicationData.h"
#include "Core/CAttrValue.h"
#include "Core/CFloatControlGuard.h"
#include "Core/CResourceDirectory.h"
#include "Core/CSystem.h"
#include "Core/CTimer.h"
#include "Core/Log.h"
#include "Platform/CCpu.h"
#include "Platform/CCriticalSection.h"
#include "Platform/CNativeWindow.h"
#include "Platform/CStaticHolder.h"
#include "Platform/StaticOrder.h"

namespace drl {

AppInit* appInit = nullptr;

namespace {

// Errors of a failed start-up, shown by the first entry call rather than
// inside the loader's call.
CErrorList* pendingStartupErrors = nullptr;

// The steps of the running start-up, whose release step the shutdown runs.
const CStartupSteps* startedSteps = nullptr;

double readUiScale()
{
    return acceptedUiScale(localData.readString("ui-scale", "1.0"));
}

// The window classes of the timer, window and file-dialog layers, named
// after the maker and the product; the product's name for the desktop's
// grouping of its windows.
CErrorList* registerWindowClasses(const CStartupSteps& steps)
{
    const CDualString prefix("Tarvelo Miravel vst ");
    CNativeWindow::setApplicationName("Miravel");
    CErrorList* errors = timerWindowClass.init(prefix);
    if (!errors)
        errors = steps.registerWindowClasses(prefix);
    return errors ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

CErrorList* createApplication(const CStartupSteps& steps)
{
    application = new CApplication;
    if (CErrorList* errors = application->init(steps.classTable, embeddedResources)) {
        delete application;
        application = nullptr;
        return errors;
    }
    return nullptr;
}

} // namespace

double parseUiScale(const CDualString& text, bool* ok)
{
    bool parsed = false;
    const double value = parseDecimal(text, &parsed);
    if (ok)
        *ok = parsed;
    return parsed ? value : 1.0;
}

double acceptedUiScale(const CDualString& text)
{
    bool ok = false;
    const double scale = parseUiScale(text, &ok);
    // Sizes and insets are multiplied by the scale and compact sizes divided
    // by it: a factor of 0 or below is damage.
    if (!ok || !(scale > 0.0)) {
        logMessage(emptyString, "Stored ui-scale '%s' is unreadable; using 1.0.", narrowCopy(text).narrowData());
        return 1.0;
    }
    // Between the sizes the layout would grow while the images and fonts
    // (the variant nearest the scale) stayed: the nearest size is taken.
    double nearest = uiScales[0];
    for (const double size : uiScales)
        if (std::fabs(size - scale) < std::fabs(nearest - scale))
            nearest = size;
    if (std::fabs(nearest - scale) > 1e-9)
        logMessage(emptyString, "Stored ui-scale '%s' is no interface size of the editor; using %s.",
                   narrowCopy(text).narrowData(), narrowCopy(CDualString::fromDouble(nearest, 2)).narrowData());
    return nearest;
}

CErrorList* runStartup(const CStartupSteps& steps)
{
    if (!CCpu::hasSse2())
        return addError(nullptr, DRL_HERE, emptyString,
                        "@drlstr_AppInit_NoSSE2 SSE2 instruction set is required, but is not available on this computer.");
    CFloatControlGuard guard;
    startedSteps = &steps;
    CSystem::initModulePath();
    uiScale = readUiScale();
    if (CErrorList* errors = registerWindowClasses(steps))
        return errors;
    return createApplication(steps);
}

void runShutdown()
{
    CFloatControlGuard guard;
    if (startedSteps != nullptr && startedSteps->releaseProcessState != nullptr)
        startedSteps->releaseProcessState();
    startedSteps = nullptr;
    delete application;
    application = nullptr;
}

AppInit::AppInit(const CStartupSteps& steps)
{
    if (CErrorList* errors = runStartup(steps)) {
        logErrors(errors);
        pendingStartupErrors = errors;
        failed = true;
    }
}

AppInit::~AppInit()
{
    runShutdown();
    delete pendingStartupErrors;
    pendingStartupErrors = nullptr;
}

namespace {

DRL_STATIC_ORDER(staticOrder::entry) CStaticHolder<CCriticalSection> startupErrorsLock;

} // namespace

bool startupSucceeded()
{
    CCriticalSectionLock hold(*startupErrorsLock);
    if (pendingStartupErrors) {
        CErrorList* errors = pendingStartupErrors;
        pendingStartupErrors = nullptr;
        showErrorWindow(errors);
    }
    return appInit && !appInit->failed;
}

} // namespace drl
