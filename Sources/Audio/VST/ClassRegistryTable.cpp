// The table of registry tags: every tag of the documents with the creator
// of its class and the class's member registration, sorted by tag.
//
// Rows whose class belongs to a later subsystem make a plain CObject with
// CObject's members until that class exists (the class is named beside the
// row); each is replaced by the class's own creator and registration.
//
// The table ties every subsystem into the one library, so it lives at the
// top, beside the plug-in's entry; Core only holds the registry mechanism.
#include "Audio/VST/ClassRegistryTable.h"

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CDCDAWContextObject.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterLPHP1Gen.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"
#include "Audio/Processes/CModBypass.h"
#include "Audio/Processes/CModDelay.h"
#include "Audio/Processes/CModDenorm.h"
#include "Audio/Processes/CModFilterIIR.h"
#include "Audio/Processes/CModGain.h"
#include "Audio/Processes/CModMSStereo.h"
#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/CAttrDoubler.h"
#include "Core/CObject.h"
#include "Other/CParamInterfaceUni.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStdEventBridge.h"
#include "Core/CTimer.h"
#include "UI/CColorSwatch.h"
#include "UI/CDynListPresets.h"
#include "UI/CDynListValueList.h"
#include "UI/CDynListWhatsNew.h"
#include "UI/CGlobalSettings.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CPluginControl.h"
#include "UI/CPresetManager.h"
#include "UI/CStateSwitch.h"
#include "UI/CStyle.h"
#include "UI/CUIEventBridge.h"
#include "UI/CUIParam.h"
#include "UI/CTextView.h"
#include "UI/CURLOpener.h"
#include "UI/CValueList.h"
#include "UI/CValueListAudio.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Controls/CControlSurfaceLayer.h"
#include "UI/Controls/CControlSurfaceVisual.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CGlobalTexture.h"
#include "UI/Controls/CGradient.h"
#include "UI/Controls/CHistory.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CLastCheckDate.h"
#include "UI/Controls/CParamGroupController.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CPluginInfoList.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CRuler.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/CSelectorPalette.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Controls/CWinErrorMessage.h"
#include "UI/CView.h"
#include "UI/CViewColorSlot.h"
#include "UI/CViewCommand.h"
#include "UI/CViewState.h"
#include "UI/CVizExchange.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"

