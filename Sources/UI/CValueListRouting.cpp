// The routing labels of an audio value list: which inputs feed each internal
// channel, mid/side pairs, side-chains, muted channels and channel groups,
// written as items of the kind "routing-label-mode" asks for.
#include "Audio/Processes/CAudioModule.h"
#include "UI/CDynListColorSwatch.h"
#include "UI/CUIParam.h"
#include "UI/CValueListAudio.h"

namespace drl {

namespace {

using CIndexList = CInlineArray<std::int32_t, 8>;

// A channel's place in a mid/side pair.
struct CPairRole {
    // The key into pairs: the ms-pairs value minus one.
    std::int32_t pair = 0;
    bool isSide = false;
};

// The facts of one fill.
struct CRouting {
    // Channels whose mute value is at least 0.5.
    CTreeMap<std::int32_t, bool> muted;
    // Input channel names, indexed by input number.
    CDualStringList names;
    // Internal channel (0-based) to the inputs routed to it, in input order.
    CTreeMap<std::int32_t, CIndexList> inputs;
    // Pair number to those of its channels that have inputs, in channel order.
    CTreeMap<std::int32_t, CIndexList> pairs;
    // Pair role per channel: the first of a pair is its mid channel, the second its side channel.
    CTreeMap<std::int32_t, CPairRole> roles;
    // Channel to the channel whose inputs feed its side-chain.
    CTreeMap<std::int32_t, std::int32_t> sidechains;
    // Group to the number of labelled channels, used by modes 3 and 4.
    CTreeMap<std::int32_t, std::int32_t> tallies;

    bool hasInputs(std::int32_t channel) const
    {
        const CIndexList* list = inputs.findValue(channel);
        return list != nullptr && !list->isEmpty();
    }

    // The names of the channel's inputs joined by "+" (appended to out); each
    // name also goes to items when given. The number of inputs.
    int appendInputs(CDualString& out, std::int32_t channel, CDualStringList* items) const
    {
        const CIndexList* list = inputs.findValue(channel);
        const int n = list != nullptr ? list->count() : 0;
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                out.append("+");
            const std::int32_t input = (*list)[i];
            // An input number past the known names is written as "?". Example: inputs 0 and 1
            // named "L" and "R" give "L+R" and return 2.
            if (input < names.count()) {
                out.append(*names[input]);
                if (items != nullptr)
                    items->addCopy(*names[input]);
            } else {
                out.append("?");
            }
        }
        return n;
    }
};

double valueOf(CUIParam* p, int element, int group = -1)
{
    // Only the first value of the element is read; an unbound parameter reads as 0.
    return p != nullptr ? p->getValues(element, group).values[0] : 0.0;
}

int countOf(CUIParam* p)
{
    return p != nullptr ? p->getElementCount(-1) : 0;
}

} // namespace

