// Fuzz target of the layout reader and the view build: any text is parsed, and an editor is built
// from it on the test registry and fakes, as a panel and as a structure view, laid out and pointed
// at. Nothing may crash or leak.
#include "editor/testing/test_gui_modules.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const int32_t mode : {Tessorin2::kPanelMode, Tessorin2::kStructureMode})
    {
        editor_testing::TestEditor editor(text, true, mode);
        editor.Root().pointerPressed(0x10, {20.0f, 20.0f});
        editor.Root().pointerReleased(0x10, {20.0f, 20.0f});
        editor.Root().ToolTipAt({30.0f, 30.0f});
    }
    return 0;
}
