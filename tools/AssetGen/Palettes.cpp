// Palettes: one description (Gfx/src/palettes.txt) gives the colours of the
// first palette as key colours; every palette turns them by its hue and
// saturation. Lines:
//   palette <Name> <hue turn in degrees> <saturation factor>
//   color <Name> <opacity> <#rrggbb> [key <shade>] [states <letters>]
//     key: the shade that shows the colour exactly (default 210; text and
//     overlays use 255); the ramp darkens below it and lightens above.
//     states: H adds _Hover, A _Active and _ActiveHover, L _Hilite, E the
//     _Error combinations, each derived by rule; a later line of a derived
//     name replaces it.
//     fixed: the colour is the same in every palette, not turned (warning
//     colours keep their meaning whatever the scheme).
//   series <Name> <count> <#from> <#to> [key <shade>] [fixed]
//     the colours Name|0 .. Name|count-1 from one colour to the other.
//   palicon: the 80 palette-selector colours, each palette's own look.
// "Default" is written as stated: opaque, equal ramps rising from 0 to 69.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "AssetGen.h"
#include "Core/CDualString.h"
#include "Other/CColor.h"
#include "Other/CPalette.h"

namespace assetgen {

namespace {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

struct Entry {
    double opacity = 1.0;
    Rgb rgb;
    int key = 210;
    bool grey69 = false;
    bool fixed = false;
};

struct PaletteLook {
    std::string name;
    double hueTurn = 0.0;
    double saturation = 1.0;
};

Rgb parseHex(const std::string& text)
{
    check(text.size() == 7 && text[0] == '#', "not a colour: " + text);
    const long value = std::strtol(text.c_str() + 1, nullptr, 16);
    return {static_cast<double>((value >> 16) & 255), static_cast<double>((value >> 8) & 255),
            static_cast<double>(value & 255)};
}

Rgb mix(const Rgb& a, const Rgb& b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb lighten(const Rgb& c, double t)
{
    return mix(c, Rgb{255, 255, 255}, t);
}

struct Hsl {
    double h = 0, s = 0, l = 0; // hue in degrees, saturation and lightness 0 to 1
};

Hsl toHsl(const Rgb& c)
{
    const double r = c.r / 255, g = c.g / 255, b = c.b / 255;
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    Hsl out;
    out.l = (hi + lo) / 2;
    if (hi > lo) {
        const double d = hi - lo;
        out.s = out.l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
        if (hi == r)
            out.h = (g - b) / d + (g < b ? 6 : 0);
        else if (hi == g)
            out.h = (b - r) / d + 2;
        else
            out.h = (r - g) / d + 4;
        out.h *= 60;
    }
    return out;
}

// Turns the hue and scales the saturation (HSL), keeping the lightness.
Rgb turn(const Rgb& c, const PaletteLook& look)
{
    Hsl hsl = toHsl(c);
    const double h = std::fmod(hsl.h + look.hueTurn + 720.0, 360.0);
    const double s = std::min(1.0, hsl.s * look.saturation);
    const auto channel = [&](double n) {
        const double k = std::fmod(n + h / 30, 12);
        const double a = s * std::min(hsl.l, 1 - hsl.l);
        return 255 * (hsl.l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0})));
    };
    return {channel(0), channel(8), channel(4)};
}

drl::CColor makeColor(const Entry& e)
{
    std::uint8_t ramp[drl::CColor::rampBytes];
    for (int s = 0; s < 256; ++s) {
        Rgb v;
        if (e.grey69) {
            v.r = v.g = v.b = 69.0 * s / 255;
        } else if (s <= e.key) {
            v = mix(Rgb{}, e.rgb, 0.35 + 0.65 * s / std::max(e.key, 1));
        } else {
            v = lighten(e.rgb, 0.25 * (s - e.key) / (255.0 - e.key));
        }
        const double channels[3] = {v.r, v.g, v.b};
        for (int c = 0; c < 3; ++c)
            ramp[c * 256 + s] = static_cast<std::uint8_t>(std::clamp(std::floor(channels[c] + 0.5), 0.0, 255.0));
    }
    drl::CColor color;
    color.opacity = e.opacity;
    color.setRamp(ramp);
    return color;
}

