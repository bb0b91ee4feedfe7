#pragma once
// The default preset: the preset that "reset" brings back, kept as the
// "aprs" value "default-preset" of the product settings store (the bytes of
// CAudioPreset::save, stored names carrying this product's registry id). The
// preset manager writes it; the plug-in control reads it and follows the key.
// User-interface thread only (the store takes its own lock).
#include "Audio/CAudioPreset.h"

namespace drl {

class CApplicationData;

class CDefaultPreset {
public:
    static constexpr const char* key = "default-preset";
    // What the store's messages call the value.
    static constexpr const char* visualName = "Default preset";

    // The product store, whatever a window's "is-global-data" says.
    static CApplicationData& store();

    // Stores the preset (the store tells the key's bridges, naming sender).
    // A preset that cannot be serialised stores nothing. An error is led by
    // the reason alone: the caller says what it could not do.
    static CErrorList* save(const CAudioPreset& preset, const void* sender);

    // Stores bytes already serialised by CAudioPreset::save.
    static CErrorList* saveBytes(const CByteBlock& bytes, const void* sender);

    // Reads the stored preset into out (reload: from the file rather than
    // the cache). found tells whether a preset was read; nothing stored is no
    // error; a value that does not read or parse returns its error and is
    // noted in the store (noteUnread), and out is left as it was in both cases.
    static CErrorList* load(CAudioPreset& out, bool reload, bool& found);
};

} // namespace drl