CErrorList* CValueListAudio::buildRoutingLabels(CDualStringList& list)
{
    CRouting r;
    if (isSlotActive(slotChannelMute)) {
        CUIParam* mute = slotParam(slotChannelMute);
        for (int c = 0; c < countOf(mute); ++c)
            if (valueOf(mute, c) >= 0.5)
                r.muted[c] = true;
    }
    CAudioInterfaceClient* client = countsClient();
    for (int i = 0; client != nullptr && i < client->getInputChannelCount(); ++i)
        r.names.addCopy(elementText(slotInChannelNames, i, 0, true));
    CUIParam* routing = slotParam(slotInRouting);
    // Only inputs that have both a name and a routing value are considered.
    const int routed = countOf(routing) < r.names.count() ? countOf(routing) : r.names.count();
    for (int o = 0; o < routed; ++o) {
        // The routing value is a 1-based channel number: input 2 with value 3 feeds channel 2, and
        // a value of 0 or less leaves the input unrouted.
        const std::int32_t target = roundToInt(valueOf(routing, o));
        if (target >= 1)
            r.inputs[target - 1].append(o);
    }
    if (isSlotActive(slotMsPairs)) {
        CUIParam* pairs = slotParam(slotMsPairs);
        for (int c = 0; c < countOf(pairs); ++c) {
            const std::int32_t pair = roundToInt(valueOf(pairs, c)) - 1;
            if (pair >= 0 && r.hasInputs(c))
                r.pairs[pair].append(c);
        }
        for (const auto& entry : r.pairs) {
            // Only a pair with exactly two channels gets roles; the lower channel is mid and the
            // higher one side.
            if (entry.value.count() != 2)
                continue;
            r.roles[entry.value[0]] = CPairRole{entry.key, false};
            r.roles[entry.value[1]] = CPairRole{entry.key, true};
        }
    }
    if (isSlotActive(slotSidechain)) {
        CUIParam* sidechain = slotParam(slotSidechain);
        for (int c = 0; c < countOf(sidechain); ++c) {
            const std::int32_t source = roundToInt(valueOf(sidechain, c));
            // A channel cannot side-chain itself, and only channels with inputs keep a side-chain.
            if (source >= 0 && source != c && r.hasInputs(c))
                r.sidechains[c] = source;
        }
    }
    CUIParam* grouping = slotParam(slotGrouping);
    const int channels = countOf(grouping);
    // Mode 5 yields one item per channel so that positions match channels: the group number, or
    // "-1" for a muted, unrouted or filtered-out channel.
    if (routingLabelMode == 5) {
        for (int c = 0; c < channels; ++c) {
            const std::int32_t group = roundToInt(valueOf(grouping, c));
            const bool shown = !r.muted.contains(c) && (group == currentGroup || isShowAllGroups) && r.hasInputs(c);
            list.addCopy(shown ? CDualString::fromInt(group, 0, 10) : CDualString("-1"));
        }
        return nullptr;
    }
    for (int c = 0; c < channels; ++c) {
        if (r.muted.contains(c))
            continue;
        const std::int32_t group = roundToInt(valueOf(grouping, c));
        if (routingLabelMode >= 3) {
            // Modes 3 and 4 list groups rather than channels, so every unmuted channel's group is
            // entered whatever the current group.
            r.tallies.findOrInsert(group);
        } else if (group != currentGroup && !isShowAllGroups) {
            continue;
        }
        CDualString label;
        bool joined = false;
        const CPairRole* role = r.roles.findValue(c);
        if (role != nullptr) {
            const CIndexList& pair = *r.pairs.findValue(role->pair);
            // Both channels of a pair show both sides' inputs, for example mid "m(L & R)" and side
            // "s(L & R)".
            label.append(role->isSide ? "s(" : "m(");
            r.appendInputs(label, pair[0], nullptr);
            label.append(" & ");
            r.appendInputs(label, pair[1], nullptr);
            label.append(")");
        } else {
            // In mode 2 each input name is also added straight to list as its own item.
            joined = r.appendInputs(label, c, routingLabelMode == 2 ? &list : nullptr) > 1;
        }
        // A channel with no inputs and no pair gives no label and is not counted.
        if (label.isEmpty())
            continue;
        if (routingLabelMode == 0) {
            if (joined) {
                CDualString enclosed("(");
                enclosed.append(label);
                enclosed.append(")");
                label = enclosed;
            }
            const std::int32_t* source = r.sidechains.findValue(c);
            if (source != nullptr && r.hasInputs(*source)) {
                label.append(":sc(");
                r.appendInputs(label, *source, nullptr);
                label.append(")");
            }
            // Example: channel 0 fed by L and R, side-chained by a channel fed by SC, reads
            // "(L+R):sc(SC)" followed by the superscript letter A.
            label.append("[SUP]");
            label.append(channelLetter(c));
            label.append("[/SUP]");
            list.addCopy(label);
        } else if (routingLabelMode == 1) {
            list.addCopy(channelLetter(c));
        } else if (routingLabelMode == 4) {
            r.tallies[group] += 1;
        }
    }
    if (routingLabelMode < 3)
        return nullptr;

    // Only with "routing-label-disable-current" do modes 3 and 4 follow the group selector, whose
    // current group marks one item below as unavailable.
    if (getAttrBool("routing-label-disable-current") && groupSelector.resolve() == nullptr)
        followGroupSelector();
    CDualStringList colours;
    if (isSlotActive(slotGroupColor)) {
        CDynListColorSwatch* swatch = nullptr;
        if (CErrorList* errors = findObjectByAttr(swatch, CDualString("group-color-swatch"), true))
            return addError(errors, DRL_HERE, fullName, emptyString);
        swatch->getItems(0, colours);
    }
    for (const auto& entry : r.tallies) {
        const std::int32_t group = entry.key;
        // Mode 4 leaves out groups whose tally is still 0.
        if (routingLabelMode == 4 && entry.value == 0)
            continue;
        CDualString text(elementText(slotGroupNames, group, 0, true));
        if (!colours.isEmpty()) {
            // A colour index outside the colour texts gets no colour.
            const std::int32_t index = roundToInt(valueOf(slotParam(slotGroupColor), 0, group));
            if (index >= 0 && index < colours.count()) {
                CDualString coloured(*colours[index]);
                coloured.append(" ");
                coloured.append(text);
                text = coloured;
            }
        }
        text.append(";");
        // Each item ends in ";" and the 1-based group number, for example "Drums;2" for group 1;
        // the current group's item gets the unavailable marker.
        text.append(CDualString::fromInt(group + 1, 0, 10));
        list.addCopy(group == currentGroup ? applyNotAvailableMarker(text) : text);
    }
    return nullptr;
}

} // namespace drl
