// The built-in panel controls ("Slider", "List Entry") in an editor on a fake controller: their GUI
// pins bound to their parameter through the patch automator, the pointer moving the parameter.
#include "editor/testing/test_gui_modules.h"

#include "editor/json_presenter.h"
#include "editor/layout/layout_document.h"
#include "editor/views/container_view.h"
#include "editor/views/module_view.h"
#include "modules/builtin/controls/list_entry_gui.h"
#include "modules/builtin/controls/slider_gui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Tessorin2;
using namespace editor_testing;

namespace
{

constexpr int32_t kLeftPress = 0x11; // left button, button down
constexpr int32_t kFieldName = 1;
constexpr int32_t kFieldRangeLo = 5;
constexpr int32_t kFieldRangeHi = 6;
constexpr int32_t kFieldEnumList = 7;
constexpr int32_t kFieldGrab = 14;

Bytes wideBytes(const std::u16string& text)
{
    Bytes bytes(text.size() * sizeof(char16_t));
    std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

// An editor on a fake controller that knows the controls' parameters before the panel is built.
struct Panel
{
    explicit Panel(const char* layout) : document(parseLayoutDocument(layout)) {}
    ~Panel() { root->release(); }

    void Build()
    {
        root->attachHost(&frame);
        root->AttachPresenter(std::make_unique<JsonDocPresenter>(layoutMember(*document, "gui"), &controller),
                              kPanelMode);
        root->GetPresenter()->RefreshView();
    }
    template <class Gui> Gui* GuiOf(int32_t handle)
    {
        ModuleView* view = root->GetPresenter()->FindViewByHandle(handle);
        return view ? dynamic_cast<Gui*>(view->GuiInterface()) : nullptr;
    }

    FakeGuiHost controller;
    FakeGraphicsHost frame;
    std::unique_ptr<Json::Value> document;
    ContainerView* root = new ContainerView();
};

// A vertical slider 46 x 92 units at (10, 10): its track is 52 units long; a knob beside it.
constexpr const char* kSliders = R"({"gui":{"width":300,"height":200,"modules":[
  {"type":"Slider","handle":5,"pl":10,"pt":10,"pr":56,"pb":102},
  {"type":"Slider","handle":6,"pl":100,"pt":10,"pr":178,"pb":74,"Pins":[{"Id":4,"default":"3"}]}]}})";

void addSliderParameter(FakeGuiHost& controller, int32_t handle, int32_t module, float value, float lo,
                        float hi)
{
    controller.AddParameter(handle, module, 0, bytesOf(value));
    controller.parameters[handle].fields[kFieldName] = wideBytes(u"Level 1");
    controller.parameters[handle].fields[kFieldRangeLo] = bytesOf(lo);
    controller.parameters[handle].fields[kFieldRangeHi] = bytesOf(hi);
    controller.parameters[handle].fields[kFieldGrab] = Bytes{0};
}

TEST(PanelControls, ASliderShowsItsParameterAndADragWritesIt)
{
    registerTestGuiModules();
    Panel panel(kSliders);
    addSliderParameter(panel.controller, 30, 5, 2.5f, 0.0f, 10.0f);
    addSliderParameter(panel.controller, 31, 6, 1.0f, 0.0f, 20.0f);
    panel.Build();
    SliderGui* slider = panel.GuiOf<SliderGui>(5);
    SliderGui* knob = panel.GuiOf<SliderGui>(6);
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(knob, nullptr);
    EXPECT_FLOAT_EQ(slider->Value(), 2.5f);
    EXPECT_FLOAT_EQ(knob->Value(), 1.0f);
    EXPECT_EQ(sliderLook(3), SliderLook::Knob);

    // Half the track's length upwards raises the value by half the range; the parameter is grabbed
    // for the drag and let go after it.
    ContainerView& root = *panel.root;
    EXPECT_GE(root.pointerPressed(kLeftPress, {33.0f, 60.0f}), 0); // taken (0: with capture)
    EXPECT_EQ(panel.controller.parameters[30].fields[kFieldGrab], Bytes{1});
    EXPECT_TRUE(panel.frame.captured);
    root.pointerMoved(kLeftPress, {33.0f, 34.0f});
    EXPECT_EQ(panel.controller.parameters[30].value, bytesOf(7.5f));
    EXPECT_FLOAT_EQ(slider->Value(), 7.5f);
    // Beyond the track's end the value stays at the range's top.
    root.pointerMoved(kLeftPress, {33.0f, -100.0f});
    EXPECT_EQ(panel.controller.parameters[30].value, bytesOf(10.0f));
    root.pointerReleased(0x10, {33.0f, -100.0f});
    EXPECT_EQ(panel.controller.parameters[30].fields[kFieldGrab], Bytes{0});
    EXPECT_FALSE(panel.frame.captured);

    // A knob sweeps its range over its own drag length, whatever its size.
    root.pointerPressed(kLeftPress, {139.0f, 40.0f});
    root.pointerMoved(kLeftPress, {139.0f, 40.0f - SliderGui::kKnobDragLength * 0.25f});
    root.pointerReleased(0x10, {139.0f, 40.0f - SliderGui::kKnobDragLength * 0.25f});
    EXPECT_NEAR(floatOf(panel.controller.parameters[31].value), 6.0f, 1e-4f);

    // A change from the controller (automation, a preset) moves the control.
    panel.controller.SetParameterField({bytesOf(4.0f).data(), 4}, 30, 0, 0);
    EXPECT_FLOAT_EQ(slider->Value(), 4.0f);
}

