// Object paths and attribute expansion on a small tree. The input holds up
// to four lines; each is looked up as a path and as a child selector from
// several objects, resolved into a full name, and set as an attribute text
// (references expanded, live links made), after which a linked source
// attribute changes. Every object found belongs to the tree (or is the shared
// root), and the whole tree, links included, is destroyed cleanly.
#include <algorithm>
#include <set>
#include <string>

#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Fuzz/FuzzSupport.h"

using namespace drl;
using namespace drl::fuzz;

namespace {

CObject* addObject(CObject* parent, const char* name, const char* color)
{
    CObject* child = nullptr;
    DRL_FUZZ_CHECK(!failed(parent->addChild(child, "core:object", name, false)));
    DRL_FUZZ_CHECK(!failed(child->setAttribute("color", color, true)));
    return child;
}

void collect(CObject* object, std::set<const CObject*>& out)
{
    out.insert(object);
    for (CObject* child : object->children)
        collect(child, out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ensureRegistry();
    CObject* root = new CObject();
    root->makeRoot();
    root->attachNotifyServer(new CNotifyServer());
    CObject* ui = addObject(root, "ui", "red");
    CObject* style = addObject(ui, "style", "blue");
    CObject* panel = addObject(ui, "panel", "green");
    CObject* knob = addObject(panel, "knob", "1");
    CObject* second = addObject(panel, "knob", "2");
    DRL_FUZZ_CHECK(!failed(second->setAttribute("width", "{*/^ color}", true)));
    std::set<const CObject*> tree;
    collect(root, tree);
    CObject* const starts[] = {root, ui, style, panel, knob, second};

    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    for (int index = 0; index < 4 && start <= input.size(); ++index) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(start, end - start);
        CDualString text;
        text.assignUtf8(line.c_str());
        start = end + 1;

        for (CObject* from : starts) {
            const CObject* found = from->findObject(text);
            DRL_FUZZ_CHECK(found == nullptr || found == sharedRootObject || tree.count(found) != 0);
            const CObject* child = from->findChild(text);
            DRL_FUZZ_CHECK(child == nullptr || child->parent == from);
            CDualString name;
            from->resolveName(name, text);
            from->isDescendantOf(text);
        }
        CObject* target = starts[static_cast<std::size_t>(index) % 6];
        delete target->setAttribute("x", text, true);
        delete target->setAttribute(text, "{color}", true);
        // Each reference to "color" copies the previous line's text, so lines
        // with many references would multiply its length line by line, and
        // the expansion time with it: only lines with few references set it.
        if (std::count(line.begin(), line.end(), '{') <= 2)
            delete style->setAttribute("color", text, true);
        target->getAttrString("x");
    }
    CObject::destroyTree(root);
    return 0;
}
