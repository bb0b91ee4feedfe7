#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamUndoEntry.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CApplicationData.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryWriteBuffer.h"

namespace drl {

namespace {

// The first converter of a defined parameter, else null.
const CAudioParamConverter* converterOf(const CAudioParam& param)
{
    if (!param.info.isDefined || param.info.converters.isEmpty())
        return nullptr;
    return param.info.converters[0];
}

} // namespace

CAudioWrapper::CGlobalParam::CGlobalParam()
{
    dataBridge.owner = this;
}

CAudioWrapper::CGlobalParam::~CGlobalParam()
{
    dataBridge.connect(nullptr, 0);
    connect(nullptr, 0);
}

void CAudioWrapper::CGlobalParam::bind(CAudioParamCollector* collector, const CDualString& paramName,
                                       CApplicationData* dataStore, const CDualString& dataKey)
{
    store = dataStore;
    key = dataKey;
    param = collector->acquireParam(paramName);
    {
        CCriticalSectionLock held(param->lock);
        const CAudioParamConverter* cvt = converterOf(*param);
        const double* first = param->values.defaultElement(0);
        if (cvt != nullptr && first != nullptr)
            cvt->valueToText(defaultText, param->info, 0, first[0], param->values.data, CAudioParamConverter::modeNormal);
    }
    connect(collector, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(param)));
    applyStored();
    dataBridge.owner = this;
    dataBridge.connect(store, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&key)));
}

void CAudioWrapper::CGlobalParam::applyStored()
{
    const CDualString text = store->readString(key, defaultText);
    CAudioParamLockScope held(param->lock, nullptr);
    const CAudioParamConverter* cvt = converterOf(*param);
    if (cvt == nullptr)
        return;
    bool ok = false;
    const double value = cvt->textToValue(param->info, 0, text, &ok);
    if (ok)
        param->setValues(makeBlock(0, 0, 1, false, this, param->info.layout(), &value, &param->info.data), &held, {});
}

void CAudioWrapper::CGlobalParam::onNotify(const CBridgeMessage* message)
{
    const auto* change = static_cast<const CAudioParamChangeMessage*>(message);
    if (change->sender == static_cast<const void*>(this))
        return;
    // Called inside the setter, under the parameter's lock: only the text is
    // made here; the store is written once the lock is left, since the
    // store's bridges take other instances' parameter locks.
    const CAudioParamConverter* cvt = converterOf(*param);
    if (cvt == nullptr || param->values.elementCount(0) < 1)
        return;
    CDualString text;
    cvt->valueToText(text, param->info, 0, param->values.rowValues(0)[0], param->values.data,
                     CAudioParamConverter::modeNormal);
    change->scope->deferWrite(this, text);
}

void CAudioWrapper::CGlobalParam::writeDeferred(const CDualString& text)
{
    CMemoryWriteBuffer buffer(2048);
    CByteBlock bytes;
    CErrorList* errors = buffer.writeString(text);
    if (errors == nullptr)
        errors = buffer.takeData(bytes, false);
    if (errors == nullptr)
        errors = store->writeValue(key, bytes, this, CApplicationData::typeString);
    logAndDeleteErrors(errors);
}

void CAudioWrapper::CGlobalParam::CDataBridge::onNotify(const CBridgeMessage* message)
{
    if (message != nullptr && message->sender == static_cast<const void*>(owner))
        return;
    owner->applyStored();
}

// The host's input pin names become the input channel labels, as one undo
// step; nothing changes when they are the labels already. The pin names are
// copied under their lock first, so that no parameter lock is taken inside it.
void CAudioWrapper::importChannelLabels()
{
    CAudioParam* labels = paramCollector->acquireParam("plugin.modMain.io-params.in-channel-names");
    CDualStringList names;
    {
        CCriticalSectionLock held(pinNameLock);
        names.assign(pinNames);
    }
    bool same = true;
    for (int i = 0; i < names.count() && same; ++i)
        same = CDualString::compare(labels->getString(0, i), *names[i]) == 0;
    if (names.isEmpty() || same)
        return;
    auto* entry = new CAudioParamUndoEntry(CDualString("Channel label import"));
    for (int i = 0; i < names.count(); ++i)
        labels->setString(0, i, *names[i], this, entry, nullptr);
    interfaceBase->addEntry(entry, false);
}

} // namespace drl