TEST(PanelControls, SliderPositionsAndReadouts)
{
    struct Case
    {
        float value, lo, hi, position;
    };
    for (const Case& c :
         {Case{5.0f, 0.0f, 10.0f, 0.5f}, Case{-1.0f, 0.0f, 10.0f, 0.0f}, Case{30.0f, 0.0f, 20.0f, 1.0f},
          Case{3.0f, 3.0f, 3.0f, 0.0f}, Case{15.0f, 20.0f, 10.0f, 0.5f}})
        EXPECT_FLOAT_EQ(sliderPosition(c.value, c.lo, c.hi), c.position)
            << c.value << " " << c.lo << " " << c.hi;
    EXPECT_EQ(sliderReadout(0.05f), "0.05");
    EXPECT_EQ(sliderReadout(12.5f), "12.5");
    EXPECT_EQ(sliderReadout(150.0f), "150");
    EXPECT_EQ(sliderLook(-1), SliderLook::None);
    EXPECT_EQ(sliderLook(2), SliderLook::Horizontal);
    EXPECT_EQ(sliderLook(5), SliderLook::Vertical); // the button kinds
}

constexpr const char* kList = R"({"gui":{"width":300,"height":200,"modules":[
  {"type":"List Entry","handle":7,"pl":10,"pt":10,"pr":140,"pb":44}]}})";

TEST(PanelControls, AListEntryShowsTheChosenItemAndItsMenuChoosesAnother)
{
    registerTestGuiModules();
    Panel panel(kList);
    panel.controller.AddParameter(40, 7, 0, bytesOf<int32_t>(1));
    panel.controller.parameters[40].fields[kFieldEnumList] = wideBytes(u"Linear,Soft,----,Deep=5");
    panel.controller.parameters[40].fields[kFieldName] = wideBytes(u"Bank 1 Shape");
    panel.Build();
    ListEntryGui* list = panel.GuiOf<ListEntryGui>(7);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Items().size(), 3u); // the separator marker is no choice
    EXPECT_EQ(list->ChosenText(), "Soft");

    panel.frame.nextChoice = 2;
    EXPECT_GE(panel.root->pointerPressed(kLeftPress, {50.0f, 35.0f}), 0);
    ASSERT_EQ(panel.frame.menus.size(), 1u);
    const FakeMenu& menu = *panel.frame.menus[0];
    ASSERT_EQ(menu.items.size(), 3u);
    EXPECT_EQ(menu.items[0].text, "Linear");
    EXPECT_EQ(menu.items[1].flags & 0x4, 0x4); // the chosen item is ticked
    EXPECT_EQ(menu.items[2].text, "Deep");
    EXPECT_EQ(menu.refs, 0); // the creation reference is given back once the menu closed
    EXPECT_EQ(panel.controller.parameters[40].value, bytesOf<int32_t>(5));
    EXPECT_EQ(list->ChosenText(), "Deep");

    // A cancelled menu changes nothing; choosing the same item again still writes it.
    panel.frame.nextChoice = -1;
    panel.root->pointerPressed(kLeftPress, {50.0f, 35.0f});
    EXPECT_EQ(panel.controller.parameters[40].value, bytesOf<int32_t>(5));
    const int32_t writes = panel.controller.setFieldCalls;
    panel.frame.nextChoice = 2;
    panel.root->pointerPressed(kLeftPress, {50.0f, 35.0f});
    EXPECT_GT(panel.controller.setFieldCalls, writes);
}

} // namespace
