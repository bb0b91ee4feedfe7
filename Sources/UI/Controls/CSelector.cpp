/*
 * Builds and maintains the selector's button row and turns button events into selections.
 * initChilds reads the separator, links the title list so that its "values-changed" runs
 * rebuildButtons, builds the row and applies "active-button". rebuildButtons releases the old
 * buttons and makes each new one with makeButton: the button itself, a parameter holder carrying
 * its index, and the view commands from commandRows made by makeCommands. It then lays the row
 * out, applies activeIndex again and checks the active key with keepOrResetSelection. A click
 * reaches onButtonReleased, which passes the button's index to applySelection as a user choice;
 * subclasses show and store that choice through selectAndStore.
 */
#include "UI/Controls/CSelector.h"

#include "Core/CAttrValue.h"
#include "Core/CDualStringList.h"
#include "Core/CSharedAttribute.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"

namespace drl {

namespace {

// Position of the last occurrence of separator in text; -1 when none (or no separator).
int lastSeparator(const CDualString& text, const CDualString& separator)
{
    // An empty separator never matches, so keyOf and shownPartOf return the whole title.
    const int n = separator.length();
    if (n == 0)
        return -1;
    // Scans backwards from the last start that still fits, so the first match found is the last
    // one. For "Big|b" with "|", p starts at 4 and matches at 3. A text shorter than the separator
    // starts p below 0 and gives -1.
    for (int p = text.length() - n; p >= 0; --p) {
        int i = 0;
        while (i < n && text.unitAt(p + i) == separator.unitAt(i))
            ++i;
        if (i == n)
            return p;
    }
    return -1;
}

// One view command of a button: the button's mouse event and the selector's event it runs.
struct CommandRow {
    const char* name;
    const char* onEvent;
    const char* runEvent;
};

// Each row becomes one child command of every button. The order matters only for makeCommands,
// which adds the forwarded "xbutton" parameter on the last row.
const CommandRow commandRows[] = {
    {"cmd-release", "mouse-release", "button-released"},
    {"cmd-cancel", "mouse-cancel-r", "button-cancelled-r"},
    {"cmd-press-r", "mouse-press-r", "button-pressed-r"},
    {"cmd-release-r", "mouse-release-r", "button-released-r"},
    {"cmd-enter", "mouse-enter", "button-enter"},
    {"cmd-exit", "mouse-exit", "button-exit"},
    {"cmd-xbutton", "mouse-xbutton-release", "button-xbutton"},
};

// Sets the map entry named name from the text, so one map can be reused and overwritten for each
// button.
void selectorSetText(CAttrMap& map, const char* name, const CDualString& text)
{
    map.at(name).setFromText(text);
}

} // namespace

CSelector::CSelector() = default;

// The buttons are children: the tree destroys them.
CSelector::~CSelector()
{
    // Drops the title list link; clearing buttons only forgets the pointers.
    titleList.reset();
    buttons.clear();
}

void CSelector::registerMembers(CClassDescriptor* descriptor)
{
    CView::registerMembers(descriptor);
    descriptor->setAttrHandler(CDualString("active-button"), &attrActiveButtonHandler);
    descriptor->setEventHandler(CDualString("button-released"), &onButtonReleasedHandler);
    descriptor->setEventHandler(CDualString("button-enter"), &onButtonEnterHandler);
    descriptor->setEventHandler(CDualString("button-exit"), &onButtonExitHandler);
    descriptor->setEventHandler(CDualString("button-cancelled-r"), &onButtonCancelledRHandler);
    descriptor->setEventHandler(CDualString("button-pressed-r"), &onButtonPressedRHandler);
    descriptor->setEventHandler(CDualString("button-released-r"), &onButtonReleasedRHandler);
    descriptor->setEventHandler(CDualString("button-xbutton"), &onButtonXbuttonHandler);
    descriptor->setEventHandler(CDualString("rebuild-buttons"), &onRebuildButtonsHandler);
}

CErrorList* CSelector::initChilds()
{
    if (CErrorList* errors = CView::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The separator must be read before rebuildButtons, because makeButton and
    // keepOrResetSelection split titles with it.
    separator = getAttrString("separator-char");
    // The list is linked and listened to before the first rebuild, so the first rebuild already
    // resolves it and any later change of its items rebuilds the row.
    titleList.setup(this, emptyString, emptyString, nullptr, CDualString("button-title-list"));
    titleList.listen(CDualString("values-changed"), CDualString("rebuild-buttons"));
    if (CErrorList* errors = rebuildButtons())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Applied after the row exists, and not as a user choice, so the initial selection is shown
    // but not stored.
    if (CErrorList* errors = applySelection(getAttrInt("active-button"), false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// --- Titles --------------------------------------------------------------------------------

CDualString CSelector::keyOf(const CDualString& title, const CDualString& separatorText)
{
    const int at = lastSeparator(title, separatorText);
    // Example: "Big|b" with "|" gives "b"; a title without the separator is its own key.
    return at < 0 ? title : title.mid(at + 1, -1);
}

CDualString CSelector::shownPartOf(const CDualString& title, const CDualString& separatorText)
{
    const int at = lastSeparator(title, separatorText);
    return at < 0 ? title : title.mid(0, at);
}

std::int32_t CSelector::indexOf(CAttrMap& params)
{
    // The button's holder entry puts "index" into the event parameters. An integer is used as it
    // is; text is parsed, and a missing value, another type or unparsable text gives -1.
    const CAttrValue* value = params.findValue(CDualString("index"));
    if (value == nullptr)
        return -1;
    if (value->type == CAttrValue::typeInt)
        return value->intValue;
    if (value->type != CAttrValue::typeString || value->text == nullptr)
        return -1;
    bool ok = false;
    const int parsed = value->text->toInt(0, &ok);
    return ok ? parsed : -1;
}

// --- The row -------------------------------------------------------------------------------

CErrorList* CSelector::rebuildButtons()
{
    // The active button's real title is kept before its button is released, so that
    // keepOrResetSelection can compare keys.
    CDualString oldTitle;
    for (int i = 0; i < buttons.count(); ++i) {
        if (i == activeIndex)
            oldTitle = buttons[i]->getAttrString("real-title");
        buttons[i]->releaseChildBridged();
    }
    buttons.clear();

    // "button-count" is used only when the title list does not resolve; a resolved list sets the
    // count to its item count, which may be zero.
    std::int32_t count = getAttrInt("button-count");
    CDualStringList titles;
    if (CValueList* list = titleList.resolve()) {
        titles.assign(list->fullItems);
        count = titles.count();
    }
    // These attributes are shared by every button; makeButton adds the per-button entries
    // ("is-active", "real-title", "title") on each pass.
    CAttrMap attrs;
    if (!getAttrString("button-inner-border").isEmpty())
        selectorSetText(attrs, "inner-border", getAttrString("button-inner-border"));
    attrs.at("is-right-click-allowed").setInt(getAttrBool("is-right-click-allowed") ? 1 : 0);
    attrs.at("placement").setFromText("left");
    selectorSetText(attrs, "width", getAttrString("button-width"));
    if (!getAttrString("button-height").isEmpty())
        selectorSetText(attrs, "height", getAttrString("button-height"));
    if (!getAttrString("button-color").isEmpty())
        selectorSetText(attrs, "color", getAttrString("button-color"));

    for (int i = 0; i < count; ++i)
        if (CErrorList* errors = makeButton(i, attrs, titles))
            return addError(errors, DRL_HERE, fullName, emptyString);
    // The new row is laid out at once.
    if (CErrorList* errors = area != nullptr ? area->updateLayout() : nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The active index is applied to the new row without storing, before the key check decides
    // whether it still names the same choice.
    if (CErrorList* errors = refreshSelection())
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = keepOrResetSelection(oldTitle))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// A failed button leaves the row with the buttons made so far.
CErrorList* CSelector::makeButton(int index, CAttrMap& attrs, const CDualStringList& titles)
{
    // Uses the activeIndex from before the rebuild; refreshSelection corrects the row afterwards.
    attrs.at("is-active").setInt(index == activeIndex ? 1 : 0);
    // Without titles (no resolved list), every button shows and carries "?".
    if (index < titles.count()) {
        const CDualString& title = *titles[index];
        selectorSetText(attrs, "real-title", title);
        selectorSetText(attrs, "title", separator.isEmpty() ? title : shownPartOf(title, separator));
    } else {
        selectorSetText(attrs, "real-title", CDualString("?"));
        selectorSetText(attrs, "title", CDualString("?"));
    }
    // Buttons are named "button0", "button1" and so on, by row position.
    CDualString name("button");
    name.append(CDualString::fromInt(index, 0, 10));
    CObject* button = nullptr;
    CErrorList* errors = createChild(button, getAttrString("button-tag"), name, true, &attrs, nullptr);
    // The button joins the row even when createChild also reported errors, so the next rebuild
    // still releases it.
    if (button != nullptr) {
        button->overrides = nullptr;
        buttons.append(button);
    }
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);

    CObject* holder = nullptr;
    errors = button->createChild(holder, getAttrString("run-event-params-tag"), CDualString("run-event-params"), true,
                                 nullptr, nullptr);
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    CAttrMap entry;
    // This entry is what indexOf reads back as "index" when one of the button's commands runs a
    // selector event.
    entry.at("attr").setFromText("index");
    entry.at("value").setInt(index);
    CObject* param = nullptr;
    errors = holder->createChild(param, getAttrString("param-data-tag"), CDualString("param"), true, &entry, nullptr);
    if (param != nullptr)
        param->overrides = nullptr;
    if (errors != nullptr)
        return addError(errors, DRL_HERE, fullName, emptyString);
    // The commands take the holder's full name as their run-event parameters.
    if (CErrorList* failed = makeCommands(button, holder->fullName))
        return addError(failed, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CSelector::makeCommands(CObject* button, const CDualString& holderName)
{
    CAttrMap attrs;
    // The target and the parameter holder are the same for all seven commands; only the event pair
    // changes per row.
    selectorSetText(attrs, "run-event-target", fullName);
    selectorSetText(attrs, "run-event-params", holderName);
    constexpr int rowCount = sizeof(commandRows) / sizeof(commandRows[0]);
    for (int i = 0; i < rowCount; ++i) {
        const CommandRow& row = commandRows[i];
        attrs.at("on-event").setFromText(row.onEvent);
        attrs.at("run-event").setFromText(row.runEvent);
        if (i == rowCount - 1) // the extra buttons' command passes their number on
            attrs.at("run-event-forward-params").setFromText("xbutton");
        CObject* command = nullptr;
        CErrorList* errors =
            button->createChild(command, getAttrString("view-command-tag"), CDualString(row.name), true, &attrs, nullptr);
        if (command != nullptr)
            command->overrides = nullptr;
        if (errors != nullptr)
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    return nullptr;
}

// A row now too short for the active index shows no active button and stores nothing.
CErrorList* CSelector::keepOrResetSelection(const CDualString& oldTitle)
{
    // Example: active index 4 after the list shrinks to 3 items gives -1, with no store.
    if (activeIndex >= buttons.count()) {
        activeIndex = -1;
        return nullptr;
    }
    // Nothing to compare when no button was active or the old active button had no real title.
    if (activeIndex < 0 || oldTitle.isEmpty())
        return nullptr;
    const CDualString& newTitle = buttons[activeIndex]->getAttrString("real-title");
    const CDualString oldKey = separator.isEmpty() ? oldTitle : keyOf(oldTitle, separator);
    const CDualString newKey = separator.isEmpty() ? newTitle : keyOf(newTitle, separator);
    // With no separator the whole titles are compared. Example: "Big|b" then "Large|b" keep the
    // index; "Big|b" then "Small|s" do not.
    if (CDualString::compare(oldKey, newKey) == 0)
        return nullptr;
    // Setting -2 makes index 0 count as a change in selectAndStore, so the first button's choice
    // is stored as a user choice.
    activeIndex = -2;
    if (CErrorList* errors = applySelection(0, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CSelector::setButtonActive(int index)
{
    // A repeated index skips updating the buttons.
    if (index == activeIndex)
        return nullptr;
    // activeIndex becomes index only if index is inside the row; otherwise it stays -1. Every
    // button's "is-active" is written, and only the matching one gets 1.
    activeIndex = -1;
    for (int i = 0; i < buttons.count(); ++i) {
        if (i == index)
            activeIndex = i;
        if (CErrorList* errors = buttons[i]->setAttr<std::int32_t>(CDualString("is-active"), i == index ? 1 : 0, true))
            return addError(errors, DRL_HERE, fullName, emptyString);
    }
    return nullptr;
}

// --- Handlers ------------------------------------------------------------------------------

CErrorList* CSelector::refreshSelection()
{
    if (CErrorList* errors = applySelection(activeIndex, false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CSelector::attrActiveButton(CAttrValue& value)
{
    // The attribute value is taken as an integer (getInt with 0) and shown without storing.
    if (CErrorList* errors = applySelection(value.getInt(0), false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CSelector::onButtonReleased(CAttrMap& params)
{
    // A missing or unreadable index is -1, which leaves no button active and stores nothing,
    // because storedText refuses -1.
    if (CErrorList* errors = applySelection(indexOf(params), true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CSelector::onRebuildButtons()
{
    if (CErrorList* errors = rebuildButtons())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// The button events below are registered so that every view command has a target; they do nothing
// here and are virtual for selectors that react to them.
CErrorList* CSelector::onButtonEnter(CAttrMap&)
{
    return nullptr;
}

CErrorList* CSelector::onButtonExit(CAttrMap&)
{
    return nullptr;
}

CErrorList* CSelector::onButtonCancelledR(CAttrMap&)
{
    return nullptr;
}

CErrorList* CSelector::onButtonPressedR(CAttrMap&)
{
    return nullptr;
}

CErrorList* CSelector::onButtonReleasedR(CAttrMap&)
{
    return nullptr;
}

CErrorList* CSelector::onButtonXbutton(CAttrMap&)
{
    return nullptr;
}

CErrorList* CSelector::selectAndStore(int index, bool fromUser, CTarget<CSharedAttribute*>& shared)
{
    const std::int32_t previous = activeIndex;
    if (CErrorList* errors = setButtonActive(index))
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Only a user's choice that actually changed the index goes on to storing.
    if (activeIndex == previous || !fromUser)
        return nullptr;
    CSharedAttribute* store = shared.resolve();
    CDualString text;
    // No shared attribute or no stored text for the index keeps the new choice shown without
    // storing. The row is reverted only when storeSetting returns false.
    if (store == nullptr || !storedText(activeIndex, text) || storeSetting(store, text))
        return nullptr;
    // Not stored: the row shows the choice in force again.
    if (CErrorList* errors = setButtonActive(previous))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
