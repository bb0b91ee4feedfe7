// drl-uicheck: checks user-interface documents against the embedded
// palettes and image sets, at build time.
//
// Usage: drl-uicheck [--remove-colour PALETTE/NAME]... DOCUMENT.xml...
//
// --remove-colour takes that colour out of that embedded palette before the
// check, so that the check itself can be tested on a palette that lacks one
// name the others have.
//
// For every element it composes the palette names the drawing code asks for
// and looks each up in every palette; it looks up every image range the
// element can show in its image set. Exit 0 when all exist; 1 with one line
// per missing name or range; 2 on a document that does not parse.
//
// Names, as the colour set composes them: an element's "color" is the base
// name; a suffix beginning with "/" is absolute, any other is appended to
// the base; a non-empty colour state follows after "_". Suffixes: "" (the
// base itself), the six text slots ("paragraph-hover-color",
// "paragraph-select-color", "paragraph-select-text-color", "text-color",
// "text-color1", "text-color2") where given, "Indicator" on knobs ("ui:knob"
// only; the knob scale and other knob parts are plain views), "Edge" on
// scroller bars. Colour states: the element's own "color-state" followed by
// every combination, in ascending state-name order, of the "color-state"
// values of its "ui:view-state" children ("/X" restarts the state at X);
// scroller bars are drawn in "", "Hilite" and "Hover". Absolute names in
// other "...-color" attributes are checked in the same states. A view with
// "shared-color" "^" draws in its parent's colour set: its text slots are
// composed on the parent's base name, in the parent's colour states (any
// other "shared-color" path is left to run time). A name may be a colour or
// a series of the palette (an animated view's series).
// Images: "image-set" "shared::is.<set>" with its "image-set-range" ("" when
// absent; a set without a range "" needs an image 0) and every view state's
// "image-set-range"; inline images "[IMG=is.<set>#<range>]" in any
// attribute, and the colour of a tinted one ("[IMG=is.<set>#<range>:<Colour>]")
// with each of its layers' slot suffixes.
// Values holding a reference ("{...}") are resolved only at run time and
// are skipped; elements that take their colour from a template default are
// not seen here.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <expat.h>

#include "Core/CDualString.h"
#include "Core/CErrorList.h"
#include "Core/CResourceDirectory.h"
#include "Other/CColor.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CPalette.h"

namespace {

using namespace drl;

struct Element {
    std::string tag;
    std::map<std::string, std::string> attrs;
    std::vector<std::unique_ptr<Element>> children;
    int line = 0;

    const std::string* attr(const char* name) const
    {
        const auto found = attrs.find(name);
        return found == attrs.end() ? nullptr : &found->second;
    }
};

struct Parse {
    XML_Parser parser = nullptr;
    std::unique_ptr<Element> root;
    std::vector<Element*> open;
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* parse = static_cast<Parse*>(data);
    auto element = std::make_unique<Element>();
    element->tag = name;
    element->line = static_cast<int>(XML_GetCurrentLineNumber(parse->parser));
    for (int i = 0; attributes[i]; i += 2)
        element->attrs[attributes[i]] = attributes[i + 1];
    Element* raw = element.get();
    if (parse->open.empty())
        parse->root = std::move(element);
    else
        parse->open.back()->children.push_back(std::move(element));
    parse->open.push_back(raw);
}

void XMLCALL onEnd(void* data, const XML_Char*)
{
    static_cast<Parse*>(data)->open.pop_back();
}

std::unique_ptr<Element> readDocument(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    std::string text;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    Parse parse;
    parse.parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parse.parser, &parse);
    XML_SetElementHandler(parse.parser, onStart, onEnd);
    const bool ok = XML_Parse(parse.parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    if (!ok)
        std::fprintf(stderr, "%s:%lu: %s\n", path, XML_GetCurrentLineNumber(parse.parser),
                     XML_ErrorString(XML_GetErrorCode(parse.parser)));
    XML_ParserFree(parse.parser);
    return ok ? std::move(parse.root) : nullptr;
}

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool isReference(const std::string& value)
{
    return value.find('{') != std::string::npos;
}

class Checker {
public:
    bool loadGraphics()
    {
        if (resourceDirectory.count() == 0)
            fillResourceDirectory();
        for (const CEmbeddedResource* r = embeddedResources; r->blob != nullptr; ++r) {
            const std::string name = r->name;
            const std::size_t slash = name.find_last_of('/');
            const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
            if (endsWith(file, ".pal")) {
                auto palette = std::make_unique<CPalette>();
                if (!loaded(palette->load(CDualString(name.c_str())), name))
                    return false;
                palettes[file.substr(0, file.size() - 4)] = std::move(palette);
            } else if (endsWith(file, ".is")) {
                auto set = std::make_unique<CImageSet>();
                if (!loaded(set->load(CDualString(name.c_str())), name))
                    return false;
                imageSets["is." + file.substr(0, file.size() - 3)] = std::move(set);
            }
        }
        if (palettes.empty() || imageSets.empty()) {
            std::fprintf(stderr, "drl-uicheck: no embedded palettes or image sets\n");
            return false;
        }
        return true;
    }

