// Reading compiled documents into object trees: every element becomes a
// child made by addChild from its registry tag, its attributes are set and
// the object is built; elements with the tag "template" are stored unparsed
// as run-time templates.
//
// Only documents that passed checkDocument are read, and template subtrees
// are parts of such documents (in place or copied), so the node reader
// itself never meets bytes outside a checked node.
#include <climits>

#include "Core/Allocator.h"
#include "Core/CDocumentContent.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"

namespace drl {

namespace {

// Values that the reader sets only on an attribute the object already has.
bool isUnsetValue(const CDualString& value)
{
    return value.isEmpty() || value.equals("false");
}

// The name under which a parent lists its child: the child's full name below
// the parent's.
CDualString nameBelow(const CObject& parent, const CObject& child)
{
    if (parent.fullName.isEmpty())
        return child.fullName;
    return child.fullName.mid(parent.fullName.length() + 1, -1);
}

CErrorList* frame(CErrorList* errors, const CObject& object)
{
    return addError(errors, DRL_HERE, object.fullName, emptyString);
}

// A content node after its kind byte: the object becomes a run-time template
// holding the stored subtree.
CErrorList* readContent(CObject& object, const std::uint8_t*& cursor, CDocumentStrings* strings, bool inPlace)
{
    auto* stored = new CDocumentContent();
    delete object.content;
    object.content = stored;
    stored->strings = strings;
    strings->addRef();
    stored->tag = strings->text(readU16(cursor));
    const std::uint32_t length = readU32(cursor + 2);
    cursor += 6;
    if (inPlace)
        stored->referTo(cursor);
    else
        stored->copyFrom(cursor, length);
    cursor += length;
    if (CErrorList* errors = object.applyPendingAttributes())
        return frame(errors, object);
    if (CErrorList* errors = object.initChilds())
        return frame(errors, object);
    object.state = CObject::stateRead;
    return nullptr;
}

CErrorList* readAttributes(CObject& object, const std::uint8_t*& cursor, CDocumentStrings* strings, bool skip)
{
    const std::uint16_t count = readU16(cursor);
    cursor += 2;
    if (skip) {
        cursor += 4 * static_cast<std::uint32_t>(count);
        return nullptr;
    }
    for (std::uint16_t i = 0; i < count; ++i, cursor += 4) {
        const CDualString& name = strings->text(readU16(cursor));
        const CDualString& value = strings->text(readU16(cursor + 2));
        // An absent attribute reads as empty or false anyway.
        if (isUnsetValue(value) && !object.attributes.contains(name))
            continue;
        if (CErrorList* errors = object.setAttribute(name, value, false))
            return frame(errors, object);
    }
    return nullptr;
}

CErrorList* readChildren(CObject& object, const std::uint8_t*& cursor, CDocumentStrings* strings, bool inPlace)
{
    const std::uint16_t count = readU16(cursor);
    cursor += 2;
    for (std::uint16_t i = 0; i < count; ++i) {
        const CDualString& tag = strings->text(readU16(cursor));
        const CDualString& name = strings->text(readU16(cursor + 2));
        cursor += 4;
        CObject* child = nullptr;
        if (CErrorList* errors = object.addChild(child, tag, name, false))
            return frame(errors, object);
        if (CErrorList* errors = child->readNode(cursor, strings, inPlace, true, false, false, false)) {
            CObject::destroyTree(child);
            return frame(errors, object);
        }
        if (child->content != nullptr)
            object.templates[nameBelow(object, *child)] = child;
    }
    return nullptr;
}

CErrorList* damaged(const CObject& object, const CDualString& name, const char* reason, std::uint64_t offset)
{
    return addError(nullptr, DRL_HERE, object.fullName,
                    "@drlstr_CObject_loadFromResource_Damaged Document '%1' is damaged: %2 (offset %3).", name,
                    CDualString(reason), CDualString::fromInt(static_cast<int>(offset), 0, 10));
}

} // namespace

CErrorList* CObject::readNode(const std::uint8_t*& cursor, CDocumentStrings* strings, bool inPlace, bool runInit,
                              bool skipPrefix, bool skipAttributes, bool skipChildren)
{
    if (skipPrefix)
        cursor += 4;
    const std::uint8_t kind = *cursor++;
    if (kind != 0)
        return readContent(*this, cursor, strings, inPlace);
    if (CErrorList* errors = readAttributes(*this, cursor, strings, skipAttributes))
        return errors;
    if (runInit) {
        if (CErrorList* errors = init())
            return frame(errors, *this);
        if (CErrorList* errors = applyPendingAttributes())
            return frame(errors, *this);
    }
    if (!skipChildren) {
        if (CErrorList* errors = readChildren(*this, cursor, strings, inPlace))
            return errors;
    }
    if (runInit) {
        if (CErrorList* errors = initChilds())
            return frame(errors, *this);
        state = stateRead;
    }
    return nullptr;
}

CErrorList* CObject::loadFromResource(const CDualString& name, bool initRoot)
{
    CResourceReader reader;
    if (CErrorList* errors = reader.open(name))
        return frame(errors, *this);
    std::uint64_t size = 0;
    if (CErrorList* errors = reader.getSize(size))
        return frame(errors, *this);

    // An embedded document is read in place; any other is read into memory
    // first, and its templates keep copies of their subtrees.
    const std::uint8_t* document = reader.getReadPointer();
    const bool inPlace = document != nullptr;
    std::uint8_t* copy = nullptr;
    if (!inPlace) {
        if (size > static_cast<std::uint64_t>(INT_MAX))
            return damaged(*this, name, "document too large", 0);
        copy = static_cast<std::uint8_t*>(allocBlock(size));
        if (CErrorList* errors = reader.read(copy, static_cast<std::int32_t>(size))) {
            freeBlock(copy);
            return frame(errors, *this);
        }
        document = copy;
    }

    const char* reason = nullptr;
    std::uint64_t offset = 0;
    CErrorList* errors = nullptr;
    if (checkDocument(document, size, reason, offset)) {
        auto* strings = new CDocumentStrings();
        strings->decode(document, inPlace);
        const std::uint8_t* cursor = document + 8 + readU32(document + 4);
        errors = readNode(cursor, strings, inPlace, initRoot, true, false, false);
        // Templates of the document keep their own references.
        CDocumentStrings::release(strings);
        if (errors != nullptr)
            errors = frame(errors, *this);
    } else {
        errors = damaged(*this, name, reason, offset);
    }
    if (copy != nullptr)
        freeBlock(copy);
    return errors;
}

} // namespace drl
