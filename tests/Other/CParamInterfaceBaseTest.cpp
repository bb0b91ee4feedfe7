// Parameter listening and changes over the link: subscriptions and their
// initial answers, changes from the editor with host edit gestures, resets,
// and what reaches every listening client.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioParamLockScope.h"
#include "Core/Allocator.h"
#include "Other/LinkTestSupport.h"
#include "Support/TestThreads.h"

namespace drl {
namespace {

using namespace test;

class ParamLink : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        attach();
        first = &openEditor();
        second = &openEditor();
        a = std::make_unique<CRecordingParamListener>();
        b = std::make_unique<CRecordingParamListener>();
    }

    // A gesture's undo data as the undo exchange keeps it.
    CAudioParamUndoEntry* openUndoData(std::int32_t id)
    {
        auto* entry = new CAudioParamUndoEntry("Edit");
        base->pendingUndoData[id] = entry;
        return entry;
    }

    // A client change of one group's element range.
    static void change(CEditor& editor, std::int32_t id, CAudioParam* param, int group, int firstElement,
                       const std::vector<double>& numbers, std::int32_t undoId = -1)
    {
        CAudioParamLayout layout = param->info.layout();
        editor.client->changeParam(id,
                                   makeBlock(group, firstElement, static_cast<int>(numbers.size()), false, nullptr,
                                             layout, numbers.data(), &param->info.data),
                                   undoId);
    }

    // The listeners hold allocator blocks: they go before the blocks are counted.
    void TearDown() override
    {
        closeEditors();
        a.reset();
        b.reset();
        LinkTest::TearDown();
    }

    CEditor* first = nullptr;
    CEditor* second = nullptr;
    std::unique_ptr<CRecordingParamListener> a;
    std::unique_ptr<CRecordingParamListener> b;
};

TEST_F(ParamLink, ListeningToAnUndefinedParameterFollowsItsDefinition)
{
    const std::int32_t id = first->client->addParamListener("plugin.gain", a.get());
    EXPECT_EQ(id, 1);
    EXPECT_EQ(a->lines, (Lines{"info undefined r0"})) << "answered before addParamListener returned";

    a->lines.clear();
    CAudioParamInfo info;
    numericInfo(info, "gain", "1,2;3");
    collector->acquireParam("plugin.gain")->setInfo(info, nullptr, {});
    pump();
    EXPECT_EQ(a->lines, (Lines{"info defined r1", "values g9999 0+2 [1,2]", "values g1 0+1 [3]"}));
}

TEST_F(ParamLink, ListeningToADefinedParameterAnswersItsDefaultsAndEveryGroup)
{
    CAudioParam* gain = defined("plugin.gain", "0;0;0");
    set(gain, 0, 0, {1, 2});
    set(gain, 2, 0, {5});
    dropPending();
    first->client->addParamListener("plugin.gain", a.get());
    EXPECT_EQ(a->lines, (Lines{"info defined r1", "values g9999 0+1 [0]", "values g0 0+2 [1,2]", "values g1 0+1 [0]",
                              "values g2 0+1 [5]"}));

    // The same id again is ignored: one bridge, no answer.
    a->lines.clear();
    CInterfaceMessage again("listen-param");
    again.writeString("plugin.gain");
    again.writeInt(1);
    EXPECT_EQ(command(again), "");
    EXPECT_TRUE(a->lines.empty());
    EXPECT_EQ(collector->bridgeCount(reinterpret_cast<std::int64_t>(gain)), 1);
}

// A base connector that keeps a copy of each message it queues and runs a
// step before it queues it.
class CSteppedBaseConnector : public CParamInterfaceBaseConnectorUni {
public:
    void sendCopyToClients(std::int32_t clientId, const std::uint8_t* data, int size) override
    {
        sent.emplace_back(data, data + size);
        if (beforeEach)
            beforeEach();
        CParamInterfaceBaseConnectorUni::sendCopyToClients(clientId, data, size);
    }

    std::function<void()> beforeEach;
    std::vector<std::vector<std::uint8_t>> sent;
};

class SteppedParamLink : public ParamLink {
protected:
    using Messages = std::vector<std::vector<std::uint8_t>>;

