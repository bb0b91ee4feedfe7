/*
 * Owns a sparse table of heap-allocated images and a map from names to index ranges. read clears,
 * reads the set head, then the ranges and the indexed images, placing each image through setImage,
 * which grows the table and deletes what was there. write emits only the non-null slots with their
 * indices, so gaps take no space.
 */
#include "Other/CImageSet.h"

#include "Core/StreamErrors.h"
#include "Other/CImage.h"
#include "Other/DataSetFields.h"

namespace drl {

CImageSet::~CImageSet()
{
    clear();
}

void CImageSet::clear()
{
    for (int i = images.count() - 1; i >= 0; --i)
        delete images[i];
    images.clear();
    ranges.clear();
}

CImage* CImageSet::imageAt(std::int32_t index) const
{
    if (index < 0 || index >= images.count())
        return nullptr;
    return images[index];
}

void CImageSet::setImage(std::int32_t index, CImage* image)
{
    // A higher index grows the table so that the slot exists.
    if (index >= images.count())
        images.resize(index + 1);
    // Deleting a null pointer does nothing, so an empty slot is simply overwritten.
    delete images[index];
    images[index] = image;
}

CErrorList* CImageSet::read(CInputStream& stream)
{
    clear();
    bool known = false;
    std::uint32_t count = 0;
    if (CErrorList* error = readSetHead(stream, known, count))
        return DRL_STREAM_PASS(error);
    // An unrecognised head leaves the set empty and reports success.
    if (!known)
        return nullptr;
    CDualString name;
    for (std::uint32_t i = 0; i < count; ++i) {
        CRange range;
        CErrorList* error = stream.readString(name);
        if (!error)
            error = readSigned(stream, range.first);
        if (!error)
            error = readSigned(stream, range.last);
        if (error)
            return DRL_STREAM_PASS(error);
        // A later range of the same name overwrites the earlier one.
        ranges.findOrInsert(name)->value = range;
    }
    if (CErrorList* error = stream.readInt32(count))
        return DRL_STREAM_PASS(error);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t index = 0;
        if (CErrorList* error = stream.readInt32(index))
            return DRL_STREAM_PASS(error);
        // The cap stops a damaged index from growing the table to an arbitrary size; it also keeps
        // the index within int32.
        if (index > maxIndex)
            return addError(nullptr, DRL_HERE, emptyString,
                            "@drlstr_CImageSet_read_IndexOutOfRange Image index %1 out of range.",
                            unsignedText(index));
        CImage* image = new CImage();
        // On failure the new image is deleted; images placed earlier remain in the set.
        if (CErrorList* error = image->read(stream)) {
            delete image;
            return DRL_STREAM_PASS(error);
        }
        setImage(static_cast<std::int32_t>(index), image);
    }
    return nullptr;
}

CErrorList* CImageSet::write(COutputStream& stream)
{
    CErrorList* error = writeSetHead(stream, static_cast<std::uint32_t>(ranges.count()));
    for (auto it = ranges.begin(); !error && !it.isEnd(); it.next()) {
        error = stream.writeString(it.key());
        if (!error)
            error = stream.writeInt32(static_cast<std::uint32_t>(it.value().first));
        if (!error)
            error = stream.writeInt32(static_cast<std::uint32_t>(it.value().last));
    }
    // Non-null slots are counted first, because the count precedes the entries.
    int filled = 0;
    for (CImage* image : images)
        filled += image != nullptr ? 1 : 0;
    if (!error)
        error = stream.writeInt32(static_cast<std::uint32_t>(filled));
    for (int i = 0; i < images.count() && !error; ++i) {
        if (images[i] == nullptr)
            continue;
        error = stream.writeInt32(static_cast<std::uint32_t>(i));
        if (!error)
            error = images[i]->write(stream);
    }
    if (error)
        return DRL_STREAM_PASS(error);
    return nullptr;
}

} // namespace drl
