/*
 * Builds a read-out's UI parameter child in init from the read-out's own attributes, then shows
 * and edits one element of it. The child reports back through the CUIParamUpdateHandler callbacks:
 * bindUIParam stores it, value changes rewrite the title, and activity changes set the disabled
 * state. initChilds applies "element" once the child exists. Mouse events go to the optional drag
 * controller before the text view sees them.
 */
#include "UI/Controls/CReadOut.h"

#include "Core/CAttrValue.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CUIParamController.h"

namespace drl {

CObject* CReadOut::create(CClassDescriptor* descriptor)
{
    return createObjectOfClass<CReadOut>(descriptor);
}

CReadOut::~CReadOut() = default;

void CReadOut::registerMembers(CClassDescriptor* descriptor)
{
    CTextView::registerMembers(descriptor);
    descriptor->setAttrHandler(CDualString("element"), &attrElementHandler);
}

CErrorList* CReadOut::init()
{
    if (CErrorList* errors = CTextView::init())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Setting -1 here makes initChilds' setElement see a change for any stored element other than
    // -1, so the title and the disabled state get set.
    element = -1;
    const CDualString bridgePath(getAttrString("bridge"));
    const CDualString sharedPath(getAttrString("shared-attribute"));
    hasSharedAttribute = !sharedPath.isEmpty();
    // With neither source, no child is made and uiParam stays null, so commitText treats the view
    // as a plain field.
    if (bridgePath.isEmpty() && sharedPath.isEmpty())
        return nullptr;
    CAttrMap overrides;
    // The child gets this read-out's bridge, selector and shared attribute through overrides.
    overrides.at("bridge").setFromText(bridgePath);
    overrides.at("group-selector").setFromText(getAttrString("group-selector"));
    overrides.at("shared-attribute").setFromText(sharedPath);
    const CDualString sharedName(getAttrString("shared-attribute-name"));
    if (!sharedName.isEmpty()) {
        // A live link to that attribute of the shared attribute object.
        CDualString link("{*/");
        link.append(sharedPath);
        link.append(" ");
        link.append(sharedName);
        link.append("}");
        overrides.at("shared-attribute-value").setFromText(link);
    }
    CUIParam* made = nullptr;
    if (CErrorList* errors =
            createChild(made, getAttrString("ui-param-tag"), CDualString("ui-param"), true, &overrides, nullptr))
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (getAttrBool("needs-ui-param-controller")) {
        CAttrMap controllerOverrides;
        // The controller finds the parameter by its full name; the cast leaves controller null if
        // creation failed or made another kind of object.
        controllerOverrides.at("ui-param").setFromText(made->fullName);
        CObject* child = nullptr;
        // Without a controller the read-out still shows and takes typed values.
        logAndDeleteErrors(createChild(child, getAttrString("ui-param-controller-tag"),
                                       CDualString("ui-param-controller"), true, &controllerOverrides, nullptr));
        controller = dynamic_cast<CUIParamController*>(child);
    }
    return nullptr;
}

CErrorList* CReadOut::initChilds()
{
    if (CErrorList* errors = CTextView::initChilds())
        return addError(errors, DRL_HERE, fullName, emptyString);
    if (CErrorList* errors = setElement(getAttrInt("element")))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CReadOut::attrElement(CAttrValue& value)
{
    // An element set later goes through the same path as in initChilds, and it is ignored until a
    // parameter is bound.
    return setElement(value.getInt(0));
}

CErrorList* CReadOut::setElement(std::int32_t newElement)
{
    // With no bound parameter, or the same element, there is nothing to refresh.
    if (uiParam == nullptr || newElement == element)
        return nullptr;
    element = newElement;
    if (CErrorList* errors = updateDisabled())
        return addError(errors, DRL_HERE, fullName, emptyString);
    // Refreshes the title as a value notice would; the 0, 0 range is ignored there.
    if (CErrorList* errors = onUIParamValuesChange(uiParam, 0, 0))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CReadOut::updateDisabled()
{
    const bool active = uiParam != nullptr && uiParam->updateActivity();
    if (CErrorList* errors = setDisabled(element < 0 || !active))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

void CReadOut::onUIParamActivityChange(CUIParam* param)
{
    // Notices from any parameter other than the bound one are ignored.
    if (param == nullptr || param != uiParam)
        return;
    logAndDeleteErrors(updateDisabled());
}

CDualString CReadOut::currentText()
{
    CDualString text;
    if (element != -1 && uiParam != nullptr)
        uiParam->getValueText(element, text, 0, -1, 0);
    return text;
}

CErrorList* CReadOut::setTitleNow(const CDualString& text)
{
    if (CErrorList* errors = setAttribute(CDualString("title"), text, true))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Every notice refreshes the text, whatever its element range.
CErrorList* CReadOut::onUIParamValuesChange(CUIParam* param, std::int32_t /*first*/, std::int32_t /*count*/)
{
    if (param == nullptr)
        return nullptr;
    // Cleared first, so element -1 or an empty text from the parameter falls back to
    // "default-value".
    valueText.assign(emptyString);
    if (element != -1)
        param->getValueText(element, valueText, 0, -1, 0);
    if (valueText.isEmpty())
        valueText = getAttrString("default-value");
    return setTitleNow(valueText);
}

// The view shows the parameter's own text again; a typed text that differs
// from it is applied as one edit gesture (one undo step), which the
// parameter's converter may reject.
CErrorList* CReadOut::commitText()
{
    // Only the first paragraph counts, trimmed; a wrapper with no paragraphs gives an empty text.
    CDualString typed(wrapper->paragraphCount() > 0 ? wrapper->getParagraph(0)->text.trim() : CDualString());
    if (uiParam == nullptr) {
        // Without a parameter, a shared attribute leaves the title alone; otherwise the title
        // becomes the typed text.
        if (!hasSharedAttribute)
            if (CErrorList* errors = setTitleNow(typed))
                return errors;
    } else {
        const CDualString current(currentText().trim());
        if (typed.isEmpty())
            typed = getAttrString("default-value");
        // The title goes back to the current value text before the typed text is applied.
        if (CErrorList* errors = setTitleNow(current))
            return errors;
        // A negative element, or a text equal to the current one, opens no edit.
        if (element >= 0 && CDualString::compare(typed, current) != 0) {
            uiParam->beginEdit(false, -1, nullptr);
            uiParam->setValueText(element, typed, 0);
            uiParam->endEdit();
        }
    }
    if (CErrorList* errors = CTextView::commitText())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// --- Mouse: the controller first, then the text view ------------------------------------------

CErrorList* CReadOut::onMousePress(CAttrMap& params)
{
    // The drag starts on this element before the text view handles the press.
    if (controller != nullptr)
        controller->beginDrag(CUIParamController::modeOffset, element, 1, nullptr);
    if (CErrorList* errors = CTextView::onMousePress(params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CReadOut::onMouseMove(CAttrMap& params)
{
    // Shift is passed on to the drag; the other two flags are fixed.
    if (controller != nullptr)
        controller->drag(params.at("is-shift").getBool(false), false, true);
    if (CErrorList* errors = CTextView::onMouseMove(params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CReadOut::onMouseRelease(CAttrMap& params)
{
    if (controller != nullptr)
        controller->endDrag();
    if (CErrorList* errors = CTextView::onMouseRelease(params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// A release outside every view ends the drag as a release does.
CErrorList* CReadOut::onMouseCancel()
{
    if (controller != nullptr)
        controller->endDrag();
    if (CErrorList* errors = CTextView::onMouseCancel())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// Disabling runs "mouse-exit", and a disabled view gets neither release nor
// cancel: a drag that is still open ends here.
CErrorList* CReadOut::onMouseExit()
{
    // An exit while the view is still enabled keeps the drag open, so a drag can move beyond the
    // view's bounds.
    if (controller != nullptr && controller->isDragging && isDisabledInChain())
        controller->endDrag();
    if (CErrorList* errors = CTextView::onMouseExit())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CReadOut::onMouseWheel(CAttrMap& params)
{
    // The wheel moves the same single element by "delta", with shift passed on.
    if (controller != nullptr)
        controller->applyWheel(params.at("delta").getReal(0.0), element, 1, params.at("is-shift").getBool(false));
    if (CErrorList* errors = CTextView::onMouseWheel(params))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