// The derived state names of a colour.
void addStates(std::map<std::string, Entry>& out, const std::string& name, const Entry& base,
               const std::string& letters)
{
    const Rgb accent{226, 196, 106};
    const Rgb error{192, 57, 43};
    std::vector<std::pair<std::string, Rgb>> states;
    if (letters.find('H') != std::string::npos)
        states.push_back({"_Hover", lighten(base.rgb, 0.1)});
    if (letters.find('A') != std::string::npos) {
        const Rgb active = mix(base.rgb, accent, 0.3);
        states.push_back({"_Active", active});
        states.push_back({"_ActiveHover", lighten(active, 0.1)});
    }
    if (letters.find('L') != std::string::npos)
        states.push_back({"_Hilite", lighten(base.rgb, 0.16)});
    if (letters.find('E') != std::string::npos) {
        const Rgb err = mix(base.rgb, error, 0.45);
        states.push_back({"_Error", err});
        states.push_back({"_ErrorHover", lighten(err, 0.1)});
        states.push_back({"_ActiveError", mix(err, accent, 0.2)});
        states.push_back({"_ActiveErrorHover", lighten(mix(err, accent, 0.2), 0.1)});
    }
    for (const auto& [suffix, rgb] : states) {
        Entry e = base;
        e.rgb = rgb;
        out[name + suffix] = e;
    }
}

// The names the user-interface document composes: its fill colours with
// their "Text" and the other names it uses, each in the colour states of
// the views that show them; scroller bars in their own states.
std::vector<std::string> documentColourNames()
{
    const char* const fills[] = {"Background", "Panel", "RealisticPanel", "GroupCaption", "TitleBar", "Button",
                                 "Toggle", "ReadOut", "KnobLabel", "StatusBar", "List", "Popup",
                                 "Border", "EditBox", "CheckBox", "ComplexButton"};
    const char* const plain[] = {
        "PanelGradient", "RealisticPanelGradient", "PanelText", "PanelCaption", "RealisticPanelCaption",
        "BypassText", "OfflineRenderText", "Knob", "KnobIndicator", "Custom1", "Custom2", "Custom3", "Custom4",
        "Custom5", "Custom6", "Custom7", "Custom8", "HoveredParagraph", "Selection", "SelectionText",
        "CSSliderBar", "CSSliderBarPit", "CSSelectLine", "CSSelectBG", "CSSegment", "CSSegmentUnderlay",
        "CrosshairLine", "GraphCurrentLines", "Ruler", "Action", "ListItemMarker", "Shadow", "Blocker",
        "GlobalLight", "Texture", "Disabled", "DisabledText"};
    std::vector<std::string> names;
    const auto inStates = [&](const std::string& name, std::initializer_list<const char*> states) {
        for (const char* state : states)
            names.push_back(name + state);
    };
    for (const char* fill : fills) {
        inStates(fill, {"", "_Hover", "_Active", "_ActiveHover"});
        inStates(std::string(fill) + "Text", {"", "_Hover", "_Active", "_ActiveHover"});
    }
    for (const char* name : plain)
        inStates(name, {"", "_Hover", "_Active", "_ActiveHover"});
    for (const char* name : {"ScrollerBar", "ScrollerBarEdge", "ScrollerTrack"})
        inStates(name, {"", "_Hilite", "_Hover"});
    // Animated fills: their _Active and _ActiveHover are series.
    for (const char* name : {"Bypass", "OfflineRender"})
        inStates(name, {"", "_Hover"});
    return names;
}

// The frame fill a list is drawn on: the colour and the shade at which its
// frame shows it.
struct ListFill {
    const char* colour;
    int shade;
};

const drl::CColor& colourOf(const drl::CPalette& palette, const std::string& name)
{
    return **palette.colors.findValue(drl::CDualString(name.c_str()));
}

Rgb rampEntry(const drl::CColor& colour, int shade)
{
    const std::uint8_t* ramp = colour.getRamp();
    return {static_cast<double>(ramp[shade]), static_cast<double>(ramp[256 + shade]),
            static_cast<double>(ramp[512 + shade])};
}

std::string rgbText(const Rgb& c)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.0f,%.0f,%.0f", c.r, c.g, c.b);
    return text;
}

// The contrast ratio of two colours, from their relative luminance (sRGB).
double contrast(const Rgb& a, const Rgb& b)
{
    const auto luminance = [](const Rgb& c) {
        const auto linear = [](double v) {
            v /= 255;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b) + 0.05;
    };
    return std::max(luminance(a), luminance(b)) / std::min(luminance(a), luminance(b));
}