    // Takes the colour out of the palette; false when either is unknown.
    bool removeColour(const std::string& paletteAndName)
    {
        const std::size_t slash = paletteAndName.find('/');
        const auto palette = palettes.find(paletteAndName.substr(0, slash));
        if (slash == std::string::npos || palette == palettes.end())
            return false;
        const CDualString name(paletteAndName.substr(slash + 1).c_str());
        CColor** colour = palette->second->colors.findValue(name);
        if (colour == nullptr)
            return false;
        deleteOwnedObject(*colour);
        palette->second->colors.erase(name);
        return true;
    }

    void checkTree(const std::string& document, const Element& element, const Element* parent = nullptr)
    {
        where = document + ":" + std::to_string(element.line) + ": <" + element.tag + ">";
        if (element.tag != "ui:view-state")
            checkElement(element, parent);
        checkInlineImages(element);
        for (const auto& child : element.children)
            checkTree(document, *child, &element);
    }

    int missing = 0;
    int skipped = 0;

private:
    static bool loaded(CErrorList* errors, const std::string& what)
    {
        if (!errors)
            return true;
        CDualString text;
        errorsToText(errors, text, true);
        text.narrow();
        std::fprintf(stderr, "drl-uicheck: %s: %s", what.c_str(), text.narrowData());
        return false;
    }

    void report(const std::string& message)
    {
        if (!reported.insert(where + message).second)
            return;
        std::printf("%s: %s\n", where.c_str(), message.c_str());
        ++missing;
    }

    // The view-state children: (name, colour state, range).
    struct State {
        std::string name;
        const std::string* colorState;
        const std::string* range;
    };

    static std::vector<State> statesOf(const Element& element)
    {
        std::vector<State> states;
        for (const auto& child : element.children)
            if (child->tag == "ui:view-state") {
                const std::string* name = child->attr("name");
                states.push_back({name ? *name : "", child->attr("color-state"), child->attr("image-set-range")});
            }
        std::sort(states.begin(), states.end(), [](const State& a, const State& b) { return a.name < b.name; });
        return states;
    }

    // Every combination of the states' colour states after the own one.
    std::set<std::string> colourStates(const Element& element, const std::vector<State>& states)
    {
        std::vector<std::string> parts;
        for (const State& s : states)
            if (s.colorState && !s.colorState->empty()) {
                if (isReference(*s.colorState))
                    ++skipped;
                else
                    parts.push_back(*s.colorState);
            }
        const std::string* own = element.attr("color-state");
        const std::string start = own && !isReference(*own) ? *own : "";
        std::set<std::string> out;
        const std::size_t count = std::min<std::size_t>(parts.size(), 12);
        for (std::size_t mask = 0; mask < (std::size_t{1} << count); ++mask) {
            std::string state = start;
            for (std::size_t i = 0; i < count; ++i)
                if (mask & (std::size_t{1} << i))
                    state = parts[i][0] == '/' ? parts[i].substr(1) : state + parts[i];
            out.insert(state);
        }
        return out;
    }

    void checkColour(const std::string& name)
    {
        const CDualString key(name.c_str());
        for (const auto& [paletteName, palette] : palettes)
            if (!palette->colors.contains(key) && !palette->series.contains(key))
                report("colour \"" + name + "\" missing from palette " + paletteName);
    }

    void checkNames(const std::string& base, const std::vector<std::string>& suffixes,
                    const std::set<std::string>& states)
    {
        for (const std::string& suffix : suffixes)
            for (const std::string& state : states) {
                const std::string name = suffix.empty() || suffix[0] != '/' ? base + suffix : suffix.substr(1);
                checkColour(state.empty() ? name : name + "_" + state);
            }
    }

    // The text slots an element gives, plus the base itself ("").
    std::vector<std::string> slotSuffixes(const Element& element)
    {
        std::vector<std::string> suffixes = {""};
        for (const char* slot : {"paragraph-hover-color", "paragraph-select-color", "paragraph-select-text-color",
                                 "text-color", "text-color1", "text-color2"})
            if (const std::string* value = element.attr(slot))
                isReference(*value) ? static_cast<void>(++skipped) : suffixes.push_back(*value);
        return suffixes;
    }

    // A view drawing in its parent's colour set.
    void checkSharedColours(const Element& element, const std::string& path, const Element* parent)
    {
        const std::string* base = parent != nullptr ? parent->attr("color") : nullptr;
        if (path != "^" || base == nullptr || isReference(*base)) {
            ++skipped;
            return;
        }
        checkNames(*base, slotSuffixes(element), colourStates(*parent, statesOf(*parent)));
    }