    void registerClasses() override { registerOnce<CSteppedBaseConnector>("test:stepped-base-connector"); }
    const char* baseConnectorTag() const override { return "test:stepped-base-connector"; }

    CSteppedBaseConnector& stepped()
    {
        auto* connector = dynamic_cast<CSteppedBaseConnector*>(baseConnector);
        EXPECT_NE(connector, nullptr);
        return *connector;
    }

    // The messages that a description and values written by their own saves make.
    static std::vector<std::uint8_t> infoMessage(std::int32_t id, const CAudioParamInfo& info,
                                                 const CAudioParamValueBlock* values)
    {
        CInterfaceMessage message("update-param-info");
        message.writeInt(id);
        EXPECT_EQ(info.save(message.buffer), nullptr);
        message.writeInt(values != nullptr ? 1 : 0);
        if (values != nullptr) {
            EXPECT_EQ(values->save(message.buffer), nullptr);
        }
        return bytesOf(message);
    }
    static std::vector<std::uint8_t> valuesMessage(std::int32_t id, const CAudioParamValueBlock& values)
    {
        CInterfaceMessage message("update-param");
        message.writeInt(id);
        EXPECT_EQ(values.save(message.buffer), nullptr);
        return bytesOf(message);
    }

    // A listen's first answers from the parameter itself: the description
    // with the defaults, then every group.
    static Messages firstAnswers(std::int32_t id, const CAudioParam& param)
    {
        if (!param.info.isDefined)
            return {infoMessage(id, param.info, nullptr)};
        const CAudioParamStorage& values = param.values;
        const CAudioParamValueBlock defaults =
            makeBlock(CAudioParamValueBlock::allGroups, 0, values.defaultElementCount(), true, nullptr, values.layout,
                      values.defaultValues.data(), &param.info.data);
        Messages out{infoMessage(id, param.info, &defaults)};
        for (int group = 0; group < values.groupCount(); ++group)
            out.push_back(valuesMessage(id, values.groupBlock(group, nullptr)));
        return out;
    }

    // The answers to a definition: the description with its first default
    // group as the whole set, then its other default groups.
    static Messages definitionAnswers(std::int32_t id, const CAudioParamInfo& info)
    {
        Messages out;
        for (int g = 0; g < info.defaultGroups.count(); ++g) {
            const CInlineArray<double, 16>& row = info.defaultGroups[g]->values;
            const CAudioParamValueBlock block = makeBlock(g == 0 ? CAudioParamValueBlock::allGroups : g, 0,
                                                          row.count() / info.layout().stride(), true, nullptr,
                                                          info.layout(), row.data(), &info.data);
            out.push_back(g == 0 ? infoMessage(id, info, &block) : valuesMessage(id, block));
        }
        return out;
    }

    // A raw item holding the bytes in the pool.
    static double rawItem(CAudioParamData& pool, const std::vector<std::uint8_t>& bytes)
    {
        const std::int32_t key = pool.makeRawItem();
        static_cast<CAudioParamDataItemRaw*>(pool.findItem(key))->bytes.assign(bytes.data(), static_cast<int>(bytes.size()));
        return key;
    }
};

// The first answers are queued with the parameter's lock left, so the host's
// thread can change it meanwhile; such a change is answered after them, and
// the listener ends at the parameter's value also when the host changes it
// while every pass of answers is queued.
TEST_F(SteppedParamLink, AListenQueuesOutsideTheParametersLockAndAChangeMeanwhileFollowsTheAnswers)
{
    auto* connector = dynamic_cast<CSteppedBaseConnector*>(baseConnector);
    ASSERT_NE(connector, nullptr);
    CAudioParam* gain = defined("plugin.gain", "0;0");
    for (const bool everyTime : {false, true}) {
        int changes = 0;
        bool wasFree = false;
        connector->beforeEach = [&] {
            if (!everyTime && changes > 0)
                return;
            test::runOnOtherThread([&] {
                if (!gain->lock.tryEnter())
                    return;
                gain->lock.leave();
                wasFree = true;
                set(gain, 1, 0, {static_cast<double>(++changes)});
            });
        };
        auto listener = std::make_unique<CRecordingParamListener>();
        const std::int32_t id = first->client->addParamListener("plugin.gain", listener.get());
        connector->beforeEach = nullptr;
        const std::string what = everyTime ? "changed while each pass queued" : "changed once";
        EXPECT_TRUE(wasFree) << what;
        ASSERT_FALSE(listener->lines.empty()) << what;
        EXPECT_EQ(listener->lines.front(), "info defined r1") << what;
        std::string lastOfGroup1;
        for (const std::string& line : listener->lines)
            if (line.rfind("values g1 ", 0) == 0)
                lastOfGroup1 = line;
        EXPECT_EQ(lastOfGroup1, "values g1 0+1 [" + std::to_string(changes) + "]") << what;
        EXPECT_EQ(row(gain->values, 1), (std::vector<double>{static_cast<double>(changes)})) << what;

        // Answered: the next change follows at once.
        set(gain, 1, 0, {-1});
        pump();
        EXPECT_EQ(listener->lines.back(), "values g1 0+1 [-1]") << what;
        first->client->removeParamListener(id);
    }
    dropPending();
}

