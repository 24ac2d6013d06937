#include "engine/util/shared_xml_document.h"

#include "engine/util/packed_xml.h"
#include "engine/util/shared_text.h"
#include "engine/util/xml_parse.h"

#include <tinyxml.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>

namespace
{
// More than the distinct patch texts a process builds from at once (one per plug-in kind loaded),
// few enough that a search costs nothing beside a parse.
constexpr size_t kKeptDocuments = 4;

struct Kept
{
    // The process's one copy of the text, which the instances built from it hold as well.
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const PackedXml> document;
};

struct Cache
{
    std::mutex mutex;
    std::deque<Kept> kept; // the text asked for last at the front
};

Cache& cache()
{
    static Cache instance;
    return instance;
}

// The kept document of `text`, moved to the front; null when none is kept. [holds the lock]
std::shared_ptr<const PackedXml> find(Cache& c, std::string_view text)
{
    const auto it =
        std::find_if(c.kept.begin(), c.kept.end(), [text](const Kept& k) { return *k.text == text; });
    if (it == c.kept.end())
        return nullptr;
    Kept found = std::move(*it);
    c.kept.erase(it);
    c.kept.push_front(std::move(found));
    return c.kept.front().document;
}

// The TinyXML tree lives only while it is packed, so that what is built from the document next
// takes the memory the tree leaves.
std::shared_ptr<const PackedXml> parse(std::string_view text)
{
    TiXmlDocument document;
    if (!parseXmlText(document, text))
        return nullptr;
    return std::make_shared<const PackedXml>(document);
}
} // namespace

std::shared_ptr<const PackedXml> sharedXmlDocument(std::string_view text)
{
    Cache& c = cache();
    {
        std::lock_guard lock(c.mutex);
        if (auto document = find(c, text))
            return document;
    }
    std::shared_ptr<const PackedXml> parsed = parse(text);
    if (!parsed)
        return nullptr;
    std::lock_guard lock(c.mutex);
    // Another thread may have kept the same text while this one parsed: its document serves both.
    if (auto document = find(c, text))
        return document;
    c.kept.push_front(Kept{sharedText(text), parsed});
    if (c.kept.size() > kKeptDocuments)
        c.kept.pop_back();
    return parsed;
}
