/*
 * Flattens a TinyXML tree into PackedXml's element, attribute and character arrays, then answers
 * TinyXML-style queries from those arrays. Packer walks the tree depth first, appending each
 * element before its children so the root lands at index 0, and links children through firstChild_
 * and nextSibling_ indices. Names and texts are zero-ended runs in one character string addressed
 * by offset; element and attribute names share one table, so each distinct name is stored once.
 * Reading only follows indices and compares names, so the arrays must not change after
 * construction.
 */
#include "engine/util/packed_xml.h"

#include <tinyxml.h>

#include <cstring>
#include <string_view>
#include <unordered_map>

// Copies a TinyXML tree into a PackedXml's arrays. Recursion follows the tree's nesting, which
// parseXmlText bounds.
class PackedXml::Packer
{
public:
    explicit Packer(PackedXml& into) : into_(into) {}

    // Packs `element` and everything below it; returns its index.
    uint32_t Pack(const TiXmlElement& element)
    {
        // The index is taken before the children are packed, so a parent always precedes its
        // descendants in elements_.
        const auto index = static_cast<uint32_t>(into_.elements_.size());
        PackedXmlElement packed;
        packed.document_ = &into_;
        packed.name_ = Name(element.Value());
        packed.firstAttribute_ = static_cast<uint32_t>(into_.attributes_.size());
        for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next())
            into_.attributes_.push_back(Attribute{Name(a->Name()), Text(a->Value())});
        packed.attributeCount_ = static_cast<uint32_t>(into_.attributes_.size()) - packed.firstAttribute_;
        // Only a text that is the first child counts; a comment first leaves text_ at kNone, as
        // TinyXML's GetText does.
        if (const TiXmlNode* first = element.FirstChild(); first && first->ToText())
            packed.text_ = Text(first->Value());
        into_.elements_.push_back(packed);

        uint32_t previous = PackedXmlElement::kNone;
        for (const TiXmlElement* child = element.FirstChildElement(); child;
             child = child->NextSiblingElement())
        {
            // elements_ may reallocate during the recursive Pack, so links are written by index
            // afterwards; a reference to the parent held across this call could dangle.
            const uint32_t childIndex = Pack(*child);
            if (previous == PackedXmlElement::kNone)
                into_.elements_[index].firstChild_ = childIndex;
            else
                into_.elements_[previous].nextSibling_ = childIndex;
            previous = childIndex;
        }
        return index;
    }

private:
    // A name is kept once, however many elements or attributes carry it.
    uint32_t Name(const char* name)
    {
        // Inserting a placeholder and filling in the offset only when new keeps it to one map
        // lookup per name.
        const auto [it, added] = names_.try_emplace(name, 0);
        if (added)
            it->second = Text(name);
        return it->second;
    }

    uint32_t Text(const char* text)
    {
        const auto offset = static_cast<uint32_t>(into_.chars_.size());
        // The +1 copies the terminating zero, so every stored offset reads as a C string.
        into_.chars_.append(text, std::strlen(text) + 1);
        return offset;
    }

    PackedXml& into_;
    std::unordered_map<std::string, uint32_t> names_;
};

PackedXml::PackedXml(const TiXmlDocument& document)
{
    if (const TiXmlElement* root = document.RootElement())
    {
        Packer(*this).Pack(*root);
        elements_.shrink_to_fit();
        attributes_.shrink_to_fit();
        chars_.shrink_to_fit();
    }
}

const PackedXmlElement* PackedXml::RootElement() const
{
    return elements_.empty() ? nullptr : elements_.data();
}

const char* PackedXmlElement::Value() const
{
    return document_->chars_.data() + name_;
}

const char* PackedXmlElement::Attribute(const char* name) const
{
    const char* chars = document_->chars_.data();
    // A linear scan of this element's contiguous run of attributes; the first matching name wins.
    for (uint32_t i = firstAttribute_; i < firstAttribute_ + attributeCount_; ++i)
    {
        const PackedXml::Attribute& attribute = document_->attributes_[i];
        if (std::strcmp(chars + attribute.name, name) == 0)
            return chars + attribute.value;
    }
    return nullptr;
}

const char* PackedXmlElement::GetText() const
{
    return text_ == kNone ? nullptr : document_->chars_.data() + text_;
}

const PackedXmlElement* PackedXmlElement::FirstChildElement() const
{
    return Following(firstChild_, nullptr);
}

const PackedXmlElement* PackedXmlElement::FirstChildElement(const char* name) const
{
    return Following(firstChild_, name);
}

const PackedXmlElement* PackedXmlElement::NextSiblingElement() const
{
    return Following(nextSibling_, nullptr);
}

const PackedXmlElement* PackedXmlElement::NextSiblingElement(const char* name) const
{
    return Following(nextSibling_, name);
}

// The element at `index` or the first of its following siblings named `name` (any name when null).
const PackedXmlElement* PackedXmlElement::Following(uint32_t index, const char* name) const
{
    const std::vector<PackedXmlElement>& elements = document_->elements_;
    while (index != kNone)
    {
        const PackedXmlElement& element = elements[index];
        if (!name || std::strcmp(element.Value(), name) == 0)
            return &element;
        index = element.nextSibling_;
    }
    return nullptr;
}