// What a listen or a change of the definition answers is copied under the
// parameter's lock and written after it: the messages stay byte for byte
// those the parameter's own description and values make, for numbers of one
// and two components, texts (narrow, wide, longer than a string holds
// inline), byte items, empty and missing items, and more groups than the
// copy's first room holds.
TEST_F(SteppedParamLink, TheAnswersAreTheBytesOfTheParametersOwnDescriptionAndValues)
{
    CSteppedBaseConnector& connector = stepped();
    CAudioParam* gain = defined("plugin.gain", "1,2;3;4,5,6");
    set(gain, 1, 0, {7, 8, 9});
    set(gain, 4, 0, {-1.5});

    CAudioParamInfo pairInfo;
    numericInfo(pairInfo, "pair", "0");
    pairInfo.esize = 2;
    pairInfo.converterNames.addCopy(*pairInfo.converterNames[0]);
    ASSERT_EQ(pairInfo.parseConverterNames(), nullptr);
    ASSERT_EQ(pairInfo.convertMinMaxValues("-100 -50", "100 50"), nullptr);
    pairInfo.defaultGroups.clear();
    ASSERT_EQ(pairInfo.parseDefValues("1 2,3 4;5 6"), nullptr);
    pairInfo.visualName = u"Pair \u2265 0";
    pairInfo.registryName = "pairs";
    pairInfo.isStorable = true;
    CAudioParam* pair = collector->acquireParam("plugin.pair");
    pair->setInfo(pairInfo, nullptr, {});

    CAudioParam* many = defined("plugin.many", "0");
    for (int group = 0; group < 80; ++group)
        set(many, group, 0, {1.0 * group, 2.0, 3.0});

    CAudioParamInfo namesInfo;
    stringInfo(namesInfo, "names", "a,b;c");
    CAudioParam* names = collector->acquireParam("plugin.names");
    names->setInfo(namesInfo, nullptr, {});
    names->setString(0, 1, u"wide \u2603", nullptr, nullptr, nullptr);
    names->setString(2, 0, "a text longer than a string keeps inside itself", nullptr, nullptr, nullptr);

    CAudioParamInfo blobInfo;
    stringInfo(blobInfo, "blob", "x,x");
    blobInfo.dtype = CAudioParamInfo::typeRaw;
    blobInfo.defaultGroups.clear();
    blobInfo.data.clear();
    ASSERT_EQ(blobInfo.parseDefValues("x,x"), nullptr);
    CAudioParam* blob = collector->acquireParam("plugin.blob");
    blob->setInfo(blobInfo, nullptr, {});
    CAudioParamData pool;
    const double items[] = {rawItem(pool, {1, 0, 255}), 12345}; // the second key has no item
    blob->setValues(makeBlock(1, 0, 2, false, nullptr, blob->info.layout(), items, &pool), nullptr, {});

    collector->acquireParam("plugin.later");
    dropPending();
    std::vector<std::unique_ptr<CRecordingParamListener>> listeners;
    std::int32_t laterId = 0;
    for (const char* name : {"plugin.gain", "plugin.pair", "plugin.many", "plugin.names", "plugin.blob", "plugin.later"}) {
        connector.sent.clear();
        listeners.push_back(std::make_unique<CRecordingParamListener>());
        laterId = first->client->addParamListener(name, listeners.back().get());
        EXPECT_EQ(connector.sent, firstAnswers(laterId, *collector->acquireParam(name))) << name;
        EXPECT_FALSE(listeners.back()->lines.empty()) << name;
    }

    // A definition that comes later, numbers and then texts.
    CAudioParam* later = collector->acquireParam("plugin.later");
    for (const bool texts : {false, true}) {
        CAudioParamInfo info;
        if (texts) {
            stringInfo(info, "later texts", "x");
            info.defaultGroups.clear();
            info.data.clear();
            ASSERT_EQ(info.parseDefValues(CDualString(u"\u00e9t\u00e9,b;\u2603")), nullptr);
        } else {
            numericInfo(info, "later", "1,2;3;4");
        }
        connector.sent.clear();
        later->setInfo(info, nullptr, {});
        EXPECT_EQ(connector.sent, definitionAnswers(laterId, later->info)) << (texts ? "texts" : "numbers");
    }
    dropPending();
    for (auto& listener : listeners)
        listener->lines.clear();
    closeEditors();
}

