// The controller's preset list and its menus. Scanning the preset folders and the preset commands
// come with the preset files; until then the list stays as it was set.

#include "engine/util/host_controls.h"
#include "engine/util/utf8.h"
#include "plugin/controller/controller_core.h"
#include "plugin/controller/parameter_fields.h"

void MpController::ScanPresets() {}

void MpController::OnHostControlCommand(int32_t, int32_t, int32_t, const void*, int32_t) {}

void MpController::RefreshPresetMenus()
{
    for (const auto& parameter : Parameters())
    {
        const int32_t hostControl = parameter->GetHostControl();
        if (hostControl == HC_PROGRAM_CATEGORIES_LIST || hostControl == HC_PROGRAM_NAMES_LIST)
        {
            BuildPresetMenuText(parameter.get());
            NotifyObservers(parameter.get(), FT_VALUE, 0);
        }
    }
}

void MpController::BuildPresetMenuText(MpParameter* parameter)
{
    const bool categories = parameter->GetHostControl() == HC_PROGRAM_CATEGORIES_LIST;
    std::string text;
    for (std::size_t i = 0; i < presets_.size(); ++i)
    {
        if (i > 0)
        {
            text += ',';
        }
        text += categories ? presets_[i].category : presets_[i].name;
    }
    const std::u16string wide = decodeUtf8(text);
    parameter->SetField(FT_VALUE, static_cast<int32_t>(rawSizeOf(wide)), rawPointerOf(wide), 0);
}
