/*
 * A panel field that shows which item of a parameter's list is chosen, with an optional title
 * above it, and lets a left press choose another item from a platform popup menu. The constructor
 * ties each pin to a handler: a new item list rebuilds `items_`, and every other pin only asks for
 * a repaint. `pointerPressed` builds the menu and pops it up with this object as its completion
 * callback. `completed` then reads the chosen id, releases the menu and writes that item's value
 * to the choice pin. `menu_` is the state the two share, and while it is non-null no second menu
 * opens. `renderTo` draws the title, a rounded field with an arrow, and the chosen item's text.
 */
#include "modules/builtin/controls/list_entry_gui.h"

#include "engine/util/enum_list.h"
#include "engine/util/utf8.h"
#include "modules/builtin/controls/panel_control_drawing.h"

#include <algorithm>

using namespace VexaDrawing_API;
using namespace panel_controls;

namespace
{
constexpr int32_t kLeftButton = 0x10; // pointer flag of the drawing frame's events
constexpr int32_t kMenuTicked = 0x4;  // platform menu item flag: shown with a tick
constexpr int32_t kMenuBreak = 0x2;   // platform menu item flag: starts a new column
constexpr float kTitleHeight = 14.0f;
constexpr float kFieldHeight = 20.0f;
} // namespace

ListEntryGui::ListEntryGui()
{
    // Only the item list pin rebuilds `items_`; the other four pins share the plain repaint
    // handler.
    registerPin(kChoicePin, choice_, &ListEntryGui::redraw);
    registerPin(kItemListPin, itemList_, &ListEntryGui::onListChanged);
    registerPin(kNamePin, name_, &ListEntryGui::redraw);
    registerPin(kAppearancePin, appearance_, &ListEntryGui::redraw);
    registerPin(kShowTitlePin, showTitle_, &ListEntryGui::redraw);
}

int32_t ListEntryGui::queryInterface(const vexa::MpGuid& iid, void** out)
{
    // The pointer is cast to the `ICompletionCallback` base so the caller gets that face's
    // address. The added reference belongs to the caller, and other ids go to the base class.
    if (out != nullptr && iid == vexa_gui::IID_ICompletionCallback)
    {
        *out = static_cast<vexa_gui::ICompletionCallback*>(this);
        addRef();
        return vexa::MP_OK;
    }
    return MpGuiGfxBase::queryInterface(iid, out);
}

void ListEntryGui::onListChanged(int32_t voice)
{
    // The list is rebuilt from scratch, and entries with a nonzero `MarkerKind` are left out. This
    // keeps each item's position in `items_` equal to its menu id.
    items_.clear();
    EnumListIterator it(itemList_.getValue());
    for (it.First(); !it.IsDone(); it.Next())
        if (it.MarkerKind() == 0)
            items_.push_back({encodeUtf8(it.CurrentText()), it.CurrentValue()});
    redraw(voice);
}

void ListEntryGui::redraw(int32_t)
{
    // Without a host nothing is marked, and the control is repainted only at the host's next
    // request.
    if (vexa_gui::IMpGraphicsHost* host = getGraphicsHost())
        host->markDirty(nullptr);
}

std::string ListEntryGui::ChosenText() const
{
    // This is a linear search by value, so when two items share a value the first one's text is
    // shown.
    const auto found = std::find_if(items_.begin(), items_.end(),
                                    [&](const Item& item) { return item.value == choice_.getValue(); });
    return found == items_.end() ? std::string() : found->text;
}

MP1_RECT ListEntryGui::fieldRect() const
{
    const MP1_RECT& r = getRect();
    // Coordinates are local to the control. For example, a control 30 high with the title shown
    // gets a field with top 14 and bottom min(34, 30) = 30.
    const float top = showTitle_.getValue() ? kTitleHeight : 0.0f;
    return {0.0f, top, r.right - r.left, std::min(top + kFieldHeight, r.bottom - r.top)};
}

