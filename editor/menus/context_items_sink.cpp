/*
 * Collects context-menu entries and shows them in a platform menu. addMenuItem and AddSeparator
 * append entries. ShowMenu tidies the separators and gives each shown item its list position as
 * id. It then passes popUp a ShownMenu holding a copy of the entries, the menu and the point. When
 * the menu answers, ShownMenu::completed reads the chosen id, lets the menu go and runs that
 * entry's callback. ShowAt first asks the host for a menu.
 */
#include "editor/menus/context_items_sink.h"

namespace VexaGuiHosting
{

namespace
{
// A shown menu's entries and the menu itself until it answers; counted, deleted at the last release.
class ShownMenu final : public vexa_gui::ICompletionCallback
{
public:
    ShownMenu(std::vector<contextMenuEntry> entries, vexa_gui::IMpPlatformMenu* menu, MP1_POINT point)
        : entries_(std::move(entries)), menu_(menu), point_(point)
    {
        // The menu gets its own reference here, dropped in completed or in the destructor, so it
        // stays alive after the sink's caller returns.
        menu_->addRef();
    }

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        if (out == nullptr)
            return vexa::MP_FAIL;
        if (iid == vexa_gui::IID_ICompletionCallback || iid == vexa::IID_IMpUnknown)
        {
            // Each pointer handed out is counted, and the caller must release it.
            addRef();
            *out = static_cast<vexa_gui::ICompletionCallback*>(this);
            return vexa::MP_OK;
        }
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    int32_t addRef() override { return ++refs_; }
    int32_t release() override
    {
        const int32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // Runs the chosen entry's callback when `result` is 0 and it has one, then lets the menu go.
    int32_t completed(int32_t result) override
    {
        // menu_ is cleared below, so a repeated completion does nothing and the callback runs at
        // most once.
        if (menu_ == nullptr)
            return vexa::MP_OK;
        addRef(); // the menu may release this completion while the entry runs
        vexa_gui::IMpPlatformMenu* menu = menu_;
        menu_ = nullptr;
        // Read before release, since the release may free the menu.
        const int32_t position = menu->chosenId();
        menu->release();
        // Ids are entry indexes set in ShowMenu; a negative or too-large id, or any non-zero
        // result, runs nothing.
        if (result == vexa::MP_OK && position >= 0 && static_cast<size_t>(position) < entries_.size())
        {
            const contextMenuEntry& entry = entries_[static_cast<size_t>(position)];
            if (entry.callback)
                entry.callback(entry.id, point_);
        }
        release();
        return vexa::MP_OK;
    }

private:
    ~ShownMenu()
    {
        if (menu_ != nullptr)
            menu_->release();
    }

    std::vector<contextMenuEntry> entries_;
    vexa_gui::IMpPlatformMenu* menu_;
    MP1_POINT point_;
    // Starts at 1 for the creator, whose reference ShowMenu drops right after popUp.
    int32_t refs_ = 1;
};
} // namespace

int32_t ContextItemsSink2::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    if (iid == vexa::IID_IMpContextItemSink || iid == vexa::IID_IMpUnknown)
    {
        *out = static_cast<vexa::IMpContextItemSink*>(this);
        return vexa::MP_OK;
    }
    *out = nullptr;
    return vexa::MP_NOSUPPORT;
}

int32_t ContextItemsSink2::addMenuItem(const char* text, int32_t itemId, int32_t flags)
{
    // Each entry keeps the callback that was current when it was added.
    entries_.push_back({text ? text : "", itemId, flags, current_});
    return vexa::MP_OK;
}

void ContextItemsSink2::AddSeparator()
{
    entries_.push_back({"", 0, kMenuSeparator, {}});
}

int32_t ContextItemsSink2::ShowMenu(vexa_gui::IMpPlatformMenu* menu, MP1_POINT point)
{
    if (menu == nullptr)
        return vexa::MP_FAIL;
    // E.g. [sep, A, sep, sep, B, sep]: the last sep goes, index 0 and index 3 are skipped, and A,
    // sep and B are shown with ids 1, 2 and 4.
    while (!entries_.empty() && (entries_.back().flags & kMenuSeparator) != 0)
        entries_.pop_back();

    bool lastWasSeparator = true; // a leading separator is skipped too
    for (size_t position = 0; position < entries_.size(); ++position)
    {
        const contextMenuEntry& entry = entries_[position];
        const bool separator = (entry.flags & kMenuSeparator) != 0;
        if (separator && lastWasSeparator)
            continue;
        lastWasSeparator = separator;
        menu->appendItem(entry.text.c_str(), static_cast<int32_t>(position), entry.flags);
    }
    // The entries are copied, so the sink may be gone before the menu answers.
    auto* shown = new ShownMenu(entries_, menu, point);
    const int32_t result = menu->popUp(shown);
    shown->release(); // the open menu keeps its own reference until it answers
    return result;
}

int32_t ContextItemsSink2::ShowAt(vexa_gui::IMpGraphicsHost* host, MP1_POINT point)
{
    if (host == nullptr)
        return vexa::MP_FAIL;
    // A 120 by 20 rectangle with its top-left corner at the point.
    const MP1_RECT rect{point.x, point.y, point.x + 120.0f, point.y + 20.0f};
    void* made = nullptr;
    if (host->newPopupMenu(&rect, &made) != vexa::MP_OK || made == nullptr)
        return vexa::MP_FAIL;
    auto* menu = static_cast<vexa_gui::IMpPlatformMenu*>(made);
    const int32_t result = ShowMenu(menu, point);
    menu->release(); // the creation reference; the completion keeps its own until the menu answers
    return result;
}

} // namespace VexaGuiHosting