    void checkElement(const Element& element, const Element* parent)
    {
        const std::vector<State> states = statesOf(element);
        std::set<std::string> stateNames = colourStates(element, states);
        const bool isScroller = element.tag.find("scroller") != std::string::npos;
        if (isScroller)
            stateNames.insert({"", "Hilite", "Hover"});
        const std::string* shared = element.attr("shared-color");
        if (shared != nullptr && !shared->empty()) {
            checkSharedColours(element, *shared, parent);
        } else if (const std::string* base = element.attr("color")) {
            if (isReference(*base)) {
                ++skipped;
            } else {
                std::vector<std::string> suffixes = slotSuffixes(element);
                if (element.tag == "ui:knob")
                    suffixes.push_back("Indicator");
                if (isScroller)
                    suffixes.push_back("Edge");
                checkNames(*base, suffixes, stateNames);
            }
        }
        // Absolute names in the other colour attributes.
        for (const auto& [key, value] : element.attrs)
            if (endsWith(key, "-color") && !value.empty() && value[0] == '/' && !isReference(value))
                checkNames("", {value}, stateNames);
        checkImages(element, states);
    }

    void checkRange(const std::string& setName, const std::string& range)
    {
        const auto found = imageSets.find(setName);
        if (found == imageSets.end()) {
            report("image set \"" + setName + "\" missing");
            return;
        }
        // Without a range "" the drawing code starts at image 0 without a word.
        if (range.empty() && found->second->imageAt(0) != nullptr)
            return;
        if (!found->second->findRange(CDualString(range.c_str())))
            report("range \"" + range + "\" missing from image set " + setName);
    }

    void checkImages(const Element& element, const std::vector<State>& states)
    {
        const std::string* set = element.attr("image-set");
        if (!set || set->empty())
            return;
        if (isReference(*set)) {
            ++skipped;
            return;
        }
        const std::string name = set->rfind("shared::", 0) == 0 ? set->substr(8) : *set;
        const std::string* own = element.attr("image-set-range");
        std::vector<std::string> ranges = {own ? *own : ""};
        for (const State& s : states)
            if (s.range)
                ranges.push_back(*s.range);
        for (const std::string& range : ranges)
            isReference(range) ? static_cast<void>(++skipped) : checkRange(name, range);
    }

    // "[IMG=is.<set>#<range>:<tint>]": the range without the tint; the tint
    // is a full colour name, drawn with each layer's slot suffix ("[1]" …).
    void checkInlineImages(const Element& element)
    {
        for (const auto& [key, value] : element.attrs)
            for (std::size_t at = value.find("[IMG="); at != std::string::npos; at = value.find("[IMG=", at + 1)) {
                const std::size_t end = value.find(']', at);
                const std::string body = value.substr(at + 5, end == std::string::npos ? end : end - at - 5);
                if (isReference(body)) {
                    ++skipped;
                    continue;
                }
                const std::size_t colon = body.find(':');
                const std::string image = body.substr(0, colon);
                const std::string tint = colon == std::string::npos ? "" : body.substr(colon + 1);
                const std::size_t hash = image.find('#');
                const std::string setName = image.substr(0, hash);
                const std::string range = hash == std::string::npos ? "" : image.substr(hash + 1);
                checkRange(setName, range);
                if (!tint.empty())
                    checkTint(setName, range, tint);
            }
    }

    void checkTint(const std::string& setName, const std::string& range, const std::string& tint)
    {
        const auto set = imageSets.find(setName);
        const CImageSet::CRange* found =
            set == imageSets.end() ? nullptr : set->second->findRange(CDualString(range.c_str()));
        if (found == nullptr)
            return;
        std::set<std::string> names;
        for (std::int32_t index = found->first; index <= found->last; ++index)
            if (const CImage* picture = set->second->imageAt(index))
                for (const CImageLayer* layer : picture->layers) {
                    CDualString suffix = layer->colorSlotSuffix();
                    suffix.narrow();
                    names.insert(tint + suffix.narrowData());
                }
        for (const std::string& name : names)
            checkColour(name);
    }

    std::map<std::string, std::unique_ptr<CPalette>> palettes;
    std::map<std::string, std::unique_ptr<CImageSet>> imageSets;
    std::set<std::string> reported;
    std::string where;
};

} // namespace

int main(int argc, char** argv)
{
    Checker checker;
    if (!checker.loadGraphics())
        return 2;
    int first = 1;
    for (; first + 1 < argc && std::strcmp(argv[first], "--remove-colour") == 0; first += 2)
        if (!checker.removeColour(argv[first + 1])) {
            std::fprintf(stderr, "drl-uicheck: no colour %s\n", argv[first + 1]);
            return 2;
        }
    if (first >= argc) {
        std::fprintf(stderr, "usage: drl-uicheck [--remove-colour PALETTE/NAME]... DOCUMENT.xml...\n");
        return 2;
    }
    for (int i = first; i < argc; ++i) {
        const std::unique_ptr<Element> root = readDocument(argv[i]);
        if (!root)
            return 2;
        checker.checkTree(argv[i], *root);
    }
    std::printf("drl-uicheck: %d documents, %d missing, %d values left to run time\n", argc - first, checker.missing,
                checker.skipped);
    return checker.missing == 0 ? 0 : 1;
}
