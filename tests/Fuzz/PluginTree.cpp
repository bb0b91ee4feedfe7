/*
 * Builds, once per process, a root with a notify server, an audio environment, a parameter
 * collector, an undo history and a master registry, each wired to the others through "^name"
 * attributes. makeTree also acquires the program's parameters, binds the registries, drops queued
 * changes and keeps the master's bank as the tree's state. The helpers write the master's bank or
 * program through writtenBy. restoreState activates that saved bank again and checks that it
 * writes back unchanged.
 */
#include "Fuzz/PluginTree.h"

#include <cmath>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Core/CClassDescriptor.h"
#include "Core/CMemoryReader.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"

namespace drl::fuzz {

namespace {

// The undo history of the registry, finding the collector by its name.
class CFuzzUndo : public CAudioParamUndo {
public:
    // The base init runs first, and any errors it returns are passed on before the collector is
    // looked up.
    CErrorList* init() override
    {
        if (CErrorList* errors = CAudioParamUndo::init())
            return errors;
        // Fills collector from the object named by the "param-collector" attribute; the result of
        // that lookup, null or errors, is what init returns.
        return findObjectByAttr(collector, CDualString("param-collector"), true);
    }
};

CPluginTree* makeTree()
{
    ensureSharedDocument();
    // The new descriptor gets the base undo members, so the "fuzz:undo" creator builds a CFuzzUndo
    // that takes the same attributes as the base class.
    CClassDescriptor* descriptor = classDescriptors.push();
    CAudioParamUndo::registerMembers(descriptor);
    DRL_FUZZ_CHECK(!failed(CObject::registerCreator("fuzz:undo", &createObjectOfClass<CFuzzUndo>, descriptor)));
    auto* made = new CPluginTree();
    made->root = new CObject();
    made->root->makeRoot();
    made->root->attachNotifyServer(new CNotifyServer());
    buildChild(made->root, "audio:audio-env", "audio-env", {{"viz-fps", "30.0"}});
    made->collector = dynamic_cast<CAudioParamCollector*>(
        buildChild(made->root, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}));
    // The registry's "param-undo" attribute refers to this child by its name, "interface-base".
    buildChild(made->root, "fuzz:undo", "interface-base", {{"undo-count-max", "4"}, {"param-collector", "^param-collector"}});
    made->master = dynamic_cast<CAudioParamRegistry*>(buildChild(
        made->root, "audio:param-registry", "param-registry",
        {{"hierarchy", "plugin.modMain"}, {"def-name-remap", "plugin=audio"}, {"is-master", "true"}, {"id", "1n62"},
         {"param-collector", "^param-collector"}, {"preset-naming", "Master preset"},
         {"param-undo", "^interface-base"}, {"preset-name-param", "plugin.modMain.preset-name"},
         {"group-names-param", "plugin.modMain.io-params.group-names"}, {"file", "FactoryROM.cbf"}}));
    DRL_FUZZ_CHECK(made->collector != nullptr && made->master != nullptr);
    // The parameters the plug-in's program holds, so that its seeds and
    // the tree's own state have the same items.
    for (const char* name :
         {"plugin.modMain.instance-name", "plugin.modMain.modMiravel.delay1", "plugin.modMain.modMiravel.delay1gain",
          "plugin.modMain.modMiravel.delay2", "plugin.modMain.modMiravel.delay2enable",
          "plugin.modMain.modMiravel.delay2gain", "plugin.modMain.modMiravel.delay2phase",
          "plugin.modMain.modMiravel.hp-enable", "plugin.modMain.modMiravel.hp-freq",
          "plugin.modMain.modMiravel.lp-enable", "plugin.modMain.modMiravel.lp-freq", "plugin.modMain.modOutGain.gain",
          "plugin.modMain.modOutGain.mute", "plugin.modMain.modOutGain.phaseinvert"})
        made->collector->acquireParam(CDualString(name));
    made->collector->bindRegistries();
    // Changes queued by acquiring and binding are dropped before the bank is written, so the saved
    // state holds no pending work.
    dropPending(*made);
    made->state = acquireBank(*made);
    return made;
}

} // namespace

CPluginTree& pluginTree()
{
    // Made on the first call and never destroyed, so every input shares one tree and must leave it
    // as state describes.
    static CPluginTree* tree = makeTree();
    return *tree;
}

void dropPending(CPluginTree& tree)
{
    delete tree.collector->pending;
    // Clearing the pointer keeps the next call from deleting the same object twice.
    tree.collector->pending = nullptr;
}

Bytes acquireBank(CPluginTree& tree)
{
    return writtenBy([&](COutputStream& out) { return tree.master->acquireBank(false, out); });
}

Bytes acquireProgram(CPluginTree& tree)
{
    return writtenBy([&](COutputStream& out) { return tree.master->acquirePreset(false, -1, -1, out); });
}

void restoreState(CPluginTree& tree)
{
    CMemoryReader reader(tree.state.data(), tree.state.size());
    DRL_FUZZ_CHECK(!failed(tree.master->activateBank(reader, true)));
    dropPending(tree);
    // After activation the bank must write back byte for byte as it was first saved.
    DRL_FUZZ_CHECK(acquireBank(tree) == tree.state);
}

void checkValuesInRange(CPluginTree& tree)
{
    for (auto at = tree.master->boundParams.begin(); !at.isEnd(); ++at) {
        const CAudioParam* param = at.value();
        const CAudioParamInfo& info = param->info;
        const CAudioParamStorage& values = param->values;
        // Parameters with no defined info, no layout or a data-typed layout are skipped.
        if (!info.isDefined || values.hasLayout == 0 || values.layout.isDataTyped())
            continue;
        const int stride = values.layout.stride();
        for (int g = 0; g < values.groupCount(); ++g) {
            const double* row = values.rowValues(g);
            for (int i = 0; row != nullptr && i < values.elementCount(g) * stride; ++i) {
                // j is the component within an element: with stride 2, i = 5 gives j = 1, so it is
                // checked against minValues[1] and maxValues[1].
                const int j = i % stride;
                DRL_FUZZ_CHECK(!std::isnan(row[i]));
                // Components with no stored bound get only the NaN check.
                if (j >= info.minValues.count() || j >= info.maxValues.count())
                    continue;
                // fmin and fmax accept a range whose minimum and maximum are given in either
                // order.
                const double low = std::fmin(info.minValues[j], info.maxValues[j]);
                const double high = std::fmax(info.minValues[j], info.maxValues[j]);
                DRL_FUZZ_CHECK(row[i] >= low && row[i] <= high);
            }
        }
    }
}

} // namespace drl::fuzz
