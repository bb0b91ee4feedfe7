#pragma once
// Test tooling for the process graph: small test modules standing in for
// the real ones, a fixture with an engine, an audio environment, a
// collector and a process context, and readers of what a sink received.
//
// Test modules (their definitions are built from documents like the real
// ones): "test:gain" multiplies port 0 by its attribute "factor" and by the
// value of its parameter allocation 0 when it has one, and adds port 1
// when it has one; "test:sink" records everything it consumes; "test:node"
// stands in for the node module (it takes the node tag, which is all the
// planner reads); "fail-init" makes a module's init fail. CTestSource is
// made directly and writes the blocks a test gives it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessStack.h"
#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/DspTestSupport.h"
#include "Audio/ParamTestSupport.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Core/CApplication.h"
#include "Core/CResourceDirectory.h"
#include "Support/TestDocuments.h"

namespace drl::test {

class CTestModuleDef : public CAudioProcessDefBase {
public:
    CErrorList* init() override
    {
        if (CErrorList* errors = CAudioProcessDefBase::init())
            return errors;
        factor = getAttr("factor").empty() ? 1.0 : getAttrDouble("factor");
        failInit = getAttrBool("fail-init");
        if (tag.equals("test:node"))
            tag = CDualString("audio:modNode");
        return nullptr;
    }
    std::string getAttr(const char* attr) { return str(getAttrString(attr)); }
    CAudioProcessBase* createProcessObject() override;

    double factor = 1.0;
    bool failInit = false;
};

// Records per step: its length, the process time and sample rate.
struct StepRecord {
    std::int32_t samples;
    double time;
    double rate;
    double gain;
};

class CTestModule : public CAudioProcessTerminalBase {
public:
    CTestModule(bool isSink) : isSink(isSink) {}

    CErrorList* init() override
    {
        auto* moduleDef = static_cast<CTestModuleDef*>(def);
        if (moduleDef->failInit)
            return addError(nullptr, DRL_HERE, *name, "@drlstr_Test_init_Fail Test module init failed.");
        if (CAudioParamAllocDef** alloc = moduleDef->allocs.findValue(0))
            return bindParam(*alloc, &gain, &changed);
        return nullptr;
    }

    void update() override
    {
        ++updates;
        if (formatChanged == 0)
            return;
        outputChannelCount = mainPort->channelCount;
        for (int k = 0; k < outputChannelCount; ++k)
            outputChannels[k] = {mainPort->channels[k].channel, mainPort->channels[k].group, latency};
        outputRate = sampleRate;
        startOutputSegments();
    }

    double gainValue() const
    {
        if (gain == nullptr || gain->storage.hasLayout == 0)
            return 1.0;
        const std::int32_t group = gain->isGroup0 != 0 ? 0 : index;
        if (gain->storage.elementCount(group) > 0)
            return gain->storage.rowValues(group)[0];
        return *gain->storage.defaultElement(0);
    }

    void process() override
    {
        while (beginStep()) {
            steps.push_back({step, time, sampleRate, gainValue()});
            if (isSink)
                record();
            else
                produce();
            time += static_cast<double>(step) / sampleRate;
            if (endStep())
                break;
        }
    }

    void record()
    {
        for (CAudioProcessPort* p : ports)
            for (int k = 0; k < p->channelCount; ++k) {
                const double* data = engine->bufferData(p->inputs[k]->buffer);
                std::vector<double>& out = received[p->number][p->inputs[k]->channel];
                out.insert(out.end(), data, data + step);
            }
    }

    void produce()
    {
        const double g = static_cast<CTestModuleDef*>(def)->factor * gainValue();
        CAudioProcessPort* side = ports.count() > 1 ? ports[1] : nullptr;
        for (int k = 0; k < outputChannelCount; ++k) {
            const std::int32_t out = engine->acquireBuffer(step);
            const std::int32_t in = mainPort->inputs[k]->buffer;
            if (side != nullptr && k < side->channelCount)
                runTask(DCDAW_add2mul1c, g, {out, in, side->inputs[k]->buffer});
            else
                runTask(DCDAW_mulc, g, {out, in});
            writeOutput(k, out, step);
        }
    }

