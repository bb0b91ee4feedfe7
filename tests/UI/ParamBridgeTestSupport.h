#pragma once
// Test tooling for the user-interface parameter layer: the link harness with
// an "audio:interface-client" whose connector keeps a copy of every message
// it sends, test parameters on the audio side, bridges, and update handlers
// that note what their UI parameters tell them.
#include <functional>
#include <string>
#include <vector>

#include "Audio/CAudioInterfaceClient.h"
#include "Other/LinkTestSupport.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamUpdateHandler.h"

namespace drl::test {

// A client connector that keeps the bytes of every message before sending it.
class CTapConnector : public CParamInterfaceClientConnectorUni {
public:
    bool sendToBase(CByteBlock& message) override
    {
        sent.emplace_back(message.data(), message.data() + message.size());
        return CParamInterfaceClientConnectorUni::sendToBase(message);
    }
    std::vector<std::vector<std::uint8_t>> sent;
};

// Single-parameter mode: notes "bind <name>", "on <name>", "off <name>" and
// "values <name> <first>+<count>"; onValues runs inside the notice.
class CNotingHandler : public CObject, public CUIParamUpdateHandler {
public:
    void bindUIParam(CUIParam* p) override { lines.push_back(std::string("bind ") + nameOf(p)); }
    void onUIParamActivate(CUIParam* p) override { lines.push_back(std::string("on ") + nameOf(p)); }
    void onUIParamDeactivate(CUIParam* p) override { lines.push_back(std::string("off ") + nameOf(p)); }
    CErrorList* onUIParamValuesChange(CUIParam* p, std::int32_t first, std::int32_t count) override
    {
        lines.push_back(std::string("values ") + nameOf(p) + " " + std::to_string(first) + "+" + std::to_string(count));
        if (onValues)
            onValues(p);
        return nullptr;
    }
    static std::string nameOf(CUIParam* p) { return str(p->getAttrString("name")); }

    std::vector<std::string> lines;
    std::function<void(CUIParam*)> onValues;
};

// Registered-names mode: registers the paths of its attribute "paths" (";"
// separated) in init, with "ignore-unbound" and "keep-enabled-unbound" as
// policies; notes "update <id> <first>+<count>".
class CRegisteredHandler : public CObject, public CUIParamUpdateHandler {
public:
    CErrorList* init() override
    {
        if (CErrorList* errors = CObject::init())
            return errors;
        ignoreUnbound = getAttrBool("ignore-unbound");
        disableWhenUnbound = !getAttrBool("keep-enabled-unbound");
        CDualStringList paths;
        getAttrString("paths").split(paths, ';', true);
        for (const CDualString* path : paths)
            registerUIParam(*path, true);
        return nullptr;
    }
    CErrorList* onUIParamUpdate(const CUIParamUpdate& update) override
    {
        lines.push_back(std::string("update ") + std::to_string(update.id) + " " + std::to_string(update.firstElement) + "+" +
                        std::to_string(update.elementCount));
        return nullptr;
    }
    std::vector<std::string> lines;
};

class ParamBridgeLink : public LinkTest {
protected:
    void registerClasses() override
    {
        registerOnce<CTapConnector>("test:tap-connector");
        registerOnce<CNotingHandler>("test:noting-handler");
        registerOnce<CRegisteredHandler>("test:registered-handler");
    }

    void SetUp() override
    {
        LinkTest::SetUp();
        attach();
        gain = param("plugin.gain", "Gain", {"real"}, 0, true, "0");
        delay = param("plugin.delay1", "Delay 1", {"real"}, 0, false, "1,2,3");
        pair = param("plugin.pair", "Pair", {"real", "real"}, 0, false, "1 2,3 4");
        text = param("plugin.name", "Name", {"text"}, CAudioParamInfo::typeString, true, "abc");
        // The editor: root > "ui" (event bridge) > "tap" connector and "interface-client".
        CEditor made;
        made.root = newRoot<CObject>();
        CAttrValue address;
        address.setReal(static_cast<double>(reinterpret_cast<std::uintptr_t>(&audioRoot)));
        EXPECT_EQ(made.root->setAttributeValue("BaseConnectorRootPtr", address, true), nullptr);
        made.ui = addBridge(made.root, "ui");
        editors.push_back(made);
        editor = &editors.back();
        tap = buildFromDocument<CTapConnector>(editor->ui, "test:tap-connector", "tap",
                                               {{"base-connector", "plugin.interface-base-connector"}});
        client = buildFromDocument<CAudioInterfaceClient>(editor->ui, "audio:interface-client", "interface-client",
                                                          {{"client-connector", "^tap"}});
        // Run-time templates without a stored document make an object of their own tag.
        editor->ui->templates[CDualString("ui:ui-param")] = editor->ui;
        pump();
    }

