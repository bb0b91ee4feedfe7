// Compiled documents: the input is read as a document into a fresh tree, and
// every run-time template the tree then holds is instantiated. A document
// that fails the structure check is refused before anything is read, so the
// tree stays empty; whatever else happens, the tree and every instance are
// destroyed without a leak. A document that loads and that the decompiler
// can express has a stable text form: decompiled, compiled and decompiled
// again it gives the same text and the same bytes, and the compiled form
// loads too.
#include <string>
#include <utility>
#include <vector>

#include "DocCompiler/CDocumentDecompiler.h"
#include "DocCompiler/CXmlCompiler.h"

#include "Core/CDocumentContent.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "Fuzz/FuzzSupport.h"
#include "UI/CWindowClass.h"

using namespace drl;
using namespace drl::fuzz;

namespace {

// Instances made per input, so that templates that make templates stay cheap.
constexpr std::size_t maxInstances = 16;

void collectTemplates(CObject* object, std::vector<std::pair<CObject*, CDualString>>& out)
{
    for (auto entry = object->templates.begin(); !entry.isEnd(); entry.next())
        out.emplace_back(object, entry.key());
    for (CObject* child : object->children)
        collectTemplates(child, out);
}

bool loads(const std::uint8_t* data, std::size_t size, bool flag)
{
    const CDualString name("Fuzz.xml");
    resourceDirectory[name] = CResourceEntry{data, static_cast<std::uint32_t>(size)};
    CObject* root = new CObject();
    root->makeRoot();
    root->attachNotifyServer(new CNotifyServer());
    const bool loaded = !failed(root->loadFromResource(name, flag));
    CObject::destroyTree(root);
    resourceDirectory[name] = CResourceEntry{};
    return loaded;
}

void checkTextForm(const std::uint8_t* data, std::size_t size, bool flag)
{
    std::string xml;
    std::string error;
    if (!CDocumentDecompiler::decompile(std::vector<std::uint8_t>(data, data + size), xml, error))
        return;
    std::vector<std::uint8_t> compiled;
    DRL_FUZZ_CHECK(CXmlCompiler::compile(xml, compiled, error));
    std::string again;
    DRL_FUZZ_CHECK(CDocumentDecompiler::decompile(compiled, again, error));
    DRL_FUZZ_CHECK(again == xml);
    std::vector<std::uint8_t> recompiled;
    DRL_FUZZ_CHECK(CXmlCompiler::compile(again, recompiled, error));
    DRL_FUZZ_CHECK(recompiled == compiled);
    DRL_FUZZ_CHECK(loads(compiled.data(), compiled.size(), flag));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        ensureRegistry();
        DRL_FUZZ_CHECK(!failed(CWindowClass::init("Miravel Fuzz ")));
        return true;
    }();
    (void)ready;

    const CDualString name("Fuzz.xml");
    resourceDirectory[name] = CResourceEntry{data, static_cast<std::uint32_t>(size)};
    CObject* root = new CObject();
    root->makeRoot();
    root->attachNotifyServer(new CNotifyServer());
    const bool loaded = !failed(root->loadFromResource(name, (size & 1) != 0));

    const char* reason = nullptr;
    std::uint64_t offset = 0;
    if (!checkDocument(data, size, reason, offset)) {
        DRL_FUZZ_CHECK(!loaded);
        DRL_FUZZ_CHECK(root->children.count() == 0 && root->attributes.count() == 0);
    }

    std::vector<std::pair<CObject*, CDualString>> templates;
    collectTemplates(root, templates);
    for (std::size_t i = 0; i < templates.size() && i < maxInstances; ++i) {
        CObject* made = nullptr;
        if (!failed(templates[i].first->createChild(made, templates[i].second, "instance", true, nullptr, nullptr)))
            DRL_FUZZ_CHECK(made != nullptr && made->parent == templates[i].first);
    }
    CObject::destroyTree(root);
    resourceDirectory[name] = CResourceEntry{};
    if (loaded)
        checkTextForm(data, size, (size & 1) != 0);
    return 0;
}
