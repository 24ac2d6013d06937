#pragma once
// ContextItemsSink2: collects the entries of one context menu from several adders (the presenter,
// a view, a module's GUI object) and shows them in a platform menu. Each adder sets the current
// callback before adding, so each entry reaches the adder that made it. Lives on the stack of the
// view that opens the menu; the menu answers later, from the host's run loop, so what it needs then
// (the entries with their callbacks, the menu, the point) moves into a counted completion that the
// open menu keeps. [UI thread]

#include "sdk/drawing_api.h"
#include "sdk/mp_gui_api.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VexaGuiHosting
{

// Runs when an entry is chosen: the entry's own id and the point the menu was opened at.
using ContextItemCallback = std::function<int32_t(int32_t itemId, MP1_POINT point)>;

inline constexpr int32_t kMenuSeparator = 8; // the platform menu's separator flag

struct contextMenuEntry
{
    std::string text;
    int32_t id = 0;
    int32_t flags = 0;
    ContextItemCallback callback;
};

class ContextItemsSink2 final : public vexa::IMpContextItemSink
{
public:
    ContextItemsSink2() = default;
    ContextItemsSink2(const ContextItemsSink2&) = delete;
    ContextItemsSink2& operator=(const ContextItemsSink2&) = delete;

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return 1; } // not counted: lives on its user's stack
    int32_t release() override { return 1; }
    // Appends {text, id, flags, the current callback}; a null text counts as "". Answers 0.
    int32_t addMenuItem(const char* text, int32_t itemId, int32_t flags) override;

    void AddSeparator();
    void SetCurrentCallback(ContextItemCallback callback) { current_ = std::move(callback); }

    // Fills `menu` and pops it up: trailing separators are dropped, a separator that follows another
    // or precedes every other entry is skipped, and each shown entry's menu item id is its position
    // in the entry list. The completion keeps a reference to the menu until the menu answers; the
    // chosen entry's callback runs then. Answers popUp's result.
    int32_t ShowMenu(vexa_gui::IMpPlatformMenu* menu, MP1_POINT point);
    // Asks `host` for a menu at (x, y, x + 120, y + 20) and shows it; -1 when the host gives none.
    int32_t ShowAt(vexa_gui::IMpGraphicsHost* host, MP1_POINT point);
    const std::vector<contextMenuEntry>& Entries() const { return entries_; }

private:
    std::vector<contextMenuEntry> entries_;
    ContextItemCallback current_;
};

} // namespace VexaGuiHosting