    void runTask(const CDCDAWTaskDesc& desc, double constant, std::initializer_list<std::int32_t> handles)
    {
        CDCDAWTask* task = engine->newTask();
        task->desc = &desc;
        task->frames = step;
        task->constant = constant;
        int position = 0;
        for (std::int32_t handle : handles)
            engine->bindBuffer(task, position++, handle);
        engine->issueTask(task);
    }

    bool isSink;
    CAudioProcessParam* gain = nullptr;
    std::uint32_t changed = 0;
    int updates = 0;
    std::vector<StepRecord> steps;
    // port -> channel id -> samples
    std::map<int, std::map<int, std::vector<double>>> received;
};

inline CAudioProcessBase* CTestModuleDef::createProcessObject()
{
    return new CTestModule(tag.equals("test:sink"));
}

// A source of blocks: channel ids, groups and latencies of its outputs, then write.
class CTestSource : public CAudioProcessBase {
public:
    struct Channel {
        std::int32_t id;
        std::int32_t group;
        std::int32_t latency;
    };

    CTestSource(CDCDAWContext* owner, const std::vector<Channel>& layout, double rate = 44100.0)
    {
        engine = owner;
        setLayout(layout, rate);
    }
    void setLayout(const std::vector<Channel>& layout, double rate)
    {
        outputRate = rate;
        outputChannelCount = static_cast<int>(layout.size());
        for (int k = 0; k < outputChannelCount; ++k)
            outputChannels[k] = {layout[k].id, layout[k].group, layout[k].latency};
    }
    // One block per channel (each vector one channel); the time advances.
    void write(const std::vector<std::vector<double>>& blocks)
    {
        for (int k = 0; k < static_cast<int>(blocks.size()); ++k) {
            const auto n = static_cast<std::int32_t>(blocks[k].size());
            const std::int32_t handle = engine->acquireBuffer(n);
            std::copy(blocks[k].begin(), blocks[k].end(), engine->bufferData(handle));
            writeOutput(k, handle, n);
        }
        time += static_cast<double>(blocks.empty() ? 0 : blocks[0].size()) / outputRate;
    }
};

// Registers the test module tags once per process.
inline void registerTestModules()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    for (const char* tag : {"test:gain", "test:sink", "test:node"})
        registerTestClass<CTestModuleDef>(tag);
}

// The registry with the test modules and the compiled test documents.
inline void setUpTestModuleSuite()
{
    ensureRegistry();
    registerTestModules();
    if (haveTestDocuments())
        addResources(resourceDirectory, testDocuments);
}

// The real shared document loaded into a shared tree of the test's own
// application; the tree that was there before comes back after the test.
class SharedDocumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpTestModuleSuite(); }
    static void TearDownTestSuite() { clearResourceDirectory(); }

    void SetUp() override
    {
        fillResourceDirectory();
        if (!resourceDirectory.contains("SharedData.xml"))
            FAIL() << "the compiled shared document is missing from this build";
        savedShared = sharedRootObject;
        sharedRootObject = nullptr;
        application = &app;
        isLoaded = true;
        CErrorList* errors = app.initSharedObject("SharedData.xml");
        ASSERT_EQ(errors, nullptr) << message(errors);
    }

    void TearDown() override
    {
        if (!isLoaded)
            return;
        if (sharedRootObject != savedShared)
            CObject::destroyTree(sharedRootObject);
        sharedRootObject = savedShared;
        application = nullptr;
    }

    CApplication app;
    CObject* savedShared = nullptr;
    bool isLoaded = false;
};

class GraphTest : public CollectorTest {
protected:
    static void SetUpTestSuite() { setUpTestModuleSuite(); }
    static void TearDownTestSuite() { clearResourceDirectory(); }

    // Loads the definitions of GraphTest.xml under "graph" of the fixture's root.
    void loadGraph()
    {
        CErrorList* errors = root->loadFromResource("GraphTest.xml", false);
        ASSERT_EQ(errors, nullptr) << message(errors);
    }
    template <class T = CAudioProcessDefBase>
    T* graphDef(const char* path)
    {
        T* def = dynamic_cast<T*>(root->findObject((std::string("graph.") + path).c_str()));
        EXPECT_NE(def, nullptr) << path;
        return def;
    }

