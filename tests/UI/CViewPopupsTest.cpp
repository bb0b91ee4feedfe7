// The base view's window events: popups opened next to the view (with a
// recording stand-in for the window opener), the close handshake with a
// stand-in closer, popup results along chains of targets, error popups.
#include <gtest/gtest.h>

#include "UI/ViewStateTestSupport.h"

namespace drl {
namespace {

using namespace test;

using ViewPopups = StateTreeTest;
using Request = CStandInSharedData::Request;
using AttrTexts = std::vector<std::pair<const char*, const char*>>;

// Builds an event parameter map from name and text pairs, parsing each value from its text.
CAttrMap toggleParams(const AttrTexts& texts)
{
    CAttrMap params;
    for (const auto& [name, text] : texts)
        params.at(name).setFromText(text);
    return params;
}

TEST_F(ViewPopups, RequestsArePlacedNamedAndFiltered)
{
    // Scale 2 doubles the shifts. Shift-x 5 moves the first request to 130, ten past the 120 of
    // the unshifted third request, and shift-y 3 turns its 100 into 106.
    ScaleGuard scale2(2.0);
    const struct {
        const char* view;
        AttrTexts params;
        const char* x;
        const char* y;
        const char* constrainY;
        const char* width;
    } cases[] = {
        // Upper half: below the view, no constraint; the shifts are scaled.
        {"win.opener", {{"shift-x", "5"}, {"shift-y", "3"}, {"tag", "t"}, {"title", "T"}}, "130.0000", "106.0000", "<absent>", "compact"},
        // Lower half: also "constrain-y", above the view.
        {"win.low", {{"shift-y", "3"}}, "120.0000", "226.0000", "188.0000", "compact"},
        {"win.opener", {{"is-same-width", "true"}, {"width-modif", "4"}}, "120.0000", "100.0000", "<absent>", "34.0000"},
        {"win.opener", {{"is-manual-coords", "true"}, {"shift-x", "5"}, {"shift-y", "3"}}, "110.0000", "56.0000", "<absent>", "compact"},
    };
    int number = 0;
    for (const auto& c : cases) {
        CAttrMap params = toggleParams(c.params);
        params.at("popup-tag").setFromText("ui:confirm");
        // No popup is open, so each toggle asks the window opener for a new one.
        ASSERT_EQ(view(c.view)->runEvent("popup-toggle", params), nullptr);
        // Requests accumulate across the cases, so the count is the running case number.
        ASSERT_EQ(shared()->requests.size(), static_cast<size_t>(++number));
        const Request& r = shared()->requests.back();
        EXPECT_EQ(r.name, "popup-" + std::to_string(number)); // one counter per editor
        EXPECT_EQ(r.opener, "ui." + std::string(c.view));
        EXPECT_EQ(r.tag, "ui:confirm");
        EXPECT_EQ(r.param("opener"), r.opener);
        EXPECT_EQ(r.param("window-x"), c.x) << c.view;
        EXPECT_EQ(r.param("window-y"), c.y) << c.view;
        EXPECT_EQ(r.param("constrain-y"), c.constrainY) << c.view;
        EXPECT_EQ(r.param("popup-width"), c.width) << c.view;
        // The placement options and do-showerror are consumed by the view and are not passed on as
        // request parameters.
        for (const char* gone : {"tag", "shift-x", "shift-y", "is-same-width", "is-manual-coords", "width-modif",
                                 "do-showerror"})
            EXPECT_EQ(r.param(gone), "<absent>") << gone;
        // The view records its popup only when the window layer reports it.
        EXPECT_TRUE(view(c.view)->popupWindowName.isEmpty());
    }
    EXPECT_EQ(shared()->requests.front().param("title"), "T"); // other entries pass on
}

TEST_F(ViewPopups, ToggleClosesReopensOrFindsThePopupGone)
{
    CView* v = view("win.opener");
    // Parameters of popup-created, as the window layer reports an opened popup.
    CAttrMap created = toggleParams({{"window", "ui.renderer"}, {"is-popup", "1"}});
    CAttrMap toggle = toggleParams({{"popup-tag", "ui:list"}, {"do-showerror", "true"}});
    ASSERT_EQ(v->runEvent("popup-toggle", toggle), nullptr);
    // do-showerror becomes the request's showErrors flag instead of a parameter.
    EXPECT_TRUE(shared()->requests.back().showErrors);
    // Only popup-created records the window name and marks the popup open.
    ASSERT_EQ(v->runEvent("popup-created", created), nullptr);
    EXPECT_EQ(str(v->popupWindowName), "ui.renderer");
    EXPECT_TRUE(v->isPopupOpen);
    // Open: the toggle closes it and asks for nothing.
    ASSERT_EQ(v->runEvent("popup-toggle", toggle), nullptr);
    EXPECT_EQ(renderer()->events, (std::vector<std::string>{"close-window"}));
    EXPECT_EQ(shared()->requests.size(), 1u);
    EXPECT_TRUE(v->popupWindowName.isEmpty());
    EXPECT_FALSE(v->isPopupOpen);
    // Always-create: closes it and asks for a new one, naming the closed window.
    ASSERT_EQ(v->runEvent("popup-created", created), nullptr);
    toggle.at("is-popup-toggle-always-create").setFromText("true");
    ASSERT_EQ(v->runEvent("popup-toggle", toggle), nullptr);
    ASSERT_EQ(shared()->requests.size(), 2u);
    // The new request names the window it closed, and the view keeps that name until the next
    // popup-created.
    EXPECT_EQ(shared()->requests.back().closed, "ui.renderer");
    EXPECT_EQ(str(v->popupWindowName), "ui.renderer");
    // A popup closed by other means: the next toggle asks for a new one at once.
    created.at("window").setFromText("ui.gone");
    // ui.gone names no window, so the next toggle finds nothing to close and asks at once, with no
    // window closed.
    ASSERT_EQ(v->runEvent("popup-created", created), nullptr);
    CAttrMap plain = toggleParams({{"popup-tag", "ui:list"}});
    ASSERT_EQ(v->runEvent("popup-toggle", plain), nullptr);
    ASSERT_EQ(shared()->requests.size(), 3u);
    EXPECT_EQ(shared()->requests.back().closed, "");
    // No popup tag: nothing is asked for.
    CAttrMap empty;
    // With no popup-tag the toggle still returns success.
    ASSERT_EQ(v->runEvent("popup-toggle", empty), nullptr);
    EXPECT_EQ(shared()->requests.size(), 3u);
}

TEST_F(ViewPopups, WithoutSharedDataTheToggleLogsAndDoesNothing)
{
    LogCapture log;
    // Destroying the shared data removes the opener that the toggle needs.
    CObject::destroyTree(shared());
    CAttrMap toggle = toggleParams({{"popup-tag", "ui:list"}});
    ASSERT_EQ(view("win.opener")->runEvent("popup-toggle", toggle), nullptr);
    const Strings lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // The failure is logged with the view's path instead of being returned as an error.
    EXPECT_EQ(lines.back(), "Window shared data not found // ui.win.opener");
}

TEST_F(ViewPopups, CloseHandshakeAndCloseWindow)
{
    CView* v = view("win.opener");
    CAttrMap request = toggleParams({{"queue-id", "7"}, {"window-closer", "ui.closer"}});
    // pre-close-window answers the named closer with confirm and the event's queue id.
    ASSERT_EQ(v->runEvent("pre-close-window", request), nullptr);
    CAttrMap noId = toggleParams({{"window-closer", "ui.closer"}});
    // Without a queue-id a direct deny carries id 0.
    ASSERT_EQ(v->answerWindowCloser(noId, false), nullptr);
    EXPECT_EQ(closer()->answers, (std::vector<std::string>{"confirm 7 ui.win.opener", "deny 0 ui.win.opener"}));
    CAttrMap lost = toggleParams({{"queue-id", "1"}, {"window-closer", "ui.nobody"}});
    // An unknown closer comes back as an error naming it.
    EXPECT_NE(firstMessage(v->runEvent("pre-close-window", lost)).find("Unable to find object 'ui.nobody'"),
              std::string::npos);
    ASSERT_EQ(v->runEvent("close-window"), nullptr);
    EXPECT_EQ(renderer()->events, (std::vector<std::string>{"close-window"}));
}

TEST_F(ViewPopups, ResultsTravelAlongTargetsAndStopAtALoop)
{
    LogCapture log;
    CAttrMap result = toggleParams({{"x", "3"}});
    // No target: the commands run, then the window closes its popup.
    ASSERT_EQ(view("win.opener")->runEvent("popup-result", result), nullptr);
    EXPECT_EQ(heard(), (Strings{"ui.target hear <absent> x=3"}));
    EXPECT_EQ(renderer()->events, (std::vector<std::string>{"popup-close"}));
    const struct {
        const char* view;
        const char* loopAt;
    } loops[] = {{"win.self", "ui.win.self"}, {"win.r1", "ui.win.r1"}};
    for (const auto& l : loops) {
        // The journal is cleared so that heard counts only this case.
        journal().clear();
        ASSERT_EQ(view(l.view)->runEvent("popup-result", result), nullptr) << l.view;
        EXPECT_EQ(heard().size(), 1u) << l.view; // the first pass ran the commands once
        EXPECT_EQ(log.lines().back(), std::string("Infinite loop caused by popup-result-target // ") + l.loopAt);
    }
}

TEST_F(ViewPopups, ErrorMessagePopup)
{
    CView* v = view("win.opener");
    // With no errors there is nothing to show: the call returns false and makes no request.
    EXPECT_FALSE(v->showErrorMessage(nullptr, "Title", true));
    EXPECT_TRUE(shared()->requests.empty());
    CErrorList* errors = addError(nullptr, DRL_HERE, emptyString, "@drlstr_Test_Failure Broken file.");
    // The title is trimmed of spaces and the CR LF, and the message starts at the error's text
    // after its leading token.
    EXPECT_TRUE(v->showErrorMessage(errors, "  Load failed \r\n", false));
    ASSERT_EQ(shared()->requests.size(), 1u);
    const Request& r = shared()->requests.back();
    EXPECT_EQ(r.tag, "ui:win-error-message");
    // The false argument leaves showErrors off in the request.
    EXPECT_FALSE(r.showErrors);
    EXPECT_EQ(r.param("title"), "Load failed");
    EXPECT_EQ(r.param("title-message").find("Broken file."), 0u);
    EXPECT_EQ(r.param("title-message").back(), '.');
    EXPECT_EQ(r.param("is-copy-to-clipboard-hidden"), "true");
    EXPECT_EQ(r.param("is-popup-toggle-always-create"), "true");
    // The error popup is owned by the view's window, ui.win.
    EXPECT_EQ(r.param("owner-window"), "ui.win");
}

} // namespace
} // namespace drl
