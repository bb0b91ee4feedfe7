// Presets and banks. The input's first byte picks the reader, the rest is the
// data set: read as a preset or a bank (one that reads is written; its
// stable written form reads back and is written again to the same bytes),
// or handed to the master registry of a plug-in-like tree (shared document, embedded factory bank) as a preset or
// bank to activate or as a preset stream to apply. A refused preset or bank
// leaves every value of the registry as it was; an accepted one is undone by
// activating the saved state, which must read back the same.
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Core/CClassDescriptor.h"
#include "Core/CMemoryReader.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Fuzz/FuzzSupport.h"

using namespace drl;
using namespace drl::fuzz;

namespace {

// The undo history of the registry, finding the collector by its name.
class CFuzzUndo : public CAudioParamUndo {
public:
    CErrorList* init() override
    {
        if (CErrorList* errors = CAudioParamUndo::init())
            return errors;
        return findObjectByAttr(collector, CDualString("param-collector"), true);
    }
};

struct CPluginTree {
    CObject* root = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioParamRegistry* master = nullptr;
    Bytes state;
};

void dropPending(CPluginTree& tree)
{
    delete tree.collector->pending;
    tree.collector->pending = nullptr;
}

Bytes acquireBank(CPluginTree& tree)
{
    return writtenBy([&](COutputStream& out) { return tree.master->acquireBank(false, out); });
}

CPluginTree& pluginTree()
{
    static CPluginTree* tree = [] {
        ensureSharedDocument();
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
        buildChild(made->root, "fuzz:undo", "interface-base", {{"undo-count-max", "4"}, {"param-collector", "^param-collector"}});
        made->master = dynamic_cast<CAudioParamRegistry*>(buildChild(
            made->root, "audio:param-registry", "param-registry",
            {{"hierarchy", "plugin.modMain"}, {"def-name-remap", "plugin=audio"}, {"is-master", "true"}, {"id", "1n62"},
             {"param-collector", "^param-collector"}, {"preset-naming", "Master preset"},
             {"param-undo", "^interface-base"}, {"preset-name-param", "plugin.modMain.preset-name"},
             {"group-names-param", "plugin.modMain.io-params.group-names"}, {"file", "FactoryROM.cbf"}}));
        DRL_FUZZ_CHECK(made->collector != nullptr && made->master != nullptr);
        for (const char* name : {"plugin.modMain.modMiravel.delay1", "plugin.modMain.modMiravel.delay2phase",
                                 "plugin.modMain.modOutGain.gain", "plugin.modMain.instance-name"})
            made->collector->acquireParam(CDualString(name));
        made->collector->bindRegistries();
        dropPending(*made);
        made->state = acquireBank(*made);
        return made;
    }();
    return *tree;
}

template <typename T>
void checkDataSetRoundTrip(const std::uint8_t* data, std::size_t size)
{
    Bytes written;
    if (stableWrittenForm<T>(data, size, written))
        checkRewrites<T>(written);
}

// Runs one registry reader; a refusal changes nothing, an acceptance is undone.
template <typename Read>
void checkRegistryRead(CPluginTree& tree, Read read)
{
    const bool refused = read();
    dropPending(tree);
    if (refused) {
        DRL_FUZZ_CHECK(acquireBank(tree) == tree.state);
        return;
    }
    CMemoryReader reader(tree.state.data(), tree.state.size());
    DRL_FUZZ_CHECK(!failed(tree.master->activateBank(reader, true)));
    dropPending(tree);
    DRL_FUZZ_CHECK(acquireBank(tree) == tree.state);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t* body = data + 1;
    const std::size_t bodySize = size - 1;
    switch (data[0] % 5) {
    case 0:
        checkDataSetRoundTrip<CAudioPreset>(body, bodySize);
        break;
    case 1:
        checkDataSetRoundTrip<CAudioPresetBank>(body, bodySize);
        break;
    case 2: {
        CPluginTree& tree = pluginTree();
        const int group = data[0] & 0x80 ? 0 : -1;
        checkRegistryRead(tree, [&] {
            CMemoryReader reader(body, bodySize);
            return failed(tree.master->activatePreset(reader, (data[0] & 0x40) != 0, group));
        });
        break;
    }
    case 3: {
        CPluginTree& tree = pluginTree();
        checkRegistryRead(tree, [&] {
            CMemoryReader reader(body, bodySize);
            return failed(tree.master->activateBank(reader, (data[0] & 0x40) != 0));
        });
        break;
    }
    default: {
        // The stream form has no error: a preset that does not read changes nothing.
        CPluginTree& tree = pluginTree();
        checkRegistryRead(tree, [&] {
            CMemoryReader reader(body, bodySize);
            tree.master->applyPresetStream(reader);
            CMemoryReader check(body, bodySize);
            CAudioPreset preset;
            return failed(preset.load(check));
        });
        break;
    }
    }
    return 0;
}
