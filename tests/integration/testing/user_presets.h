#pragma once
// A plug-in's user preset folder under a home folder of a test's own, filled as the plug-in fills
// it: VST3 preset files that carry the processor class's id, since the plug-in takes no other.

#include "plugin/factory/user_folders.h"
#include "plugin/preset_files/vstpreset_file.h"
#include "vst/factory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace integration_testing
{

class UserPresets
{
public:
    // The folder of the factory's first class (the processor), made when missing.
    UserPresets(vst3::IPluginFactory* factory, const std::string& home)
    {
        vst3::PFactoryInfo factoryInfo{};
        vst3::PClassInfo classInfo{};
        EXPECT_EQ(factory->getFactoryInfo(&factoryInfo), vst3::kResultOk);
        EXPECT_EQ(factory->getClassInfo(0, &classInfo), vst3::kResultOk);
        std::memcpy(classId_, classInfo.cid, sizeof classId_);
        folder_ = userPresetFolder(home, factoryInfo.vendor, classInfo.name);
        std::filesystem::create_directories(folder_);
    }

    // Writes "<name>.vstpreset" holding `text`.
    void write(const std::string& name, const std::string& text) const
    {
        ASSERT_TRUE(preset_files::writeVstPreset(folder_ + name + ".vstpreset", classId_, {}, text));
    }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    uint8_t classId_[16] = {};
};

} // namespace integration_testing
