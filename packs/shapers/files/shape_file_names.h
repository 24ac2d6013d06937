#pragma once
// File names of the shape loaders and savers, completed by the host as the module view completes
// them: a name without a folder is a name in the plug-in's folder. [UI thread]

#include "sdk/mp_gui_api.h"

#include <string>

// The name completed through the host's older interface (IMpUserInterfaceHost::expandFilePath into
// 500 characters). Without that interface the name unchanged; empty when the host cannot complete
// it into 500 characters.
std::u16string completeFileName(vexa::IMpUserInterfaceHost2* host, const std::u16string& name);

// The folder the host completes names without a folder into (UTF-8); empty when it cannot tell.
std::string pluginFolderOf(vexa::IMpUserInterfaceHost2* host);
