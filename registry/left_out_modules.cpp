#include "registry/left_out_modules.h"

#include <map>
#include <mutex>
#include <set>

#include "engine/util/utf8.h"
#include "platform/process_wide.h"

namespace
{
struct LeftOut
{
    std::mutex mutex;
    std::map<std::u16string, std::set<std::u16string>, std::less<>> typesByPack;
};

LeftOut& leftOut()
{
    static LeftOut& kept = platform::keepProcessWide(new LeftOut);
    return kept;
}
} // namespace

void noteLeftOutModule(std::u16string_view packFileName, std::u16string_view typeId)
{
    LeftOut& notes = leftOut();
    const std::lock_guard lock(notes.mutex);
    notes.typesByPack[std::u16string(packFileName)].insert(std::u16string(typeId));
}

std::string leftOutModulesReport()
{
    LeftOut& notes = leftOut();
    const std::lock_guard lock(notes.mutex);
    std::string report;
    for (const auto& [pack, types] : notes.typesByPack)
    {
        report += encodeUtf8(pack) + ":";
        const char* separator = " ";
        for (const std::u16string& type : types)
        {
            report += separator + encodeUtf8(type);
            separator = ", ";
        }
        report += '\n';
    }
    return report;
}
