#pragma once
// "KV_SSModGUI": the panel-side counterpart of "KV_SSMod", a GUI module without a view and with the
// same pins. It keeps the group values in step with the shape it sees and applies changes of the
// group pins to that shape, keeping "Shape In" and "Shape Out" equal. [UI thread]

#include "packs/shapers/shapes/shape_string.h"
#include "packs/shapers/shapes/shape_writer.h"

#include "sdk/mp_gui_base.h"

#include <array>
#include <cstdint>

class KV_SSModGUI : public TsGuiInvisibleBase
{
public:
    static constexpr int32_t kGroups = 4;

    KV_SSModGUI();

private:
    void onShapeIn(int32_t voice);
    void onShapeOut(int32_t voice);
    void onGroupChanged(int32_t voice);
    // Takes a shape text that arrived on `from` and copies it to `to`.
    void takeShape(StringGuiPin& from, StringGuiPin& to);
    // Sets each group's value pin to the coordinate its node has now.
    void refreshGroupValues();
    // Applies the groups in order to the node list; an x that would leave the node's range is set
    // to the range's end, which goes back to the group's value pin.
    void applyGroups();

    struct Group
    {
        MpGuiPin<int32_t> node;
        MpGuiPin<int32_t> mode;
        MpGuiPin<float> value;
    };

    StringGuiPin shapeIn_;
    std::array<Group, kGroups> groups_;
    StringGuiPin shapeOut_;

    ShapeNodes nodes_{};
    int32_t count_ = 0;
    bool busy_ = false;
    ShapeWriter writer_;
};
