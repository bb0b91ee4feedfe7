#include "HostEditor.h"

#include <cstdlib>
#include <cstring>

#include "CHostWindow.h"
#include "CPngFile.h"
#include "CVstHost.h"
#include "Core/CApplicationData.h"
#include "Core/CMemoryWriteBuffer.h"

namespace drl {

using namespace vst;

namespace {

constexpr int idlePeriod = 33; // milliseconds: 30 idle calls a second
constexpr int settleTime = 200; // before the first click
constexpr int clickHold = 100;  // between press and release, and after the release

CErrorList* editorError(const char* message)
{
    return addError(nullptr, DRL_HERE, emptyString, message);
}

CErrorList* storeScale(const char* scale)
{
    CMemoryWriteBuffer buffer(64);
    CByteBlock bytes;
    CErrorList* errors = buffer.writeString(scale);
    if (!errors)
        errors = buffer.takeData(bytes, false);
    if (!errors)
        errors = localData.writeValue(CDualString("ui-scale"), bytes, nullptr, CApplicationData::typeString);
    return errors ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

// A bank list that claims one bank and holds none: the preset manager finds
// it damaged when it opens and shows the error window.
CErrorList* storeDamagedBankList()
{
    const std::uint8_t oneBankMissing[4] = {1, 0, 0, 0};
    const CByteBlock bytes(oneBankMissing, sizeof oneBankMissing);
    CErrorList* errors = localData.writeValue(CDualString("shared-banks"), bytes, nullptr, CApplicationData::typeList);
    return errors ? addError(errors, DRL_HERE, emptyString, emptyString) : nullptr;
}

CErrorList* prepareSettings(const CEditorSettings& settings, CDualString& folder)
{
    if (!settings.scale && !settings.isBankListDamaged)
        return nullptr;
    CErrorList* errors = useTemporarySettingsFolder(folder);
    if (!errors && settings.scale)
        errors = storeScale(settings.scale);
    if (!errors && settings.isBankListDamaged)
        errors = storeDamagedBankList();
    return errors;
}

bool editorRect(CVstHost& host, int& width, int& height)
{
    ERect* rect = nullptr;
    if (host.dispatch(effEditGetRect, 0, 0, &rect) == 0 || !rect)
        return false;
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return width > 0 && height > 0;
}

// What the host does while the editor is open: effEditIdle on every tick,
// its own window's events, and the sizes the plug-in asks for.
class CIdleLoop {
public:
    CIdleLoop(CVstHost& host, CHostWindow& window) : mHost(host), mWindow(window) {}

    void run(int milliseconds)
    {
        const std::uint64_t end = hostMilliseconds() + static_cast<std::uint64_t>(milliseconds);
        do {
            tick();
            const std::uint64_t now = hostMilliseconds();
            if (now < end)
                hostSleep(static_cast<int>(end - now < idlePeriod ? end - now : idlePeriod));
        } while (hostMilliseconds() < end);
    }

private:
    void tick()
    {
        mHost.dispatch(effEditIdle);
        mWindow.handleEvents();
        if (mHost.requestedWidth > 0 && mHost.requestedHeight > 0)
            mWindow.resize(mHost.requestedWidth, mHost.requestedHeight);
    }

    CVstHost& mHost;
    CHostWindow& mWindow;
};

CErrorList* showEditor(CVstHost& host, const CEditorSettings& settings, CInlineArray<std::uint8_t, 1>& rgb,
                       int& width, int& height)
{
    if (!host.hasFlag(effFlagsHasEditor))
        return editorError("@drlstr_HostEditor_show_NoEditor The plug-in has no editor.");
    if (!editorRect(host, width, height))
        return editorError("@drlstr_HostEditor_show_NoRect effEditGetRect gave no editor size.");
    CHostWindow window;
    if (CErrorList* errors = window.open(width, height))
        return errors;
    if (host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window.systemHandle())) == 0)
        return editorError("@drlstr_HostEditor_show_OpenFailed effEditOpen failed: the plug-in opened no editor.");
    // The size may change once the editor is up.
    if (editorRect(host, width, height))
        window.resize(width, height);
    CIdleLoop loop(host, window);
    loop.run(settleTime);
    for (const CEditorSettings::CClick& click : settings.clicks) {
        window.press(click.x, click.y);
        loop.run(clickHold);
        window.release(click.x, click.y);
        loop.run(clickHold);
    }
    if (!settings.moves.params.isEmpty()) {
        if (CErrorList* errors = applyRenderSettings(host, settings.moves)) {
            host.dispatch(effEditClose);
            return errors;
        }
    }
    loop.run(settings.milliseconds);
    CErrorList* errors = nullptr;
    if (settings.isWholeScreen) {
        // The editor's own windows stay above the host's window.
        errors = window.captureScreen(rgb, width, height);
    } else {
        // A window that another program put over ours hides what the editor
        // drew there: on top again, the editor repaints before the picture.
        window.raise();
        loop.run(clickHold);
        width = window.width();
        height = window.height();
        errors = window.capture(rgb);
    }
    host.dispatch(effEditClose);
    return errors;
}

} // namespace

bool CEditorSettings::addClick(const char* text)
{
    char* end = nullptr;
    const long x = std::strtol(text, &end, 10);
    if (end == text || *end != ',' || x < 0 || x > 32767)
        return false;
    const char* second = end + 1;
    const long y = std::strtol(second, &end, 10);
    if (end == second || *end != 0 || y < 0 || y > 32767)
        return false;
    clicks.append(CClick{static_cast<int>(x), static_cast<int>(y)});
    return true;
}

CErrorList* runEditor(const char* plugin, const CEditorSettings& settings, int& width, int& height)
{
    width = 0;
    height = 0;
    CDualString folder;
    CErrorList* errors = prepareSettings(settings, folder);
    CInlineArray<std::uint8_t, 1> rgb;
    if (!errors) {
        CVstHost host;
        errors = host.load(plugin);
        if (!errors) {
            host.dispatch(effOpen);
            host.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(host.timeInfo.sampleRate));
            host.dispatch(effSetBlockSize, 0, 512);
            host.dispatch(effMainsChanged, 0, 1);
            errors = applyRenderSettings(host, settings.params);
            if (!errors)
                errors = showEditor(host, settings, rgb, width, height);
            host.dispatch(effMainsChanged, 0, 0);
        }
        host.unload();
    }
    removeSettingsFolder(folder);
    if (!errors)
        errors = writePngFile(settings.output, rgb.data(), width, height);
    return errors;
}

} // namespace drl
