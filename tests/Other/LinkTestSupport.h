#pragma once
// Test tooling for the audio-UI link: an audio-side tree ("plugin" with the
// audio environment, the parameter collector, the base connector and the
// interface base, attached to a recording data provider) and user-interface
// trees (a root with "BaseConnectorRootPtr" > "ui" event bridge > client
// connector and client) whose posted drains the test pumps on its thread.
#include <sstream>
#include <string>
#include <vector>

#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/FixedProviderSupport.h"
#include "Audio/ParamTestSupport.h"
#include "Core/CMemoryReader.h"
#include "Core/EventTestSupport.h"
#include "Other/CParamInterface.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceUni.h"

namespace drl::test {

using Lines = std::vector<std::string>;

// Records host edits ("begin <param> g<group> e<element>") and answers fixed facts.
class CRecordingProvider : public CFixedProvider {
public:
    void beginParamEdit(CAudioParam* param, std::int32_t group, std::int32_t element) override
    {
        note("begin", param, group, element);
    }
    void endParamEdit(CAudioParam* param, std::int32_t group, std::int32_t element) override
    {
        note("end", param, group, element);
    }
    void importChannelLabels() override { edits.push_back("import"); }

    void note(const char* what, CAudioParam* param, std::int32_t group, std::int32_t element)
    {
        std::ostringstream line;
        line << what << ' ' << str(*param->name) << " g" << group << " e" << element;
        edits.push_back(line.str());
    }

    Lines edits;
};

// A parameter listener that notes "info <defined> r<revision>" and
// "values g<group> <first>+<count> [v,...]" lines into its list.
class CRecordingParamListener : public CParamInterfaceParamListener {
public:
    CErrorList* onParamInfo(CInputStream& in) override
    {
        CErrorList* errors = info.load(in);
        if (errors == nullptr)
            lines.push_back(std::string("info ") + (info.isDefined ? "defined" : "undefined") + " r" +
                            std::to_string(info.revision));
        return errors;
    }
    void onParamValues(const CAudioParamValueBlock& block) override
    {
        std::ostringstream text;
        text << "values g" << block.group << " " << block.firstElement << "+" << block.count << " [";
        const int n = block.values != nullptr ? block.count * block.layout.stride() : 0;
        for (int i = 0; i < n; ++i)
            text << (i > 0 ? "," : "") << block.values[i];
        text << "]";
        lines.push_back(text.str());
    }

    CAudioParamInfo info;
    Lines lines;
};

// One editor: its root, event bridge, client connector and client.
struct CEditor {
    CObject* root = nullptr;
    CStdEventBridge* ui = nullptr;
    CParamInterfaceClientConnectorUni* connector = nullptr;
    CParamInterfaceClient* client = nullptr;
};

class LinkTest : public CollectorTest {
protected:
    void SetUp() override
    {
        ensureEventSupport();
        registerOnce<CParamInterfaceClient>("test:param-interface-client");
        registerClasses();
        CollectorTest::SetUp();
        editors.reserve(8);
        buildFromDocument<CAudioParamDef>(audio, "audio:param", "param-enable-viz",
                                          {{"element-size", "1"},
                                           {"min-values", "0"},
                                           {"max-values", "1"},
                                           {"def-values", "0"},
                                           {"converter", "shared::audio.paramcvt.enum-enable"},
                                           {"is-global", "true"}});
        plugin = build(root, "core:object", "plugin");
        rebuildAudioUnder(plugin);
        audioRoot = root;
    }

    void TearDown() override
    {
        closeEditors();
        CollectorTest::TearDown();
        CMessagePump::pumpUntilIdle();
    }