    void TearDown() override
    {
        closeEditors();
        LinkTest::TearDown();
    }

    // A parameter of the audio side with one converter per component.
    CAudioParam* param(const char* name, const char* visual, std::vector<const char*> converters, int dtype,
                       bool singleGroup, const char* defaults, const char* min = "-100", const char* max = "100")
    {
        CAudioParamInfo info;
        info.esize = static_cast<int>(converters.size());
        info.dtype = dtype;
        std::string mins;
        std::string maxs;
        for (const char* converter : converters) {
            info.converterNames.addCopy(CDualString((std::string("shared::audio.paramcvt.") + converter).c_str()));
            if (dtype == 0) {
                if (!mins.empty()) {
                    mins.append(" ");
                    maxs.append(" ");
                }
                mins.append(min);
                maxs.append(max);
            }
        }
        CErrorList* errors = info.parseConverterNames();
        EXPECT_EQ(errors, nullptr) << message(errors);
        errors = info.convertMinMaxValues(mins.c_str(), maxs.c_str());
        EXPECT_EQ(errors, nullptr) << message(errors);
        info.defName = name;
        info.visualName = visual;
        info.isSingleGroup = singleGroup ? 1 : 0;
        errors = info.parseDefValues(defaults);
        EXPECT_EQ(errors, nullptr) << message(errors);
        CAudioParam* made = collector->acquireParam(name);
        made->setInfo(info, nullptr, {});
        return made;
    }

    CParamBridge* bridge(const char* name, const char* paramName)
    {
        CParamBridge* made = buildFromDocument<CParamBridge>(
            editor->ui, "ui:param-bridge", name, {{"interface-client", "ui.interface-client"}, {"param", paramName}});
        pump();
        return made;
    }

    template <class T = CNotingHandler>
    T* handler(const char* name, const AttrTexts& attrs = {})
    {
        return buildFromDocument<T>(editor->ui, std::is_same_v<T, CNotingHandler> ? "test:noting-handler"
                                                                                  : "test:registered-handler",
                                    name, attrs);
    }

    static CUIParam* uiParam(CObject* parent, const char* name, const AttrTexts& attrs,
                             CErrorList** errors = nullptr)
    {
        return buildFromDocument<CUIParam>(parent, "ui:ui-param", name, attrs, errors);
    }

    // The history as the client last received it, names after the start entry.
    std::vector<std::string> history() const
    {
        std::vector<std::string> names;
        for (int i = 1; i < client->undoHistoryNames.count(); ++i)
            names.push_back(str(*client->undoHistoryNames[i]));
        return names;
    }

    // The messages the tap sent with that command, as bytes.
    std::vector<std::vector<std::uint8_t>> sentWith(const char* command) const
    {
        CInterfaceMessage probe(command);
        const std::vector<std::uint8_t> head = bytesOf(probe);
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& message : tap->sent)
            if (message.size() >= head.size() && std::equal(head.begin(), head.end(), message.begin()))
                out.push_back(message);
        return out;
    }

    CAudioParam* gain = nullptr;
    CAudioParam* delay = nullptr;
    CAudioParam* pair = nullptr;
    CAudioParam* text = nullptr;
    CEditor* editor = nullptr;
    CTapConnector* tap = nullptr;
    CAudioInterfaceClient* client = nullptr;
};

} // namespace drl::test
