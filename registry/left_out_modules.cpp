/*
 * Keeps a process-wide record of module types left out of a patch, grouped by pack file name and
 * reason, and turns it into a tab-separated report. `noteLeftOutModule` and `leftOutModulesReport`
 * share one `LeftOut` object and take its mutex. The map's key order sets the report's line order,
 * and each set sets the order of its types.
 */
#include "registry/left_out_modules.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "engine/util/utf8.h"
#include "platform/process_wide.h"

namespace
{
struct LeftOut
{
    std::mutex mutex;
    // The key pairs the pack file with its reason, already made one line. Noting the same type
    // twice under one key leaves a single entry in the set.
    std::map<std::pair<std::u16string, std::string>, std::set<std::u16string>, std::less<>> typesByPack;
};

LeftOut& leftOut()
{
    // Built on the first call. C++ runs this static's initialisation once, even when threads race
    // to it.
    static LeftOut& kept = platform::keepProcessWide(new LeftOut);
    return kept;
}

// A field of one report line: never a tab or a line end of its own.
std::string oneLine(std::string text)
{
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}
} // namespace

void noteLeftOutModule(std::u16string_view packFileName, std::u16string_view typeId, std::string_view reason)
{
    LeftOut& notes = leftOut();
    // The key is copied and cleaned before the lock is taken, so that work stays outside it.
    std::pair<std::u16string, std::string> key(std::u16string(packFileName), oneLine(std::string(reason)));
    const std::lock_guard lock(notes.mutex);
    notes.typesByPack[std::move(key)].insert(std::u16string(typeId));
}

std::string leftOutModulesReport()
{
    LeftOut& notes = leftOut();
    const std::lock_guard lock(notes.mutex);
    std::string report;
    for (const auto& [pack, types] : notes.typesByPack)
    {
        // The pack name is cleaned here because only the reason is cleaned when a note is made.
        report += oneLine(encodeUtf8(pack.first)) + '\t' + pack.second + '\t';
        const char* separator = "";
        for (const std::u16string& type : types)
        {
            report += separator + oneLine(encodeUtf8(type));
            separator = ", ";
        }
        report += '\n';
    }
    return report;
}
