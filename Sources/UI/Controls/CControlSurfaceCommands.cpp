// The control surface's commands ("reset", "sel-next", "sel-prev",
// "toggle-freeform-drawing", the two timer events) and its curve files
// ("perform-csv-load", "perform-csv-save"). All of them act on the layers'
// parameters; the points follow through the parameters' change notices.
#include <cmath>

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CAttrValue.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/ReplaceFile.h"
#include "UI/CFileDialog.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CControlSurfaceCsv.h"
#include "UI/Controls/CControlSurfaceVisual.h"

namespace drl {

namespace {

// The converters' display mode of control-surface texts.
constexpr int surfaceTextMode = 3;


} // namespace

CControlSurfaceStructs::CLayerData* CControlSurface::currentLayerRecord() const
{
    return currentLayer >= 0 && currentLayer < layers.count() ? layers[currentLayer] : nullptr;
}

CErrorList* CControlSurface::reportFileError(const char* eventName, CErrorList* errors)
{
    if (CErrorList* commandErrors = runFailureCommand(CDualString(eventName), errors))
        return addError(commandErrors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

// A file that cannot be opened, or that holds more rows than the layer's
// parameters can take, changes nothing; a read error part way loads the rows
// read before it.
CErrorList* CControlSurface::onPerformCsvLoad(CAttrMap& params)
{
    CLayerData* layer = currentLayerRecord();
    if (layer == nullptr || layer->uiParamXY == nullptr)
        return nullptr;
    CDualString path;
    if (!CFileDialog::chosenFilePath(params, path))
        return reportFileError("error-csv-load");
    CControlSurfaceCsv csv(curveRowLimit(*layer));
    bool opened = false;
    if (CErrorList* errors = csv.readFile(path, opened)) {
        if (CErrorList* reported = reportFileError("error-csv-load", errors))
            return reported;
        if (!opened)
            return nullptr;
    }
    // Refused as soon as a row passed the limit: the rest is not read.
    if (csv.isOverLimit)
        return reportFileError("error-csv-load");
    csv.sortRows();
    return loadCurve(*layer, csv);
}

// The rows that the layer's curve element count and the count parameter's maximum allow.
std::int32_t CControlSurface::curveRowLimit(CLayerData& layer)
{
    std::int32_t limit = layer.uiParamXY->getElementCount(-1);
    if (layer.uiParamCount != nullptr) {
        const double most = std::floor(layer.uiParamCount->getMaxValue(0));
        if (most < static_cast<double>(limit))
            limit = most > 0.0 ? static_cast<std::int32_t>(most) : 0;
    }
    return limit;
}

CErrorList* CControlSurface::loadCurve(CLayerData& layer, const CControlSurfaceCsv& csv)
{
    // Freehand drawing goes off before the loaded curve replaces the points.
    if (CErrorList* errors = setFreeformDrawing(currentLayer, false))
        return addError(errors, DRL_HERE, fullName, emptyString);
    CUIParam* xy = layer.uiParamXY;
    const bool grouped = changeGroup.client != nullptr;
    if (grouped)
        changeGroup.addParam(xy);
    const int count = csv.rows.count();
    if (layer.uiParamCount != nullptr) {
        CUIParamValues value;
        value.values[0] = count;
        layer.uiParamCount->setValues(0, value);
    }
    CInlineArray<CUIParamValues, 8> records;
    for (const CControlSurfaceCsv::CRow& row : csv.rows) {
        CUIParamValues* record = records.push();
        *record = CUIParamValues();
        if (xy->bridge != nullptr) {
            record->values[0] = xy->bridge->valueToNorm(row.x, 0);
            const double y = xy->bridge->valueToNorm(xy->bridge->textToValue(*csv.texts[row.text], 1), 1);
            record->values[1] = y < 0.0 ? 0.0 : y > 1.0 ? 1.0 : y;
        }
    }
    xy->setNormValuesRange(0, count, records.data(), false, -1);
    if (grouped)
        changeGroup.commit(CDualString("CSV file load"));
    return nullptr;
}

// Writes x as the plain value with three decimals (the reader takes plain
// numbers only) and y as the parameter's text; the file is replaced whole.
CErrorList* CControlSurface::onPerformCsvSave(CAttrMap& params)
{
    CLayerData* layer = currentLayerRecord();
    if (layer == nullptr || layer->uiParamXY == nullptr)
        return nullptr;
    CDualString path;
    if (!CFileDialog::chosenFilePath(params, path))
        return reportFileError("error-csv-save");
    CUIParam* xy = layer->uiParamXY;
    CDualString text;
    CDualString y;
    for (int i = 0; i < layer->pointCount; ++i) {
        const CDualString x = CDualString::fromDouble(xy->getValues(i).values[0], 3);
        CControlSurfaceCsv::appendLine(text, x, xy->getValueText(i, y, surfaceTextMode, -1, 1));
    }
    CByteBlock bytes;
    CMemoryWriteBuffer buffer(1024);
    CErrorList* errors = buffer.writeText(text, false);
    if (errors == nullptr)
        errors = buffer.takeData(bytes, false);
    if (errors == nullptr)
        errors = replaceFileContents(path, bytes);
    if (errors == nullptr)
        return nullptr;
    return reportFileError("error-csv-save", errors);
}

// Resets every active layer's parameters (the count last) as one undo step.
// Without an interface client there is no undo to label: nothing happens.
CErrorList* CControlSurface::onReset(CAttrMap& params)
{
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (client == nullptr)
        return nullptr;
    const CDualString title(params.at("title").toString());
    CDualString label;
    if (title.isEmpty()) {
        label.assign("Control surface reset");
    } else {
        CDualString group;
        label.assign(title);
        label.append(" (");
        label.append(client->groupNameText(group, params.at("group").getInt(0)));
        label.append(") reset");
    }
    const std::int32_t undoId = client->createUndoData(label, false, -1);
    const bool ownUndo = undoId == -1;
    for (CLayerData* layer : layers) {
        if (layer->isInactive)
            continue;
        if (layer->uiParamFreeformDrawing != nullptr)
            layer->uiParamFreeformDrawing->resetValues(0, ownUndo, false, -1, undoId);
        CUIParam* values[valueParamCount];
        layer->valueParams(values);
        for (CUIParam* param : values)
            if (param != nullptr)
                param->resetValues(-1, ownUndo, false, -1, undoId);
        if (layer->uiParamCount != nullptr)
            layer->uiParamCount->resetValues(-1, ownUndo, false, -1, undoId);
    }
    if (undoId != -1)
        client->submitUndoData(undoId, emptyString);
    return nullptr;
}

CErrorList* CControlSurface::onSelNext()
{
    if (isSimpleXYParamMode)
        return nullptr;
    if (CErrorList* errors = selectNeighbourPoint(1))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CControlSurface::onSelPrev()
{
    if (isSimpleXYParamMode)
        return nullptr;
    if (CErrorList* errors = selectNeighbourPoint(-1))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CControlSurface::onToggleFreeformDrawing(CAttrMap&)
{
    CLayerData* layer = currentLayerRecord();
    if (layer == nullptr)
        return nullptr;
    if (CErrorList* errors = setFreeformDrawing(currentLayer, !layer->isFreeformDrawing))
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CControlSurface::onUnholdTimer()
{
    if (CErrorList* errors = stopUnholdTimer())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

CErrorList* CControlSurface::onUpdateTimer()
{
    if (CErrorList* errors = flushPointEdits())
        return addError(errors, DRL_HERE, fullName, emptyString);
    return nullptr;
}

} // namespace drl