// A test hook on the description's save: counts the saves and those made
// while a watched parameter's lock was held (found busy from another thread).
struct CSavesUnderLock {
    static inline std::vector<CAudioParam*> watched;
    static inline int saves = 0;
    static inline int underLock = 0;

    static void onSave(const CAudioParamInfo&)
    {
        ++saves;
        test::runOnOtherThread([] {
            for (CAudioParam* param : watched) {
                if (!param->lock.tryEnter()) {
                    ++underLock;
                    continue;
                }
                param->lock.leave();
            }
        });
    }
};

// The parameter's lock only moves data: no description is written while it
// is held, neither for a listen's first answers nor for a change of the
// definition while listened to.
TEST_F(ParamLink, NoDescriptionIsWrittenWhileTheParametersLockIsHeld)
{
    CAudioParam* gain = defined("plugin.gain", "0;0");
    CAudioParam* later = collector->acquireParam("plugin.later");
    CSavesUnderLock::watched = {gain, later};
    CSavesUnderLock::saves = 0;
    CSavesUnderLock::underLock = 0;
    CAudioParamInfo::setSaveHook(&CSavesUnderLock::onSave);
    first->client->addParamListener("plugin.gain", a.get());
    first->client->addParamListener("plugin.later", b.get());
    CAudioParamInfo info;
    numericInfo(info, "later", "1;2");
    later->setInfo(info, nullptr, {});
    CAudioParamInfo::setSaveHook(nullptr);
    CSavesUnderLock::watched.clear();
    pump();
    EXPECT_EQ(b->lines, (Lines{"info undefined r0", "info defined r1", "values g9999 0+1 [1]", "values g1 0+1 [2]"}));
    EXPECT_GE(CSavesUnderLock::saves, 3);
    EXPECT_EQ(CSavesUnderLock::underLock, 0) << "descriptions written with a parameter's lock held";
    dropPending();
}

// The allocator's blocks in use, class by class: a block taken, or one grown
// into another class, changes them.
std::vector<std::int64_t> blocksByClass()
{
    std::vector<std::int64_t> counts;
    for (int i = 0; i <= blockClassCount; ++i)
        counts.push_back(blocksInUse(i));
    return counts;
}

// The classes whose count changed since before, as "class: before -> now".
std::string changedClasses(const std::vector<std::int64_t>& before)
{
    const std::vector<std::int64_t> now = blocksByClass();
    std::string changes;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i] != before[i])
            changes += std::to_string(i) + ": " + std::to_string(before[i]) + " -> " + std::to_string(now[i]) + "; ";
    return changes;
}

