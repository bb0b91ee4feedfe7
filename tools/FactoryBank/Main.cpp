// drl-factorybank: writes the factory bank from its text description.
//   drl-factorybank <description.txt> <FactoryROM.cbf>
// The description (see FactoryBank.txt) names the bank, the definition
// prefix of the items, the presets, and one line of values per item. Every
// item blob holds the definition name and a storage block of one group with
// one number; the presets and the bank are written with the plug-in's own
// writers and stored as one compressed block tagged "abnk".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Audio/CAudioPresetBank.h"
#include "Audio/ParamStreams.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryWriteBuffer.h"

namespace {

using namespace drl;

std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    return fields;
}

bool fail(const std::string& text)
{
    std::fprintf(stderr, "drl-factorybank: %s\n", text.c_str());
    return false;
}

bool failed(CErrorList* errors)
{
    CDualString text;
    if (!errorsToText(errors, text, true))
        return false;
    text.narrow();
    return !fail(text.narrowData());
}

// The item blob: the definition name and the storage block of one value.
bool itemBlob(const std::string& definition, double value, CByteBlock& out)
{
    CMemoryWriteBuffer buffer(2048);
    CErrorList* errors = buffer.writeString(CDualString(definition.c_str()));
    for (std::int32_t field : {1, 1, 0, 1, 1})
        if (errors == nullptr)
            errors = writeInt(buffer, field);
    if (errors == nullptr)
        errors = writeDouble(buffer, value);
    if (errors == nullptr)
        errors = buffer.takeData(out, true);
    return !failed(errors);
}

bool readDescription(const char* path, CAudioPresetBank& bank)
{
    std::ifstream in(path);
    if (!in)
        return fail(std::string("cannot read ") + path);
    std::string prefix;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> fields = splitTabs(line);
        if (fields[0] == "bank" && fields.size() == 2) {
            bank.name = fields[1].c_str();
        } else if (fields[0] == "definition" && fields.size() == 2) {
            prefix = fields[1];
        } else if (fields[0] == "presets") {
            for (size_t i = 1; i < fields.size(); ++i)
                bank.addPreset()->name = fields[i].c_str();
        } else if (fields.size() == static_cast<size_t>(bank.presets.count()) + 1) {
            for (size_t i = 1; i < fields.size(); ++i) {
                char* end = nullptr;
                const double value = std::strtod(fields[i].c_str(), &end);
                if (end == fields[i].c_str() || *end != '\0')
                    return fail("not a number: " + fields[i]);
                if (!itemBlob(prefix + fields[0], value, bank.presets[static_cast<int>(i) - 1]->insertItem(fields[0].c_str())))
                    return false;
            }
        } else {
            return fail("unexpected line: " + line);
        }
    }
    return bank.presets.count() > 0 || fail("no presets");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: drl-factorybank <description.txt> <output.cbf>\n");
        return 2;
    }
    CAudioPresetBank bank;
    if (!readDescription(argv[1], bank))
        return 1;
    CMemoryWriteBuffer payload(2048);
    CByteBlock data;
    CMemoryWriteBuffer block(2048);
    CByteBlock bytes;
    if (failed(bank.save(payload)) || failed(payload.takeData(data, true)) ||
        failed(block.writeCompressedData(data, CAudioPresetBank::blockTag)) || failed(block.takeData(bytes, true)))
        return 1;
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr)
        return fail(std::string("cannot write ") + argv[2]), 1;
    const bool written = std::fwrite(bytes.data(), 1, static_cast<size_t>(bytes.size()), out) == static_cast<size_t>(bytes.size());
    return std::fclose(out) == 0 && written ? 0 : 1;
}
