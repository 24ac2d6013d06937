#pragma once
// A parsed XML document packed for reading only: its elements, their attributes and their first
// text, kept in three flat arrays instead of a tree of separately allocated nodes. The patch
// document every instance builds from stays parsed for the life of the process, so its form in
// memory weighs on every process: TinyXML's tree of a 280 kB patch takes about 3 MB in some
// 40,000 heap blocks, this form about a tenth of that in a few. Element and attribute names are
// kept once each, however often they occur.
//
// Built from a TinyXML document, whose parse (and its refusals) it keeps: the tree can be freed as
// soon as it is packed. Its reading operations are named after TinyXML's, so readers of either
// form read alike. Read-only after construction: several threads may read one document at once.
// [any thread]

#include <cstdint>
#include <string>
#include <vector>

class TiXmlDocument;
class PackedXml;

// One element of a PackedXml, valid while its document lives.
class PackedXmlElement
{
public:
    // The element's name.
    const char* Value() const;
    // The attribute's text, entities resolved; null when the element has no such attribute.
    const char* Attribute(const char* name) const;
    // The text of the element's first child when that child is a text; null otherwise.
    const char* GetText() const;
    // The first child element (with that name); null when none.
    const PackedXmlElement* FirstChildElement() const;
    const PackedXmlElement* FirstChildElement(const char* name) const;
    // The next element under the same parent (with that name); null when none.
    const PackedXmlElement* NextSiblingElement() const;
    const PackedXmlElement* NextSiblingElement(const char* name) const;

private:
    friend class PackedXml;
    static constexpr uint32_t kNone = UINT32_MAX;

    const PackedXmlElement* Following(uint32_t index, const char* name) const;

    const PackedXml* document_ = nullptr;
    uint32_t name_ = 0;           // offset in the document's characters
    uint32_t text_ = kNone;       // offset in the document's characters
    uint32_t firstAttribute_ = 0; // index in the document's attributes
    uint32_t attributeCount_ = 0;
    uint32_t firstChild_ = kNone;  // index in the document's elements
    uint32_t nextSibling_ = kNone; // index in the document's elements
};

class PackedXml
{
public:
    // Packs `document`'s elements, attributes and texts (comments, declarations and other nodes
    // are left out).
    explicit PackedXml(const TiXmlDocument& document);
    // Elements point at their document: it stays where it was made.
    PackedXml(const PackedXml&) = delete;
    PackedXml& operator=(const PackedXml&) = delete;

    // The outermost element; null when the document has none.
    const PackedXmlElement* RootElement() const;

private:
    friend class PackedXmlElement;
    struct Attribute
    {
        uint32_t name;  // offset in chars_
        uint32_t value; // offset in chars_
    };
    class Packer;

    std::vector<PackedXmlElement> elements_; // in document order, the root first
    std::vector<Attribute> attributes_;
    std::string chars_; // every name and text, each ended by a zero
};
