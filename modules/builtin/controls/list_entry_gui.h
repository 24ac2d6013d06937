#pragma once
// The GUI part of "List Entry" (`ListEntryGui`): a field that shows the chosen item of its
// parameter's list, with the parameter's name above it. A left press opens the platform menu with
// the list's items (the chosen one ticked); choosing one writes its value into the parameter, even
// when it is the same one again. Its pins are bound to the list entry's parameter (value, item
// list, name). [UI thread]

#include "sdk/mp_gui_base.h"

#include <cstdint>
#include <string>
#include <vector>

class ListEntryGui final : public vexa_gui::MpGuiGfxBase, public vexa_gui::ICompletionCallback
{
public:
    // Pin ids, in the order of the type's GUI description.
    static constexpr int32_t kChoicePin = 0;
    static constexpr int32_t kItemListPin = 1;
    static constexpr int32_t kNamePin = 2;
    static constexpr int32_t kAppearancePin = 3;
    static constexpr int32_t kShowTitlePin = 4;

    struct Item
    {
        std::string text; // UTF-8
        int32_t value;
    };

    ListEntryGui();

    // IMpUnknown of both faces: the completion face only for its own id.
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return MpGuiGfxBase::addRef(); }
    int32_t release() override { return MpGuiGfxBase::release(); }

    int32_t pointerPressed(int32_t flags, MP1_POINT point) override;
    int32_t renderTo(VexaDrawing_API::IMpDeviceContext* context) override;
    // The menu closed: 0 with a choice, -3 cancelled.
    int32_t completed(int32_t result) override;

    // The list's items in order, without its separator and column markers.
    const std::vector<Item>& Items() const { return items_; }
    // The text of the chosen item, empty when the value names none.
    std::string ChosenText() const;
    int32_t Choice() const { return choice_.getValue(); }

private:
    void onListChanged(int32_t voice);
    void redraw(int32_t voice);
    MP1_RECT fieldRect() const;

    MpGuiPin<int32_t> choice_;
    StringGuiPin itemList_;
    StringGuiPin name_;
    MpGuiPin<int32_t> appearance_;
    MpGuiPin<bool> showTitle_;

    std::vector<Item> items_;
    vexa_gui::IMpPlatformMenu* menu_ = nullptr; // open menu, one reference until it completes
};
