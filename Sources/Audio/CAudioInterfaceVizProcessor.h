#pragma once
// The editor-side consumer of visualisation messages of one interface
// client (the editor's visualisation exchange). The client hands it the
// start, stop and clear signals of the audio side and the "viz-data" and
// "export-slot-names" messages, whose bodies it reads itself.
namespace drl {

class CErrorList;
class CInputStream;

class CAudioInterfaceVizProcessor {
public:
    virtual ~CAudioInterfaceVizProcessor() = default;
    // Signals without an answer: processing started or stopped, or the
    // audio side dropped its pending visualisation records.
    virtual void onStartViz() = 0;
    virtual void onStopViz() = 0;
    virtual void onClearClient() = 0;
    // The stream stands just after the command name.
    virtual CErrorList* onVizData(CInputStream& message) = 0;
    virtual CErrorList* onExportSlotNames(CInputStream& message) = 0;
    // The consumer's own display rate (frames per second).
    virtual double getVizFps() = 0;

    // The audio side reports visualisation running (set by the consumer).
    bool isVizActive = false;
};

} // namespace drl
