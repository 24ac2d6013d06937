/*
 * Gives the process one ILeftOutModules object that copies the report of left-out modules into a
 * caller's buffer. The object is a function-local static, so reference counting does nothing, and
 * addRef and release always answer 1.
 */
#include "plugin/protocol/left_out_modules_query.h"

#include "registry/left_out_modules.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
class LeftOutModulesFace final : public ILeftOutModules
{
public:
    vst3::tresult PLUGIN_API queryInterface(const vst3::TUID iid, void** obj) override
    {
        // Only its own interface and FUnknown are answered; any other iid clears obj.
        if (vst3::uidEqual(iid, ILeftOutModules::iid) || vst3::uidEqual(iid, vst3::FUnknown::iid))
        {
            *obj = static_cast<ILeftOutModules*>(this);
            return vst3::kResultOk;
        }
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    vst3::uint32 PLUGIN_API addRef() override { return 1; }
    vst3::uint32 PLUGIN_API release() override { return 1; }

    vst3::int32 PLUGIN_API getLeftOutModules(char* text, vst3::int32 size) override
    {
        const std::string report = leftOutModulesReport();
        if (text && size > 0)
        {
            // One byte is kept for the terminating zero: a size of 8 takes at most 7 bytes of the
            // report.
            const std::size_t copied = std::min(report.size(), static_cast<std::size_t>(size) - 1);
            std::memcpy(text, report.data(), copied);
            text[copied] = '\0';
        }
        // The full length is returned even when the copy was cut, capped at INT32_MAX to fit the
        // return type.
        return static_cast<vst3::int32>(std::min<std::size_t>(report.size(), INT32_MAX));
    }
};
} // namespace

ILeftOutModules& leftOutModulesFace()
{
    static LeftOutModulesFace face;
    return face;
}