// Warning colours keep their meaning in every palette: each colour of the
// alarm, bypass and notice series shows, at the frames' fill shade, clearly
// in its hue (red; the offline notice blue).
void checkWarningColours(const drl::CPalette& palette, const std::string& what)
{
    const struct {
        const char* series;
        const char* hueName;
        double hue;
    } warnings[] = {{"Alarm", "red", 5},
                    {"Alarm_Hover", "red", 5},
                    {"Alarm_Active", "red", 5},
                    {"Alarm_ActiveHover", "red", 5},
                    {"Bypass_Active", "red", 5},
                    {"Bypass_ActiveHover", "red", 5},
                    {"OfflineRender_Active", "blue", 210},
                    {"OfflineRender_ActiveHover", "blue", 210}};
    for (const auto& warning : warnings) {
        const int count = *palette.series.findValue(drl::CDualString(warning.series));
        for (int i = 0; i < count; ++i) {
            const std::string name = std::string(warning.series) + "|" + std::to_string(i);
            const Rgb shown = rampEntry(colourOf(palette, name), 210);
            const Hsl hsl = toHsl(shown);
            check(std::fabs(std::remainder(hsl.h - warning.hue, 360.0)) <= 25 && hsl.s >= 0.35,
                  what + ": the warning colour " + name + " (" + rgbText(shown) + ") is not " + warning.hueName);
        }
    }
}

// A list's hovered and selected rows stand apart from the fill the list is
// drawn on: at least 1.5 : 1 in contrast.
void checkListRows(const drl::CPalette& palette, const std::vector<ListFill>& fills, const std::string& what)
{
    for (const ListFill& fill : fills)
        for (const char* row : {"HoveredParagraph", "Selection"}) {
            const Rgb under = rampEntry(colourOf(palette, fill.colour), fill.shade);
            const drl::CColor& rowColour = colourOf(palette, row);
            const Rgb shown = mix(under, rampEntry(rowColour, 255), rowColour.opacity);
            const double ratio = contrast(shown, under);
            char ratioText[16];
            std::snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
            check(ratio >= 1.5, what + ": a row in " + row + " (" + rgbText(shown) + ") on the " + fill.colour +
                                    " fill (" + rgbText(under) + ") has a contrast of " + ratioText +
                                    " : 1, under 1.5 : 1");
        }
}

// The facts the code relies on, read back through the runtime's reader.
void checkPalette(const std::vector<std::uint8_t>& bytes, const std::string& what, int colourCount,
                  const std::map<std::string, int>& series, const std::vector<ListFill>& listFills)
{
    const std::map<std::string, int> stated = {
        {"Alarm", 32}, {"Alarm_Active", 32}, {"Alarm_ActiveHover", 32}, {"Alarm_Hover", 32},
        {"Bypass_Active", 32}, {"Bypass_ActiveHover", 32}, {"LevelMeterZoneGradient", 64},
        {"LevelMeterZoneGradient_Hover", 64}, {"OfflineRender_Active", 32}, {"OfflineRender_ActiveHover", 32}};
    check(series == stated, what + ": the series differ from the stated ten");
    for (double scale : scales) {
        drl::CPalette palette;
        readDataSet(palette, bytes, scale, what);
        check(palette.colors.count() == colourCount, what + ": colour count");
        check(rewritesIdentically(palette, bytes), what + ": does not rewrite byte for byte");
        const drl::CColor* fallback = palette.defaultColor;
        const drl::CColor* def = *palette.colors.findValue(drl::CDualString("Default"));
        check(def->opacity == 1.0, what + ": Default is not opaque");
        for (int s = 0; s < 256; ++s)
            for (int c = 0; c < 3; ++c)
                check(def->getRamp()[c * 256 + s] == def->getRamp()[s] &&
                          (s == 0 || def->getRamp()[s] >= def->getRamp()[s - 1]),
                      what + ": Default ramps are not equal and rising");
        check(def->getRamp()[0] == 0 && def->getRamp()[255] == 69, what + ": Default does not rise from 0 to 69");
        check(std::memcmp(fallback->getRamp(), def->getRamp(), drl::CColor::rampBytes) == 0,
              what + ": the default colour is not Default");
        // The names the drawing code composes by itself and the stated examples.
        std::vector<std::string> needed = {
            "Disabled", "DisabledText", "Disabled_Hover", "Action", "ActionText", "Action_Hover", "Background",
            "Border", "Button", "ButtonText", "Button_Hover", "ButtonText_Hover", "Button_ActiveHover",
            "CrosshairLine", "Panel", "PanelText", "Panel_Hover", "PanelGradient", "RealisticPanel",
            "RealisticPanelGradient", "Custom3_Hover", "Knob", "KnobIndicator", "HoveredParagraph", "Selection",
            "SelectionText", "ListItemMarker", "ScrollerBar", "ScrollerBarEdge", "ScrollerBar_Hilite",
            "ScrollerBarEdge_Hover", "CSSliderBar", "CSSliderBar_Hover", "CSSliderBarPit", "CSSelectLine",
            "CSSelectBG", "CSSegment", "CSSegmentUnderlay", "GraphCurrentLines", "ComplexButton",
            "ComplexButton_ActiveErrorHover", "OfflineRender", "Bypass"};
        for (const std::string& name : documentColourNames())
            needed.push_back(name);
        for (const char* n : {"Military", "Default", "Red", "Blue", "Green"})
            for (const char* part : {"", "Inner", "Outer", "Text"})
                for (const char* state : {"", "_Active", "_Hover", "_ActiveHover"})
                    needed.push_back(std::string("PalIcon") + n + part + state);
        for (const auto& [name, count] : stated)
            for (int i = 0; i < count; ++i)
                needed.push_back(name + "|" + std::to_string(i));
        for (const std::string& name : needed)
            check(palette.colors.contains(drl::CDualString(name.c_str())), what + ": no colour " + name);
        // A colour of a series' name is found first and hides the series.
        for (const auto& entry : stated)
            check(!palette.colors.contains(drl::CDualString(entry.first.c_str())),
                  what + ": the colour " + entry.first + " hides the series of that name");
        checkWarningColours(palette, what);
        checkListRows(palette, listFills, what);
    }
}

} // namespace

