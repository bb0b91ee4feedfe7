/*
 * Implements the helpers that all fuzz targets share. A broken property prints its text and
 * location, then aborts. failed consumes error lists. The text helpers compare strings unit by
 * unit, whatever their width. A per-process scratch folder is made on first use. The class table
 * and shared root are set up at most once per process, each through a function-local static
 * initialised by a lambda.
 */
#include "Fuzz/FuzzSupport.h"

#include "Audio/VST/ClassRegistryTable.h"
#include "Core/CApplication.h"
#include "Core/CClassDescriptor.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace drl::fuzz {

void fail(const char* property, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, property);
    std::abort();
}

// A null list means success. In both cases the caller no longer owns the list after this call.
bool failed(CErrorList* errors)
{
    delete errors;
    return errors != nullptr;
}

std::u16string unitsOf(const CDualString& text)
{
    std::u16string out;
    for (int i = 0; i < text.length(); ++i)
        out.push_back(static_cast<char16_t>(text.unitAt(i)));
    return out;
}

bool hasNoZeroUnit(const CDualString& text)
{
    for (int i = 0; i < text.length(); ++i) {
        if (text.unitAt(i) == 0)
            return false;
    }
    return true;
}

std::u16string encodableUnitsOf(const CDualString& text)
{
    std::u16string out;
    for (int i = 0; i < text.length(); ++i) {
        const unsigned unit = text.unitAt(i);
        // 0xD800 to 0xDFFF is the UTF-16 surrogate range. For example, a lone 0xD83D is dropped,
        // while 0x00E9 is kept.
        if (unit < 0xD800 || unit > 0xDFFF)
            out.push_back(static_cast<char16_t>(unit));
    }
    return out;
}

namespace {

struct CScratch {
    CScratch()
    {
        // The process id gives each fuzz process its own folder, for example "drl-fuzz-4242/"
        // below the system's temporary folder.
        path = (std::filesystem::temp_directory_path() / ("drl-fuzz-" + std::to_string(getpid()))).string() + "/";
        std::filesystem::create_directories(path);
    }
    ~CScratch()
    {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

} // namespace

const std::string& scratchFolder()
{
    // The folder is made on the first call and removed when statics are destroyed at normal exit.
    // An abort skips that removal.
    static CScratch scratch;
    return scratch.path;
}

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // The stream is closed before its state is tested, so a failed flush is caught as well as a
    // failed write.
    out.close();
    if (!out)
        fail("the scratch file is written", __FILE__, __LINE__);
}

void ensureRegistry()
{
    static const bool ready = [] {
        DRL_FUZZ_CHECK(!failed(registerClassTable(classRegistryTable)));
        sharedRootObject = new CObject();
        sharedRootObject->makeRoot();
        sharedRootObject->attachNotifyServer(nullptr);
        return true;
    }();
    (void)ready;
}

CObject* buildChild(CObject* parent, const char* tag, const char* name,
                    std::initializer_list<std::pair<const char*, const char*>> attrs)
{
    CObject* child = nullptr;
    DRL_FUZZ_CHECK(!failed(parent->addChild(child, tag, name, false)));
    for (const auto& [attr, text] : attrs)
        DRL_FUZZ_CHECK(!failed(child->setAttribute(attr, text, false)));
    // The child is built only after every attribute has been set.
    DRL_FUZZ_CHECK(!failed(child->build()));
    return child;
}

void ensureSharedDocument()
{
    static const bool ready = [] {
        DRL_FUZZ_CHECK(!failed(registerClassTable(classRegistryTable)));
        fillResourceDirectory();
        // Kept for the life of the process, as the shared root it builds.
        static CApplication* application = new CApplication();
        DRL_FUZZ_CHECK(!failed(application->initSharedObject(CDualString("SharedData.xml"))));
        return true;
    }();
    (void)ready;
}

} // namespace drl::fuzz
