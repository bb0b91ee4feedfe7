/*
 * Tests a view's colour set, which builds each colour name from a base name, a suffix and a colour
 * state and looks it up in the palette reached through the root set. The fixture links a lower set
 * to a root set that is its own root and holds the palette. getColor and getSlotColor resolve the
 * names, rebuilding the table while isDirty is set. The name setters mark the set dirty only when
 * a name really changes.
 */
#include "UI/CViewColors.h"

#include <gtest/gtest.h>

#include "Other/CColor.h"
#include "Other/CPalette.h"
#include "UI/LayoutTestSupport.h"
#include "UI/ViewTestSupport.h"

namespace drl {
namespace {

using namespace test;

// A root set (its own root) bound to a palette, and a set below it.
class ViewColors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every colour gets the same value, so the tests tell them apart by the pointer kept in
        // named, not by their channels.
        for (const char* name : {"Panel", "Panel_Hover", "Button", "ButtonText", "ButtonText_Hover", "Disabled",
                                 "Disabled_Hover", "DisabledText", "Custom3_Hover", "Outer"})
            named[name] = palette.setColor(name, flatColor(1, 2, 3));
        // The second palette holds only Panel, so a set switched to it resolves Panel to a
        // different pointer.
        other.setColor("Panel", flatColor(9, 9, 9));
        // The root set points at itself and alone holds the palette; the lower set reaches the
        // palette through rootColors.
        rootSet.rootColors = &rootSet;
        rootSet.palette = &palette;
        rootSet.setBaseName("Panel");
        set.rootColors = &rootSet;
        set.setBaseName("Panel");
    }
    CPalette palette;
    CPalette other;
    std::map<std::string, CColor*> named;
    CViewColors rootSet;
    CViewColors set;
    LogCapture log;
};

TEST_F(ViewColors, NamesAreComposedFromBaseSuffixAndState)
{
    // A suffix starting with a slash replaces the base name instead of extending it, and a state
    // is appended after an underscore.
    set.setBaseName("Button");
    const struct {
        const char* suffix;
        const char* state;
        const char* name;
    } cases[] = {
        {"", "", "Button"},           {"Text", "", "ButtonText"},       {"", "Hover", "Button_Hover"},
        {"Text", "Hover", "ButtonText_Hover"}, {"/Custom3", "Hover", "Custom3_Hover"}, {"/Disabled", "", "Disabled"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(set.composeName(c.suffix, c.state)), c.name) << c.suffix << " " << c.state;
}

TEST_F(ViewColors, ANewSetResolvesItsBaseNameInTheCurrentState)
{
    EXPECT_EQ(set.getColor(0), named["Panel"]);
    // The first getColor resolves the set, clears isDirty and copies the root's palette and
    // disabled colours into the set.
    EXPECT_FALSE(set.isDirty);
    EXPECT_EQ(set.palette, &palette);
    EXPECT_EQ(set.disabledColor, named["Disabled"]);
    EXPECT_EQ(set.disabledTextColor, named["DisabledText"]);
    set.selectColorState("Hover");
    EXPECT_TRUE(set.isDirty);
    EXPECT_EQ(set.getColor(0), named["Panel_Hover"]);
    EXPECT_EQ(set.getSlotColor(0), named["Panel_Hover"]);
    // Back and forth: no new state and no rebuild.
    set.selectColorState("");
    // Returning to a state already known reuses its index and leaves the table clean; only the
    // first Hover set isDirty.
    set.selectColorState("Hover");
    EXPECT_FALSE(set.isDirty);
    EXPECT_EQ(set.colorStates.count(), 2);
    EXPECT_EQ(set.currentState, 1);
    EXPECT_TRUE(log.lines().empty() || log.lines() == Strings{""});
}

TEST_F(ViewColors, IndexesOutsideTheNamesGiveTheDefaultColour)
{
    // With two states there are two table entries for one name, so index 1 exists in the table but
    // is still refused.
    set.selectColorState("Hover"); // two states: the table has two entries for one name
    set.selectColorState("");
    const struct {
        int index;
        bool slot;
        const char* line;
    } cases[] = {
        {1, false, "WRONG COLOR INDEX 1"}, {-1, false, "WRONG COLOR INDEX -1"}, {1, true, "WRONG SLOT INDEX 1"},
        {7, true, "WRONG SLOT INDEX 7"},
    };
    for (const auto& c : cases) {
        CColor* found = c.slot ? set.getSlotColor(c.index) : set.getColor(c.index);
        // An index outside the names falls back to the palette's default colour and logs the
        // index.
        EXPECT_EQ(found, palette.defaultColor) << c.line;
        EXPECT_EQ(log.lines().back(), c.line);
    }
}

TEST_F(ViewColors, NamesGrowAndRenameOnlyWhenTheyChange)
{
    set.setBaseName("Button");
    set.resolve();
    set.setColorName(3, "Text");
    EXPECT_TRUE(set.isDirty);
    // Naming index 3 grows the list to four, and the filled-in indexes 1 and 2 resolve to the base
    // name Button.
    EXPECT_EQ(set.colorNames.count(), 4);
    EXPECT_EQ(set.getColor(1), named["Button"]);
    EXPECT_EQ(set.getColor(3), named["ButtonText"]);
    set.setColorName(3, "Text");
    set.setBaseName("Button");
    set.setSlotColorName(0, "");
    EXPECT_FALSE(set.isDirty);
    set.setSlotColorName(1, "/Outer");
    EXPECT_TRUE(set.isDirty);
    EXPECT_EQ(set.getSlotColor(1), named["Outer"]);
    set.setColorName(-1, "Nope");
    EXPECT_EQ(set.colorNames.count(), 4);
}

TEST_F(ViewColors, SetsFollowTheRootPalette)
{
    EXPECT_EQ(set.getColor(0), named["Panel"]);
    // The colour scheme changes on the root set only.
    rootSet.palette = &other;
    // Only the root is marked dirty; the lower set stays clean, yet its next getColor sees the new
    // palette.
    rootSet.isDirty = true;
    EXPECT_FALSE(set.isDirty);
    EXPECT_EQ(set.getColor(0), other.findColor("Panel", 0.0));
    // A series is sampled at the set's position.
    other.setColor("Pulse|0", flatColor(0, 0, 0));
    CColor* last = other.setColor("Pulse|1", flatColor(1, 1, 1));
    other.series.findOrInsert("Pulse")->value = 2;
    set.setColorName(1, "/Pulse");
    // The series Pulse has two entries, and position 0.6 selects the second one, Pulse|1.
    set.position = 0.6;
    EXPECT_EQ(set.getColor(1), last);
}

TEST_F(ViewColors, WithoutRootOrPaletteNothingResolves)
{
    CViewColors lone;
    EXPECT_EQ(lone.getColor(0), nullptr);
    // With no root nothing resolves, so the set stays dirty.
    EXPECT_TRUE(lone.isDirty);
    EXPECT_EQ(log.lines().at(0), "RootColors IS NULL");
    CViewColors noPalette;
    noPalette.rootColors = &noPalette;
    EXPECT_EQ(noPalette.getColor(0), nullptr);
    EXPECT_EQ(log.lines().at(2), "PALETTE IS NULL");
    EXPECT_EQ(noPalette.getDefaultColor(), nullptr);
}

} // namespace
} // namespace drl