// A listener's answer to a change of the definition is copied under the
// parameter's lock into room made before it: the lock takes no block, for
// the first change the listener sees and for a description beyond its room,
// whose first answers are then written afresh once the lock is left, and
// whose room is there for the next change of that size. The listener is
// detached while the setter runs, then the setter's notifications are
// replayed to it within a hold of the lock; the hold's queue entry for the
// listener is the scope's bookkeeping and is made before the count.
TEST_F(ParamLink, AChangeOfTheDefinitionTakesNoBlockWhileTheParametersLockIsHeld)
{
    CAudioParam* later = collector->acquireParam("plugin.later");
    const std::int32_t id = first->client->addParamListener("plugin.later", b.get());
    CParamInterfaceBase::CParamListener* listener = *base->paramListeners.findValue(id);
    const auto key = reinterpret_cast<std::int64_t>(later);
    const std::string longName(2 * CParamAnswerCopy::inlineRoom, 'v');
    const struct {
        const char* defName;
        const char* defaults;
        const char* visualName;
        Lines answers;
    } rows[] = {
        {"later", "1;2", "", {"info defined r1", "values g9999 0+1 [1]", "values g1 0+1 [2]"}},
        // Beyond the room: the first answers, which name every group.
        {"long1", "3;4", longName.c_str(),
         {"info defined r2", "values g9999 0+1 [3]", "values g0 0+1 [3]", "values g1 0+1 [4]"}},
        {"long2", "5;6", longName.c_str(), {"info defined r3", "values g9999 0+1 [5]", "values g1 0+1 [6]"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.defName);
        CAudioParamInfo info;
        numericInfo(info, r.defName, r.defaults);
        info.visualName = r.visualName;
        listener->connect(nullptr, 0);
        later->setInfo(info, nullptr, {});
        listener->connect(collector, key);
        pump();
        b->lines.clear();
        {
            CAudioParamLockScope hold(later->lock, nullptr);
            hold.deferWrite(listener, emptyString);
            const std::vector<std::int64_t> before = blocksByClass();
            const CAudioParamLayout layout = later->info.layout();
            for (int g = 0; g < later->info.defaultGroups.count(); ++g) {
                const CInlineArray<double, 16>& row = later->info.defaultGroups[g]->values;
                const CAudioParamValueBlock block =
                    makeBlock(g == 0 ? CAudioParamValueBlock::allGroups : g, 0, row.count() / layout.stride(), true,
                              later, layout, row.data(), &later->info.data);
                CAudioParamChangeMessage message;
                message.sender = later;
                message.key = key;
                message.block = &block;
                message.scope = &hold;
                collector->notify(&message);
            }
            EXPECT_EQ(changedClasses(before), "") << "blocks taken while the parameter's lock was held";
        }
        pump();
        EXPECT_EQ(b->lines, r.answers);
    }
    dropPending();
}

// The answers to a change of the definition go out once the lock is left: a
// change from another thread meanwhile has the first answers written again
// after them, so the listener ends at the parameter's value; and a listener
// let go of meanwhile is deleted once its answers are out.
TEST_F(SteppedParamLink, AChangeFromAnotherThreadWhileADefinitionIsAnsweredFollowsItsAnswers)
{
    CSteppedBaseConnector& connector = stepped();
    CAudioParam* gain = collector->acquireParam("plugin.gain");
    CAudioParam* other = collector->acquireParam("plugin.other");
    const std::int32_t id = first->client->addParamListener("plugin.gain", a.get());
    const std::int32_t otherId = first->client->addParamListener("plugin.other", b.get());
    a->lines.clear();
    connector.sent.clear();
    CAudioParamInfo info;
    numericInfo(info, "gain", "1,2;3");

    bool wasFree = false;
    bool isFirst = true;
    connector.beforeEach = [&] {
        if (!std::exchange(isFirst, false))
            return;
        test::runOnOtherThread([&] {
            if (!gain->lock.tryEnter())
                return;
            gain->lock.leave();
            wasFree = true;
            set(gain, 1, 0, {7});
        });
    };
    gain->setInfo(info, nullptr, {});
    pump();
    EXPECT_TRUE(wasFree) << "queued with the lock held";
    // The client's queue keeps only the newer of two waiting updates of one range.
    EXPECT_EQ(a->lines, (Lines{"info defined r1", "values g9999 0+2 [1,2]", "info defined r1", "values g9999 0+2 [1,2]",
                              "values g0 0+2 [1,2]", "values g1 0+1 [7]"}));
    Messages expected = definitionAnswers(id, gain->info);
    for (std::vector<std::uint8_t>& message : firstAnswers(id, *gain))
        expected.push_back(std::move(message));
    EXPECT_EQ(connector.sent, expected) << "the definition's answers, then the first answers";
    connector.beforeEach = nullptr;
    set(gain, 1, 0, {-1});
    pump();
    EXPECT_EQ(a->lines.back(), "values g1 0+1 [-1]") << "answered: the next change follows at once";

    isFirst = true;
    connector.beforeEach = [&] {
        if (std::exchange(isFirst, false))
            test::runOnOtherThread([&] { first->client->removeParamListener(otherId); });
    };
    other->setInfo(info, nullptr, {});
    connector.beforeEach = nullptr;
    EXPECT_FALSE(base->paramListeners.contains(otherId));
    EXPECT_EQ(collector->bridgeCount(reinterpret_cast<std::int64_t>(other)), 0);
    dropPending();
}

TEST_F(ParamLink, ChangeWithoutUndoDataReachesEveryListenerAndBeginsNoHostEdit)
{
    CAudioParam* gain = defined("plugin.gain", "0,0,0,0;0,0,0,0");
    const std::int32_t idA = first->client->addParamListener("plugin.gain", a.get());
    const std::int32_t idB = second->client->addParamListener("plugin.gain", b.get());
    EXPECT_EQ(idB, 65536 + 1) << "connection id 1 in the upper half";
    a->lines.clear();
    b->lines.clear();
    change(*first, idA, gain, 1, 0, {7, 8});
    EXPECT_EQ(row(gain->values, 1), (std::vector<double>{7, 8, 0, 0}));
    EXPECT_EQ(a->lines, (Lines{"values g1 0+2 [7,8]"})) << "the changer's own listener included";
    EXPECT_EQ(b->lines, (Lines{"values g1 0+2 [7,8]"})) << "an editor on the same thread gets it at once too";
    EXPECT_TRUE(provider.edits.empty());

    // A change from the host's side (another source) reaches both as well.
    set(gain, 0, 3, {9});
    pump();
    EXPECT_EQ(a->lines.back(), "values g0 3+1 [9]");
    EXPECT_EQ(b->lines.back(), "values g0 3+1 [9]");
}

TEST_F(ParamLink, GestureBeginsOneHostEditPerElementAndRecordsUndo)
{
    CAudioParam* gain = defined("plugin.gain", "0,0,0,0;0,0,0,0");
    const std::int32_t id = first->client->addParamListener("plugin.gain", a.get());
    CAudioParamUndoEntry* entry = openUndoData(5);
    change(*first, id, gain, 1, 0, {1, 2, 3}, 5);
    change(*first, id, gain, 1, 1, {4, 5, 6}, 5);
    EXPECT_EQ(provider.edits, (Lines{"begin plugin.gain g1 e0", "begin plugin.gain g1 e1", "begin plugin.gain g1 e2",
                                     "begin plugin.gain g1 e3"}));
    CAudioParamUndoEntry::CParamRecord* const* record = entry->params.findValue(CDualString("plugin.gain"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ((*record)->hostEdits.count(), 4);
    EXPECT_TRUE((*record)->hostEdits.contains(3 << 8 | 1));
    const CAudioParamUndoSnapshot* snapshot = entry->findSnapshot("plugin.gain", 1);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->afterCount, 4);

    // An unknown undo-data id is no failure: the change runs without undo data.
    change(*first, id, gain, 0, 0, {1}, 99);
    EXPECT_EQ(provider.edits.size(), 4u);
    EXPECT_EQ(row(gain->values, 0), (std::vector<double>{1, 0, 0, 0}));
}

TEST_F(ParamLink, ChangesThatDoNotFitTheParameterAreDropped)
{
    CAudioParam* gain = defined("plugin.gain", "0,0;0,0");
    const std::int32_t id = first->client->addParamListener("plugin.gain", a.get());
    openUndoData(5);
    a->lines.clear();
    CAudioParamLayout stale = gain->info.layout();
    stale.infoRevision -= 1;
    const double values[] = {3, 4};
    const struct {
        const char* what;
        CAudioParamValueBlock block;
    } cases[] = {
        {"outdated revision", makeBlock(0, 0, 2, false, nullptr, stale, values, nullptr)},
        {"group beyond the host-edit keys", makeBlock(256, 0, 1, false, nullptr, gain->info.layout(), values, nullptr)},
        {"negative group", makeBlock(-1, 0, 1, false, nullptr, gain->info.layout(), values, nullptr)},
        {"element beyond the host-edit keys",
         makeBlock(0, CParamInterfaceBase::maxEditElement, 1, false, nullptr, gain->info.layout(), values, nullptr)},
    };
    for (const auto& c : cases) {
        first->client->changeParam(id, c.block, 5);
        EXPECT_TRUE(a->lines.empty()) << c.what;
        EXPECT_TRUE(provider.edits.empty()) << c.what;
        EXPECT_EQ(gain->values.groupCount(), 2) << c.what;
        EXPECT_EQ(row(gain->values, 0), (std::vector<double>{0, 0})) << c.what;
    }
    // An unknown listener id changes nothing either.
    change(*first, 77, gain, 0, 0, {3});
    EXPECT_EQ(row(gain->values, 0), (std::vector<double>{0, 0}));
}

TEST_F(ParamLink, ResetReturnsToDefaultsWithoutHostEdits)
{
    CAudioParam* gain = defined("plugin.gain", "1,2;3,4");
    set(gain, 0, 0, {9, 9});
    set(gain, 1, 0, {9, 9});
    const std::int32_t id = first->client->addParamListener("plugin.gain", a.get());
    openUndoData(5);
    first->client->resetParam(id, 1, 0, 5, true);
    EXPECT_EQ(row(gain->values, 1), (std::vector<double>{1, 9})) << "from the first default element";
    first->client->resetParam(id, 1, -1, -1, false);
    EXPECT_EQ(row(gain->values, 1), (std::vector<double>{3, 4}));
    first->client->resetParam(id, -1, -1, -1, false);
    EXPECT_EQ(row(gain->values, 0), (std::vector<double>{1, 2}));
    EXPECT_TRUE(provider.edits.empty());

    const std::int32_t undefinedId = first->client->addParamListener("plugin.none", b.get());
    first->client->resetParam(undefinedId, -1, -1, -1, false);
    EXPECT_FALSE(collector->acquireParam("plugin.none")->info.isDefined);
}

TEST_F(ParamLink, UnlisteningStopsTheAnswers)
{
    CAudioParam* gain = defined("plugin.gain", "0;0");
    const std::int32_t id = first->client->addParamListener("plugin.gain", a.get());
    second->client->addParamListener("plugin.gain", b.get());
    first->client->removeParamListener(id);
    first->client->removeParamListener(id); // unknown now: sends nothing
    EXPECT_EQ(base->paramListeners.count(), 1);
    a->lines.clear();
    set(gain, 0, 0, {2});
    pump();
    EXPECT_TRUE(a->lines.empty());
    EXPECT_EQ(b->lines.back(), "values g0 0+1 [2]");

    // A closing editor unlistens whatever it still has.
    closeEditor(*second);
    editors.pop_back();
    EXPECT_TRUE(base->paramListeners.isEmpty());
    EXPECT_EQ(collector->bridgeCount(reinterpret_cast<std::int64_t>(gain)), 0);
}

TEST_F(ParamLink, TruncatedCommandsFailBeforeAnythingChanges)
{
    CAudioParam* gain = defined("plugin.gain", "0;0");
    const std::int32_t id = first->client->addParamListener("plugin.gain", a.get());
    CInterfaceMessage listen("listen-param");
    listen.writeString("plugin.other");
    const Lines lines = commandLines(listen);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("Premature end of memory resource", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 4], "Sources/Other/CParamInterfaceBase.cpp // plugin.interface-base");
    EXPECT_EQ(lines[lines.size() - 3], "Sources/Other/CParamInterfaceBase.h");
    EXPECT_EQ(base->paramListeners.count(), 1);

    CInterfaceMessage change("change-param");
    change.writeInt(id);
    change.writeInt(-1);
    change.writeInt(0); // the block stops after its group
    EXPECT_EQ(command(change).rfind("Premature end of memory resource", 0), 0u);
    EXPECT_EQ(row(gain->values, 0), (std::vector<double>{0}));
}

} // namespace
} // namespace drl