    void SetUp() override
    {
        CollectorTest::SetUp();
        engine = new CDCDAWContext;
        freeAtStart = freeSlotCount(*engine);
        context = {env, engine, collector};
        defs = build(root, "core:object", "defs");
    }

    void TearDown() override
    {
        for (CAudioProcessBase* process : processes)
            process->disconnectAll();
        for (CAudioProcessBase* process : processes)
            delete process;
        processes.clear();
        for (CDualString* n : names)
            delete n;
        names.clear();
        EXPECT_EQ(freeSlotCount(*engine), freeAtStart) << "every engine buffer is given back";
        delete engine;
        CollectorTest::TearDown();
    }

    // A module definition under "defs" (the tag names the kind).
    CTestModuleDef* moduleDef(const char* tag, const char* defName, const AttrTexts& attrs = {})
    {
        return buildFromDocument<CTestModuleDef>(defs, tag, defName, attrs);
    }

    // A process made from a definition and owned by the fixture.
    template <class T = CAudioProcessBase>
    T* make(CAudioProcessDefBase* def, const char* processName, CErrorList** errors = nullptr)
    {
        names.push_back(new CDualString(processName));
        CAudioProcessBase* process = nullptr;
        CErrorList* result = def->createProcess(&process, *names.back(), &context, 0.0, 0, 0, false, false, false);
        if (errors != nullptr)
            *errors = result;
        else
            EXPECT_EQ(result, nullptr) << message(result);
        if (process != nullptr)
            processes.push_back(process);
        return dynamic_cast<T*>(process);
    }

    CTestSource* source(const std::vector<CTestSource::Channel>& layout, double rate = 44100.0)
    {
        auto* s = new CTestSource(engine, layout, rate);
        processes.insert(processes.begin(), s);
        return s;
    }

    void runAll()
    {
        for (CAudioProcessBase* process : processes)
            process->process();
    }

    static std::vector<double> ramp(int n, double start = 1.0)
    {
        std::vector<double> out;
        for (int i = 0; i < n; ++i)
            out.push_back(start + i);
        return out;
    }

    // Sets values of a parameter from the audio thread, due at time.
    void setAt(const char* paramName, int group, const std::vector<double>& values, double time)
    {
        CAudioParamSetContext at;
        at.immediate = 1;
        at.time = time;
        set(collector->acquireParam(paramName), group, 0, values, true, at);
    }

    CDCDAWContext* engine = nullptr;
    int freeAtStart = 0;
    CAudioProcessContext context;
    CObject* defs = nullptr;
    std::vector<CAudioProcessBase*> processes;
    std::vector<CDualString*> names;
};

// A graph test on the definitions of GraphTest.xml.
class DocumentGraphTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        if (!haveTestDocuments())
            FAIL() << "the test documents are missing from this build";
        loadGraph();
    }
};

// Visits process and every process under it, in the containers' and stacks' order.
template <class Visit>
void visitProcesses(CAudioProcessBase* process, const Visit& visit)
{
    visit(process);
    if (auto* container = dynamic_cast<CAudioProcess*>(process)) {
        for (CAudioProcessBase* child : container->sequence)
            visitProcesses(child, visit);
    } else if (auto* stack = dynamic_cast<CAudioProcessStack*>(process)) {
        for (CAudioProcessBase* instance : stack->runList)
            visitProcesses(instance, visit);
    }
}

// A counter of the module terminals under process, summed (by default the
// fades that started where the one before them ended, swapping their
// instances in place).
inline std::int64_t swappedFades(CAudioProcessBase* process,
                                 std::int64_t CAudioModuleTerminal::*counter = &CAudioModuleTerminal::swappedFades)
{
    std::int64_t swapped = 0;
    visitProcesses(process, [&swapped, counter](CAudioProcessBase* p) {
        if (auto* terminal = dynamic_cast<CAudioModuleTerminal*>(p))
            swapped += terminal->*counter;
    });
    return swapped;
}

} // namespace drl::test
