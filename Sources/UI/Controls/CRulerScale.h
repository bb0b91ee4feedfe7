#pragma once
// The computation behind a ruler: from a value range, the axis positions of
// its two ends, step settings and a label format it makes the positions of
// the marks (by kind: 0 minor, 1 major, 2 end) and the labels (a position
// and a text each). Positions are axis pixels from the origin of the ruled
// view's total rectangle. It draws nothing; the ruler writes the inputs and
// calls compute before every update. User-interface thread only.
#include <cstdint>

#include "Core/CCheckedObject.h"
#include "Core/CDualString.h"
#include "Core/CInlineArray.h"
#include "Core/CTreeMap.h"
#include "UI/CTarget.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"

namespace drl {

class CObject;

struct CRulerLabel : public CCheckedObject {
    double position = 0.0;
    CDualString text;
};

struct CRulerStepping : public CCheckedObject {
    double minorStep = 0.0;
    double majorStep = 0.0;
};

class CRulerScale {
public:
    // Most candidates one stepped pass or one line level considers: a step
    // tiny against the range would otherwise run for a very long time.
    static constexpr int maxCandidates = 10000;

    CRulerScale() = default;
    CRulerScale(const CRulerScale&) = delete;
    CRulerScale& operator=(const CRulerScale&) = delete;

    // Rebuilds origin, span, marks, labels and labelValues from the inputs.
    void compute(bool rejectBeyondEnd);
    void addEndMarks();
    void addSteppedMarks(bool isMajor, bool rejectBeyondEnd);
    // False when a level overflowed the line count (no further level follows).
    bool addLineMarks(double first, double step, bool firstLevel);
    void resolveDuplicateLabels(int keepCount);
    void appendLabel(const CRulerLabel& label);

    // The text of one label: a title of the list when there is one, else the
    // value formatted with format (empty when the format is not accepted).
    static CDualString formatLabel(double value, bool isLog, const CDualString& format, CValueList* titles,
                                   double min, double max);
    // Whether format is literal text, "%%" and exactly one conversion
    // %[-+ #0][width][.precision] of f, F, e, E, g or G, width and precision
    // at most 99: the only formats given a double.
    static bool isValidLabelFormat(const char* format);
    // An optional "-", digits, and at most one "." or "," followed by
    // digits; false for anything else.
    static bool parsePlainNumber(const CDualString& text, double& out);

    // Value to axis: fraction of the range (skewed), its offset from the origin, its position.
    double fractionOf(double value) const;
    double offsetOf(double value) const;
    double positionOf(double value) const { return origin + offsetOf(value); }

    // --- Inputs and outputs -------------------------------------------------------------
    double startPos = 0.0;
    double endPos = 0.0;
    CTreeMap<std::int32_t, CInlineArray<double, 4>> marks;
    bool isLabelsLinear = false;
    bool isLog = false;
    bool isWaveform = false;
    CDualString labelFormat;
    double labelSize = 0.0;
    COwningArray<CRulerLabel, 4> labels;
    std::int32_t lineCount = 0;
    // The line mode's texts come from this parameter's bridge (not owned; may be null).
    CUIParam* lineParam = nullptr;
    COwningArray<CRulerStepping, 4> steppings;
    double minPairSpacing = 0.0;
    double skew = 1.0;
    double stepMinor = 0.0;
    double stepMajor = 0.0;
    CTarget<CValueList*> titles;
    double minValue = 0.0;
    double maxValue = 1.0;
    double visibleStart = 0.0;
    double visibleEnd = 0.0;
    double origin = 0.0;
    CInlineArray<double, 4> labelValues;
    double span = 0.0;

private:
    void addMark(std::int32_t kind, double position);
    // A label with the text of value and its value; nothing when the position is not finite.
    void addValueLabel(double position, double value);
    CDualString textOf(double value) const;
    // The line mode's text of the normalised height h.
    CDualString lineText(double h) const;
    void runSteppedPasses(bool rejectBeyondEnd);
    void considerCandidate(double value, bool isMajor, bool rejectBeyondEnd, double& lastMark, double& lastLabel);
    void considerLogCandidates(bool isMajor, bool rejectBeyondEnd, double& lastMark, double& lastLabel);
    void considerLinearCandidates(double step, bool isMajor, bool rejectBeyondEnd, double& lastMark,
                                  double& lastLabel);
    void addTitleLabels();
    void checkFormat();

    // The titles list resolved for the compute in progress (null otherwise).
    CValueList* currentTitles = nullptr;
    // The last format that was logged as rejected, so that it is logged once.
    CDualString rejectedFormat;
};

} // namespace drl