int32_t ListEntryGui::pointerPressed(int32_t flags, MP1_POINT point)
{
    vexa_gui::IMpGraphicsHost* host = getGraphicsHost();
    // Presses that are not left presses, presses with no host or no items, and presses while a
    // menu is still open all go to `testHit` instead.
    if ((flags & kLeftButton) == 0 || host == nullptr || menu_ != nullptr || items_.empty())
        return testHit(point);
    const MP1_RECT field = fieldRect();
    void* made = nullptr;
    // If the menu cannot be made, the press is still reported as handled.
    if (host->newPopupMenu(&field, &made) != vexa::MP_OK || made == nullptr)
        return 1;
    menu_ = static_cast<vexa_gui::IMpPlatformMenu*>(made);
    // Long lists break into columns of 24 items.
    for (size_t i = 0; i < items_.size(); ++i)
    {
        // Each item whose value equals the choice is ticked. A menu item's id is its position in
        // `items_`.
        int32_t itemFlags = items_[i].value == choice_.getValue() ? kMenuTicked : 0;
        // Items 24, 48 and so on start a new column, so 50 items fill columns of 24, 24 and 2.
        if (i > 0 && i % 24 == 0)
            itemFlags |= kMenuBreak;
        menu_->appendItem(items_[i].text.c_str(), static_cast<int32_t>(i), itemFlags);
    }
    // The choice comes through completed, at once or later from the host's run loop; the open menu
    // keeps this object until then, and completed releases the menu.
    menu_->popUp(this);
    return 1;
}

int32_t ListEntryGui::completed(int32_t result)
{
    // A completion with no open menu does nothing.
    if (menu_ == nullptr)
        return vexa::MP_OK;
    // The id is read before the release. `menu_` is cleared so that the next press can open a new
    // menu.
    const int32_t chosen = menu_->chosenId();
    menu_->release();
    menu_ = nullptr;
    // A cancelled menu or an id outside `items_` leaves the choice as it was. Otherwise the value
    // is written even when it is unchanged.
    if (result == vexa::MP_OK && chosen >= 0 && static_cast<size_t>(chosen) < items_.size())
    {
        choice_.setValue(items_[static_cast<size_t>(chosen)].value);
        redraw(0);
    }
    return vexa::MP_OK;
}

int32_t ListEntryGui::renderTo(IMpDeviceContext* context)
{
    ContextHandle g(context);
    if (!g)
        return vexa::MP_FAIL;
    const MP1_RECT& r = getRect();
    const float width = r.right - r.left;
    if (showTitle_.getValue())
        drawText(g, encodeUtf8(name_.getValue()), {0.0f, 0.0f, width, kTitleHeight}, kTextColour);

    const MP1_RECT field = fieldRect();
    auto face = brush(g, kFieldColour);
    auto edge = brush(g, kOutlineColour);
    if (!face || !edge)
        return vexa::MP_FAIL;
    // The half-pixel inset puts the 1-pixel outline on pixel centres.
    const MP1_ROUNDED_RECT box{
        {field.left + 0.5f, field.top + 0.5f, field.right - 0.5f, field.bottom - 0.5f}, 3.0f, 3.0f};
    g->fillRoundedRectangle(&box, face.get());
    g->drawRoundedRectangle(&box, edge.get(), 1.0f, nullptr);

    // A small arrow at the right end says the field opens a menu.
    const float arrowX = field.right - 10.0f;
    const float arrowY = (field.top + field.bottom) * 0.5f;
    PathGeometryHandle path = g.getFactory().createPathGeometry();
    if (auto sink = path ? path.open() : ApiHandle<IMpGeometrySink>())
    {
        // Together with the start point, these corners make a filled triangle pointing down, 8
        // wide and 5 high, centred 10 in from the field's right edge. If the path or sink cannot
        // be made, only the arrow is skipped.
        const MP1_POINT corners[] = {{arrowX + 4.0f, arrowY - 2.0f}, {arrowX, arrowY + 3.0f}};
        sink->beginFigure({arrowX - 4.0f, arrowY - 2.0f}, MP1_FIGURE_BEGIN_FILLED);
        sink->addLines(corners, 2);
        sink->endFigure(MP1_FIGURE_END_CLOSED);
        sink->close();
        g->fillGeometry(path.get(), edge.get(), nullptr);
    }
    // The text starts 6 in from the left and stops 18 short of the right edge, which keeps it
    // clear of the arrow.
    drawText(g, ChosenText(), {field.left + 6.0f, field.top, field.right - 18.0f, field.bottom}, kTextColour,
             false);
    return vexa::MP_OK;
}