namespace drl {

// clang-format off
const CClassRegistryEntry classRegistryTable[] = {
    {"audio:audio-env",                            createObjectOfClass<CAudioEnv>, CObject::registerMembers},
    {"audio:cctable",                              createObjectOfClass<CAudioCCTable>, CObject::registerMembers},
    {"audio:cvt-enum",                             createObjectOfClass<CAudioParamConverterEnum>, CAudioParamConverterEnum::registerMembers},
    {"audio:cvt-freq",                             createObjectOfClass<CAudioParamConverterFreq>, CObject::registerMembers},
    {"audio:cvt-gain",                             createObjectOfClass<CAudioParamConverterGain>, CObject::registerMembers},
    {"audio:cvt-real",                             createObjectOfClass<CAudioParamConverterReal>, CObject::registerMembers},
    {"audio:cvt-text",                             createObjectOfClass<CAudioParamConverterText>, CObject::registerMembers},
    {"audio:cvt-time",                             createObjectOfClass<CAudioParamConverterTime>, CObject::registerMembers},
    {"audio:dcdaw-context",                        createObjectOfClass<CDCDAWContextObject>, CObject::registerMembers},
    {"audio:ext-param",                            createObjectOfClass<CAudioExtParam>, CObject::registerMembers},
    {"audio:ext-param-list",                       createObjectOfClass<CAudioExtParamList>, CObject::registerMembers},
    {"audio:fltgen-array",                         createObjectOfClass<CAudioFilterGenArray>, CObject::registerMembers},
    {"audio:fltgen-array-item",                    createObjectOfClass<CAudioFilterGenArrayItem>, CObject::registerMembers},
    {"audio:fltgen-bypass",                        createObjectOfClass<CAudioFilterBypassGen>, CObject::registerMembers},
    {"audio:fltgen-lphp1",                         createObjectOfClass<CAudioFilterLPHP1Gen>, CObject::registerMembers},
    {"audio:fltgen-serial",                        createObjectOfClass<CAudioFilterSerialGen>, CObject::registerMembers},
    {"audio:fltgen-serial-item",                   createObjectOfClass<CAudioFilterSerialGenItem>, CObject::registerMembers},
    {"audio:interface-base",                       createObjectOfClass<CAudioInterfaceBase>, CAudioInterfaceBase::registerMembers},
    {"audio:interface-client",                     createObjectOfClass<CAudioInterfaceClient>, CAudioInterfaceClient::registerMembers},
    {"audio:modBypass",                            createObjectOfClass<CModBypassDef>, CObject::registerMembers},
    {"audio:modDelay",                             createObjectOfClass<CModDelayDef>, CObject::registerMembers},
    {"audio:modDenorm",                            createObjectOfClass<CModDenormDef>, CObject::registerMembers},
    {"audio:modFilterIIR",                         createObjectOfClass<CModFilterIIRDef>, CObject::registerMembers},
    {"audio:modGain",                              createObjectOfClass<CModGainDef>, CObject::registerMembers},
    {"audio:modMSStereo",                          createObjectOfClass<CModMSStereoDef>, CObject::registerMembers},
    {"audio:modNode",                              createObjectOfClass<CModNodeDef>, CObject::registerMembers},
    {"audio:modOutput",                            createObjectOfClass<CModOutputDef>, CObject::registerMembers},
    {"audio:param",                                createObjectOfClass<CAudioParamDef>, CObject::registerMembers},
    {"audio:param-alloc",                          createObjectOfClass<CAudioParamAllocDef>, CObject::registerMembers},
    {"audio:param-collector",                      createObjectOfClass<CAudioParamCollector>, CObject::registerMembers},
    {"audio:param-registry",                       createObjectOfClass<CAudioParamRegistry>, CObject::registerMembers},
    {"audio:param-remap",                          createObjectOfClass<CAudioParamRemapDef>, CObject::registerMembers},
    {"audio:process-bypass-state",                 createObjectOfClass<CAudioProcessBypassStateDef>, CObject::registerMembers},
    {"audio:process-def",                          createObjectOfClass<CAudioProcessDef>, CObject::registerMembers},
    {"audio:process-link",                         createObjectOfClass<CAudioProcessLinkDef>, CObject::registerMembers},
    {"audio:viz-collector",                        createObjectOfClass<CAudioVizCollector>, CObject::registerMembers},
    {"brushset",                                   createObjectOfClass<CBrushSetObject>, CBrushSetObject::registerMembers},
    {"core:attr-doubler",                          createObjectOfClass<CAttrDoubler>, CAttrDoubler::registerMembers},
    {"core:object",                                createObjectOfClass<CObject>, CObject::registerMembers},
    {"core:shared-attribute",                      createObjectOfClass<CSharedAttribute>, CSharedAttribute::registerMembers},
    {"core:timer",                                 createObjectOfClass<CTimer>, CTimer::registerMembers},
    {"font",                                       createObjectOfClass<CFontObject>, CFontObject::registerMembers},
    {"imageset",                                   createObjectOfClass<CImageSetObject>, CImageSetObject::registerMembers},
    {"other:param-interface-base-connector-uni",   createObjectOfClass<CParamInterfaceBaseConnectorUni>, CObject::registerMembers},
    {"other:param-interface-client-connector-uni", createObjectOfClass<CParamInterfaceClientConnectorUni>, CParamInterfaceClientConnector::registerMembers},
    {"palette",                                    createObjectOfClass<CPaletteObject>, CPaletteObject::registerMembers},
    {"ui:button-ab",                               createObjectOfClass<CButtonAB>, CButtonAB::registerMembers},
    {"ui:button-base",                             createObjectOfClass<CButton>, CButton::registerMembers},
    {"ui:color-swatch",                            createObjectOfClass<CColorSwatch>, CObject::registerMembers},
    {"ui:control-surface",                         createObjectOfClass<CControlSurface>, CControlSurface::registerMembers},
    {"ui:control-surface-layer",                   createObjectOfClass<CControlSurfaceLayer>, CControlSurfaceLayer::registerMembers},
    {"ui:dynlist-presets",                         createObjectOfClass<CDynListPresets>, CDynListPresets::registerMembers},
    {"ui:dynlist-value-list",                      createObjectOfClass<CDynListValueList>, CDynListValueList::registerMembers},
    {"ui:dynlist-whats-new",                       createObjectOfClass<CDynListWhatsNew>, CObject::registerMembers},
    {"ui:frame",                                   createObjectOfClass<CFrame>, CView::registerMembers},
    {"ui:global-settings",                         createObjectOfClass<CGlobalSettings>, CGlobalSettings::registerMembers},
    {"ui:history",                                 createObjectOfClass<CHistory>, CHistory::registerMembers},
    {"ui:knob",                                    createObjectOfClass<CKnob>, CKnob::registerMembers},
    {"ui:knob-labels",                             createObjectOfClass<CKnobLabels>, CKnobLabels::registerMembers},
    {"ui:last-check-date",                         createObjectOfClass<CLastCheckDate>, CLastCheckDate::registerMembers},
    {"ui:overlay-global-light",                    createObjectOfClass<CGlobalTexture>, CView::registerMembers},
    {"ui:overlay-gradient",                        createObjectOfClass<CGradient>, CView::registerMembers},
    {"ui:param-bridge",                            createObjectOfClass<CParamBridge>, CParamBridge::registerMembers},
    {"ui:param-data",                              createObjectOfClass<CObject>, CObject::registerMembers},
    {"ui:param-group-controller",                  createObjectOfClass<CParamGroupController>, CParamGroupController::registerMembers},
    {"ui:param-group-selector",                    createObjectOfClass<CParamGroupSelector>, CParamGroupSelector::registerMembers},
    {"ui:picture",                                 createObjectOfClass<CPicture>, CView::registerMembers},
    {"ui:plugin-control",                          createObjectOfClass<CPluginControl>, CPluginControl::registerMembers},
    {"ui:plugin-infolist",                         createObjectOfClass<CPluginInfoList>, CPluginInfoList::registerMembers},
    {"ui:preset-manager",                          createObjectOfClass<CPresetManager>, CPresetManager::registerMembers},
    {"ui:readout",                                 CReadOut::create, CReadOut::registerMembers},
    {"ui:ruler",                                   createObjectOfClass<CRuler>, CRuler::registerMembers},
    {"ui:scroller-bar",                            createObjectOfClass<CScrollerBar>, CScrollerBar::registerMembers},
    {"ui:selector-palette",                        createObjectOfClass<CSelectorPalette>, CSelectorPalette::registerMembers},
    {"ui:selector-scale",                          createObjectOfClass<CSelectorScale>, CSelectorScale::registerMembers},
    {"ui:shadow",                                  createObjectOfClass<CFrame>, CView::registerMembers},
    {"ui:state-data",                              createObjectOfClass<CObject>, CObject::registerMembers},
    {"ui:state-switch",                            createObjectOfClass<CStateSwitch>, CObject::registerMembers},
    {"ui:style",                                   createObjectOfClass<CStyle>, CStyle::registerMembers},
    {"ui:textview",                                CTextView::create, CTextView::registerMembers},
    {"ui:textview-p",                              createObjectOfClass<CObject>, CObject::registerMembers},
    {"ui:ui-event-bridge",                         createStdEventBridge<CUIEventBridge>, CObject::registerMembers},
    {"ui:ui-param",                                createObjectOfClass<CUIParam>, CUIParam::registerMembers},
    {"ui:ui-param-controller",                     createObjectOfClass<CUIParamController>, CUIParamController::registerMembers},
    {"ui:url-opener",                              createObjectOfClass<CURLOpener>, CURLOpener::registerMembers},
    {"ui:value-list",                              createObjectOfClass<CValueListAudio>, CValueListAudio::registerMembers},
    {"ui:value-list-manual",                       createObjectOfClass<CValueList>, CValueList::registerMembers},
    {"ui:view",                                    createObjectOfClass<CView>, CView::registerMembers},
    {"ui:view-color-slot",                         createObjectOfClass<CViewColorSlot>, CObject::registerMembers},
    {"ui:view-command",                            createObjectOfClass<CViewCommand>, CObject::registerMembers},
    {"ui:view-state",                              createObjectOfClass<CViewState>, CObject::registerMembers},
    {"ui:viz-exchange",                            createObjectOfClass<CVizExchange>, CVizExchange::registerMembers},
    {"ui:win-error-message",                       createObjectOfClass<CWinErrorMessage>, CWinErrorMessage::registerMembers},
    {"ui:window-closer",                           createObjectOfClass<CWindowCloser>, CWindowCloser::registerMembers},
    {"ui:window-drag",                             createObjectOfClass<CWinDrag>, CView::registerMembers},
    {"ui:window-opener",                           createObjectOfClass<CWindowOpener>, CWindowOpener::registerMembers},
    {"ui:window-renderer",                         createObjectOfClass<CWindowRenderer>, CWindowRenderer::registerMembers},
    {"ui:window-shared-data",                      createObjectOfClass<CWindowSharedData>, CWindowSharedData::registerMembers},
    {"", nullptr, nullptr},
};
// clang-format on

} // namespace drl