    void rebuildAudioUnder(CObject* parent)
    {
        env = buildFromDocument<CAudioEnv>(parent, "audio:audio-env", "audio-env", {{"viz-fps", "30.0"}});
        collector = buildFromDocument<CAudioParamCollector>(parent, "audio:param-collector", "param-collector",
                                                            {{"env", "^audio-env"}});
        vizCollector = buildFromDocument<CAudioVizCollector>(
            parent, "audio:viz-collector", "viz-collector", {{"env", "^audio-env"}, {"param-collector", "^param-collector"}});
        baseConnector = buildFromDocument<CParamInterfaceBaseConnectorUni>(parent, baseConnectorTag(),
                                                                           "interface-base-connector", {});
        base = buildFromDocument<CAudioInterfaceBase>(
            parent, "audio:interface-base", "interface-base",
            {{"base-connector", "^interface-base-connector"},
             {"param-collector", "^param-collector"},
             {"viz-collector", "^viz-collector"}});
    }

    void attach() { base->attachDataProvider(&provider); }

    // Opens an editor on the plug-in (its client's init runs its first command).
    CEditor& openEditor()
    {
        CEditor editor;
        editor.root = newRoot<CObject>();
        CAttrValue address;
        address.setReal(static_cast<double>(reinterpret_cast<std::uintptr_t>(&audioRoot)));
        EXPECT_EQ(editor.root->setAttributeValue("BaseConnectorRootPtr", address, true), nullptr);
        editor.ui = addBridge(editor.root, "ui");
        editor.connector = buildFromDocument<CParamInterfaceClientConnectorUni>(
            editor.ui, "other:param-interface-client-connector-uni", "interface-client-connector",
            {{"base-connector", "plugin.interface-base-connector"}});
        editor.client = buildFromDocument<CParamInterfaceClient>(editor.ui, "test:param-interface-client",
                                                                 "interface-client",
                                                                 {{"client-connector", "^interface-client-connector"}});
        editors.push_back(editor);
        return editors.back();
    }

    void closeEditors()
    {
        while (!editors.empty()) {
            closeEditor(editors.back());
            editors.pop_back();
        }
    }

    // Registers a test class once per process; fixtures do it in
    // registerClasses, before the allocator blocks are counted.
    template <class T>
    static void registerOnce(const char* tag)
    {
        static bool registered = false;
        if (!registered) {
            registerTestClass<T>(tag);
            registered = true;
        }
    }
    virtual void registerClasses() {}
    // The class of the base connector (one derived from the in-process one).
    virtual const char* baseConnectorTag() const { return "other:param-interface-base-connector-uni"; }

    // A client of a registered test class on the editor's connector.
    template <class T>
    static T* addClient(CEditor& editor, const char* tag, const char* name)
    {
        return buildFromDocument<T>(editor.ui, tag, name, {{"client-connector", "^interface-client-connector"}});
    }

    static void closeEditor(CEditor& editor) { CObject::destroyTree(editor.root); }

    static CStdEventBridge* addBridge(CObject* parent, const char* name)
    {
        auto* bridge = dynamic_cast<CStdEventBridge*>(build(parent, "ui:ui-event-bridge", name));
        EXPECT_NE(bridge, nullptr);
        return bridge;
    }

    static std::size_t pump() { return CMessagePump::pumpUntilIdle(); }

    // The bytes a message builder made.
    static std::vector<std::uint8_t> bytesOf(CInterfaceMessage& message)
    {
        CByteBlock block;
        message.take(block);
        return std::vector<std::uint8_t>(block.data(), block.data() + block.size());
    }

    // Runs a raw message through the base connector; its error lines
    // without line numbers (none on success).
    Lines commandLines(CInterfaceMessage& message)
    {
        CByteBlock block;
        message.take(block);
        CMemoryReader reader(block.data(), static_cast<std::uint64_t>(block.size()));
        return withoutLines(entries(baseConnector->processClientData(reader)));
    }

    // The first error line of a raw command, "" on success.
    std::string command(CInterfaceMessage& message)
    {
        const Lines lines = commandLines(message);
        return lines.empty() ? "" : lines.front();
    }

    CObject* plugin = nullptr;
    CObject* audioRoot = nullptr;
    CAudioVizCollector* vizCollector = nullptr;
    CParamInterfaceBaseConnectorUni* baseConnector = nullptr;
    CAudioInterfaceBase* base = nullptr;
    CRecordingProvider provider;
    std::vector<CEditor> editors;
};

} // namespace drl::test