void makePalettes(const std::string& srcDir, const std::string& outDir)
{
    std::vector<PaletteLook> looks;
    std::map<std::string, Entry> entries; // in the first palette's colours
    std::map<std::string, int> series;
    bool palIcons = false;
    for (const auto& t : tokenLines(readText(srcDir + "/palettes.txt"))) {
        const auto option = [&](const char* name, std::size_t from) -> std::string {
            for (std::size_t i = from; i + 1 < t.size(); ++i)
                if (t[i] == name)
                    return t[i + 1];
            return "";
        };
        const auto flag = [&](const char* name, std::size_t from) {
            return std::find(t.begin() + static_cast<std::ptrdiff_t>(from), t.end(), name) != t.end();
        };
        if (t[0] == "palette" && t.size() == 4) {
            looks.push_back({t[1], number(t[2]), number(t[3])});
        } else if (t[0] == "color" && t.size() >= 4) {
            Entry e;
            e.opacity = number(t[2]);
            e.rgb = parseHex(t[3]);
            const std::string key = option("key", 4);
            if (!key.empty())
                e.key = static_cast<int>(number(key));
            e.fixed = flag("fixed", 4);
            entries[t[1]] = e;
            addStates(entries, t[1], e, option("states", 4));
        } else if (t[0] == "series" && t.size() >= 5) {
            const int count = static_cast<int>(number(t[2]));
            const std::string key = option("key", 5);
            series[t[1]] = count;
            for (int i = 0; i < count; ++i) {
                Entry e;
                e.rgb = mix(parseHex(t[3]), parseHex(t[4]), count > 1 ? static_cast<double>(i) / (count - 1) : 0.0);
                if (!key.empty())
                    e.key = static_cast<int>(number(key));
                e.fixed = flag("fixed", 5);
                entries[t[1] + "|" + std::to_string(i)] = e;
            }
        } else if (t[0] == "palicon") {
            palIcons = true;
        } else {
            fail("palettes.txt: unknown line '" + t[0] + "'");
        }
    }
    check(!looks.empty(), "palettes.txt names no palette");
    Entry grey;
    grey.grey69 = true;
    entries["Default"] = grey;
    // Popup lists are drawn on their window's fill, the other lists on an edit box frame's.
    const std::vector<ListFill> listFills = {{"Popup", frameFillShade(srcDir, "popup2")},
                                             {"List", frameFillShade(srcDir, "editbox")}};

    for (const PaletteLook& look : looks) {
        drl::CPalette palette;
        for (const auto& [name, entry] : entries) {
            Entry e = entry;
            if (!entry.fixed)
                e.rgb = turn(entry.rgb, look);
            palette.setColor(drl::CDualString(name.c_str()), makeColor(e));
        }
        // The selector's colours show each palette's own look, in every file.
        if (palIcons) {
            for (const PaletteLook& shown : looks) {
                const std::string parts[4][2] = {
                    {"", "Panel"}, {"Inner", "Action"}, {"Outer", "Border"}, {"Text", "PanelText"}};
                for (const auto& part : parts) {
                    Entry e = entries.at(part[1]);
                    e.rgb = turn(e.rgb, shown);
                    std::map<std::string, Entry> states;
                    const std::string name = "PalIcon" + shown.name + part[0];
                    states[name] = e;
                    addStates(states, name, e, "HA");
                    for (const auto& [n, s] : states)
                        palette.setColor(drl::CDualString(n.c_str()), makeColor(s));
                }
            }
        }
        for (const auto& [name, count] : series)
            palette.series.findOrInsert(drl::CDualString(name.c_str()))->value = count;
        const std::string what = look.name + ".pal";
        const auto bytes = writeDataSet(palette, outDir + "/Palettes/" + what);
        checkPalette(bytes, what, palette.colors.count(), series, listFills);
    }
}

} // namespace assetgen
