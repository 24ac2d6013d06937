#include "editor/menus/context_items_sink.h"

namespace VexaGuiHosting
{

ContextItemsSink2::ContextItemsSink2()
{
    completion_.SetRoutine(
        [this](int32_t result)
        {
            OnMenuDone(result, menu_ ? menu_->chosenId() : -1);
            releaseMenu();
        });
}

ContextItemsSink2::~ContextItemsSink2()
{
    releaseMenu();
}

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
    menu->addRef();
    releaseMenu();
    menu_ = menu;
    point_ = point;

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
        menu_->appendItem(entry.text.c_str(), static_cast<int32_t>(position), entry.flags);
    }
    return menu_->popUp(&completion_);
}

int32_t ContextItemsSink2::ShowAt(vexa_gui::IMpGraphicsHost* host, MP1_POINT point)
{
    if (host == nullptr)
        return vexa::MP_FAIL;
    const MP1_RECT rect{point.x, point.y, point.x + 120.0f, point.y + 20.0f};
    void* made = nullptr;
    if (host->newPopupMenu(&rect, &made) != vexa::MP_OK || made == nullptr)
        return vexa::MP_FAIL;
    auto* menu = static_cast<vexa_gui::IMpPlatformMenu*>(made);
    const int32_t result = ShowMenu(menu, point);
    menu->release(); // the creation reference; ShowMenu kept its own until completion
    return result;
}

void ContextItemsSink2::OnMenuDone(int32_t result, int32_t position)
{
    if (result != vexa::MP_OK || position < 0 || static_cast<size_t>(position) >= entries_.size())
        return;
    // A copy: the callback may add entries to this sink or end the menu.
    const contextMenuEntry entry = entries_[static_cast<size_t>(position)];
    if (entry.callback)
        entry.callback(entry.id, point_);
}

void ContextItemsSink2::releaseMenu()
{
    if (menu_ != nullptr)
    {
        auto* menu = menu_;
        menu_ = nullptr;
        menu->release();
    }
}

} // namespace VexaGuiHosting
