// The structure-mode module view: box size and placement, the pin rows under the pointer, the pin
// points and searches that connection lines use, and the box drawn at each zoom level (off-screen,
// with a golden image of a box without texts).

#include "editor/views/connector_view2.h"
#include "editor/views/module_view_struct.h"

#include "drawing/cairo/factory.h"
#include "drawing/cairo/graphics_context.h"
#include "drawing/cairo/testing/drawing_test_setup.h"
#include "editor/cables/cable_geometry.h"
#include "editor/json_presenter.h"
#include "editor/testing/forwarding_presenter.h"
#include "editor/testing/test_gui_modules.h"
#include "editor/views/container_view.h"
#include "editor/views/resize_adorner.h"
#include "editor/views/sub_view.h"
#include "editor/views/view_base.h"
#include "registry/module_factory.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace Tessorin2;
using namespace editor_testing;
using drawing_testing::Pixel;

namespace
{

// A text format whose texts measure 5 units per byte.
class MeasuringFormat final : public fake_drawing::TextFormat
{
public:
    void measureText(const char*, int32_t byteLength, MP1_SIZE* out) override
    {
        *out = {5.0f * static_cast<float>(byteLength), 12.0f};
    }
};

class MeasuringFactory final : public fake_drawing::Factory
{
public:
    int32_t createTextFormat(const char* family, void*, int32_t, int32_t, int32_t, float size, void*,
                             VexaDrawing_API::IMpTextFormat** out) override
    {
        formats.push_back(std::make_unique<MeasuringFormat>());
        made.push_back({family, size});
        *out = formats.back().get();
        return 0;
    }
    std::vector<std::unique_ptr<MeasuringFormat>> formats;
    std::vector<std::pair<std::string, float>> made;
};

// The drawing frame of the tests, with the factory a test chooses.
class Frame final : public vexa_gui::IMpGraphicsHost
{
public:
    explicit Frame(VexaDrawing_API::IMpFactory* factory) : factory_(factory) {}
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        if (iid == vexa_gui::IID_IMpGraphicsHost || iid == vexa::IID_IMpUnknown)
        {
            *out = static_cast<vexa_gui::IMpGraphicsHost*>(this);
            return 0;
        }
        *out = nullptr;
        return -2;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t obtainDrawingFactory(void** out) override
    {
        *out = factory_;
        return 0;
    }
    int32_t newFileDialog(int32_t kind, void** out) override { return inner.newFileDialog(kind, out); }
    int32_t markDirty(const MP1_RECT* rect) override { return inner.markDirty(rect); }
    int32_t reservedHostOp() override { return 0; }
    int32_t setCapture() override { return inner.setCapture(); }
    int32_t getCapture(int32_t* out) override { return inner.getCapture(out); }
    int32_t releaseCapture() override { return inner.releaseCapture(); }
    int32_t newPopupMenu(const MP1_RECT* rect, void** out) override { return inner.newPopupMenu(rect, out); }
    int32_t newTextEntry(const MP1_RECT* rect, void** out) override { return inner.newTextEntry(rect, out); }
    int32_t newOkCancelBox(int32_t kind, void** out) override { return inner.newOkCancelBox(kind, out); }

    FakeGraphicsHost inner;

private:
    VexaDrawing_API::IMpFactory* factory_;
};

// The document presenter, recording what structure boxes ask of it.
class StructPresenter final : public ForwardingPresenter
{
public:
    using ForwardingPresenter::ForwardingPresenter;

    bool IsEditMode() override { return false; }
    void OnBackgroundPressed(int32_t, int32_t) override {}
    bool CanConnectPins(int32_t kind, int32_t moduleA, int32_t pinA, int32_t moduleB, int32_t pinB) override
    {
        asked.push_back({kind, moduleA, pinA, moduleB, pinB});
        return pinB != refusedPin;
    }
    void ConnectPins(int32_t fromModule, int32_t fromPin, int32_t toModule, int32_t toPin, int32_t) override
    {
        connected.push_back({fromModule, fromPin, toModule, toPin});
    }
    void TogglePin(int32_t handle, int32_t pin) override { toggled.push_back({handle, pin}); }
    int32_t DoModuleCommand(int32_t command, int32_t handle) override
    {
        commands.push_back({command, handle});
        return commandAnswer;
    }

    std::vector<std::vector<int32_t>> asked;
    std::vector<std::vector<int32_t>> connected;
    std::vector<std::vector<int32_t>> toggled;
    std::vector<std::vector<int32_t>> commands;
    int32_t refusedPin = -1;
    int32_t commandAnswer = -1;
};

// A structure view: built, wired, started and laid out as the root builds itself; it records the
// cable drags its module views start.
class StructView final : public ViewBase
{
public:
    void Refresh(const Json::Value& node, HandleMap& handles) override
    {
        EventScope scope(*this);
        ClearChildren();
        BuildChildren(node, handles);
        WireConnections(node, handles);
        if (Tessorin2::IPresenter* presenter = GetPresenter())
            presenter->StartModuleGuis();
        MeasureChildren();
        LayoutChildren(Bounds());
    }
    std::string GetSkinName() override { return "default2"; }
    bool IsShownInParent() override { return true; }
    ViewBase& Root() override { return *this; }
    int32_t renderTo(VexaDrawing_API::IMpDeviceContext* context) override
    {
        RenderChildren(context);
        return 0;
    }
    void BeginCableDrag(ModuleView& view, int32_t pin, MP1_POINT point, bool pickUp,
                        bool structureLine) override
    {
        drags.push_back({view.GetHandle(), pin, point, pickUp, structureLine});
    }

    struct Drag
    {
        int32_t handle;
        int32_t pin;
        MP1_POINT point;
        bool pickUp;
        bool structureLine;
    };
    std::vector<Drag> drags;
};

class StructEditor
{
public:
    StructEditor(const std::string& modules, VexaDrawing_API::IMpFactory* factory) : frame(factory)
    {
        registerTestGuiModules();
        document_ = parseLayoutDocument(R"({"gui":{"modules":[)" + modules + "]}}");
        view = new StructView();
        view->attachHost(&frame);
        auto presented = std::make_unique<StructPresenter>(
            std::make_unique<JsonDocPresenter>(layoutMember(*document_, "gui"), nullptr));
        presenter = presented.get();
        view->AttachPresenter(std::move(presented), kStructureMode);
        presenter->RefreshView();
    }
    ~StructEditor() { view->release(); }
    StructEditor(const StructEditor&) = delete;
    StructEditor& operator=(const StructEditor&) = delete;

    ModuleViewStruct& Box(int32_t handle)
    {
        auto* box = dynamic_cast<ModuleViewStruct*>(presenter->FindViewByHandle(handle));
        EXPECT_NE(box, nullptr) << handle;
        return *box;
    }

    Frame frame;
    StructView* view = nullptr;
    StructPresenter* presenter = nullptr;

private:
    std::unique_ptr<Json::Value> document_;
};

// A pin entry: direction, datatype, name.
std::string pin(int32_t direction, int32_t datatype, const std::string& name, const std::string& extra = "")
{
    return R"({"Direction":)" + std::to_string(direction) + R"(,"Datatype":)" + std::to_string(datatype) +
           R"(,"Name":")" + name + "\"" + extra + "}";
}

std::string box(const std::string& type, int32_t handle, const std::string& pins,
                const std::string& extra = "", int32_t left = 24, int32_t top = 36)
{
    return R"({"type":")" + type + R"(","handle":)" + std::to_string(handle) + R"(,"sl":)" +
           std::to_string(left) + R"(,"st":)" + std::to_string(top) + R"(,"sr":)" +
           std::to_string(left + 50) + R"(,"sb":)" + std::to_string(top + 50) + R"(,"Pins":[)" + pins + "]" +
           extra + "}";
}

// Three rows: an input, an output and an input, named ten bytes each (50 units when measured).
const std::string kThreeRows =
    pin(0, 5, "input0123a") + "," + pin(1, 1, "output012b") + "," + pin(0, 6, "input0123c");

int64_t fakeNow = 0;
int64_t fakeClock()
{
    return fakeNow;
}

class ModuleViewStructTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { drawing_testing::useTestFonts(); }
    void SetUp() override
    {
        fakeNow = 0;
        ModuleViewStruct::SetClock(fakeClock);
    }
    void TearDown() override
    {
        ModuleViewStruct::SetClock(nullptr);
        TestGui::nextDesired = {-1.0f, -1.0f};
    }

    MeasuringFactory measuring;
};

} // namespace

TEST_F(ModuleViewStructTest, BoxesAreTwelvePerRowAndAsWideAsTheirNamesOnTheTwelveUnitGrid)
{
    TestGui::nextDesired = {100.0f, 30.0f};
    StructEditor editor(box("Test Relay", 1, kThreeRows) + "," +
                            box("Test Knob", 2, pin(0, 6, "ab") + "," + pin(1, 6, "cd"), "", 200, 36) + "," +
                            box("Test Relay", 3, "", "", 300, 36),
                        &measuring);
    // Names 50 wide: 50 + 22 = 72, already on the grid; no GUI part.
    MP1_RECT r = editor.Box(1).GetLayoutRect();
    EXPECT_EQ(r.left, 24.0f); // the document corner stays
    EXPECT_EQ(r.top, 36.0f);
    EXPECT_EQ(r.right, 96.0f);
    EXPECT_EQ(r.bottom, 72.0f);

    // A GUI part 100 x 30 with its margins (4) and the pin columns (12): 116, up to 120; 2 rows
    // and the GUI part's 34 make 58.
    ModuleViewStruct& knob = editor.Box(2);
    r = knob.GetLayoutRect();
    EXPECT_EQ(r.right - r.left, 120.0f);
    EXPECT_EQ(r.bottom - r.top, 58.0f);
    // The GUI part sits centred at the bottom, 2 above the box's lower edge.
    const MP1_RECT gui = knob.GuiRect();
    EXPECT_EQ(gui.left, 10.0f);
    EXPECT_EQ(gui.top, 26.0f);
    EXPECT_EQ(gui.right, 110.0f);
    EXPECT_EQ(gui.bottom, 56.0f);

    // No rows and no GUI part: no height, the width of the text margins alone.
    r = editor.Box(3).GetLayoutRect();
    EXPECT_EQ(r.right - r.left, 24.0f);
    EXPECT_EQ(r.bottom - r.top, 0.0f);

    // The names are measured in Verdana 10, the title in Arial 12.
    bool verdana = false;
    for (const auto& [family, size] : measuring.made)
        verdana = verdana || (family == "Verdana" && size == 10.0f);
    EXPECT_TRUE(verdana);
}

TEST_F(ModuleViewStructTest, AStructureViewMakesEveryModuleABoxExceptGroupFrames)
{
    TestEditor editor(R"({"gui":{"modules":[
        {"type":"Test Knob","handle":1,"sl":10,"st":20,"sr":70,"sb":70,"Pins":[{"Direction":0,"Datatype":6}]},
        {"type":"TS Structure Group2","handle":2,"sl":0,"st":0,"sr":300,"sb":300}]}})",
                      true, kStructureMode);
    auto* knob = dynamic_cast<ModuleViewStruct*>(editor.View(1));
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(dynamic_cast<ModuleViewStruct*>(editor.View(2)), nullptr);
    EXPECT_NE(editor.View(2), nullptr);
    // The box keeps its document corner and takes its own size at once, on the 12-unit grid.
    const MP1_RECT r = knob->GetLayoutRect();
    EXPECT_EQ(r.left, 10.0f);
    EXPECT_EQ(r.top, 20.0f);
    // The knob takes what it is offered, so the document size fits: the knob 44 wide with the
    // margins and pin columns (16), and the row (12) above the knob's 34 and its margins (4).
    EXPECT_EQ(r.right - r.left, 60.0f);
    EXPECT_EQ(r.bottom - r.top, 50.0f);
}

// A "Line" entry is a connection line, not a box: coloured by its source pin's datatype, read from
// the source box, and never entered under a module handle.
TEST_F(ModuleViewStructTest, LineEntriesBecomeConnectionLinesColouredByTheirSourcePin)
{
    TestEditor editor(R"({"gui":{"modules":[
        {"type":"Line","handle":9,"fMod":1,"fPlg":1,"tMod":2,"tPlg":0},
        {"type":"Test Knob","handle":1,"sl":10,"st":20,"sr":70,"sb":70,"Pins":[{"Direction":0,"Datatype":6},{"Direction":1,"Datatype":2}]},
        {"type":"Test Knob","handle":2,"sl":200,"st":20,"sr":260,"sb":70,"Pins":[{"Direction":0,"Datatype":2}]}]}})",
                      true, kStructureMode);
    const ConnectorView2* line = nullptr;
    for (const auto& child : editor.Root().Children())
        if (auto* found = dynamic_cast<const ConnectorView2*>(child.get()))
            line = found;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Datatype(), 2);
    EXPECT_EQ(editor.View(9), nullptr);
    EXPECT_NE(dynamic_cast<ModuleViewStruct*>(editor.View(1)), nullptr);
}

TEST_F(ModuleViewStructTest, ThePaintRectangleTakesInTheTitleStripAndAWideTitle)
{
    const std::string longTitle(40, 't'); // 200 units
    StructEditor editor(box("Test Relay", 1, kThreeRows, R"(,"title":"Gain")") + "," +
                            box("Test Relay", 2, kThreeRows, R"(,"title":")" + longTitle + "\"", 200, 36) +
                            "," + box("Test Relay", 3, "", "", 300, 36),
                        &measuring);
    MP1_RECT paint = editor.Box(1).GetPaintRect(); // box (24, 36, 96, 72)
    EXPECT_EQ(paint.left, 22.0f);
    EXPECT_EQ(paint.top, 18.0f);
    EXPECT_EQ(paint.right, 98.0f);
    EXPECT_EQ(paint.bottom, 74.0f);
    EXPECT_EQ(editor.Box(1).Title(), "Gain");
    // 200 against 76: 62 more on each side.
    paint = editor.Box(2).GetPaintRect();
    EXPECT_EQ(paint.left, 198.0f - 62.0f);
    EXPECT_EQ(paint.right, 274.0f + 62.0f);
    // A box without height is painted at least one row high.
    paint = editor.Box(3).GetPaintRect();
    EXPECT_EQ(paint.bottom, 36.0f + 12.0f + 2.0f);
}

TEST_F(ModuleViewStructTest, APressOnANameTogglesThePinAndOnADotStartsALineFromIt)
{
    StructEditor editor(
        box("Test Relay", 7,
            pin(0, 5, "input0123a") + "," + pin(0, 5, "input0123b") + "," + pin(1, 1, "output012c")),
        &measuring);
    ModuleViewStruct& view = editor.Box(7);
    const MP1_RECT r = view.GetLayoutRect(); // (24, 36, 96, 72)

    // Row 0's name, more than 12 from every dot.
    EXPECT_EQ(view.PointerPressed(kPointerLeftButton, {r.left + 30.0f, r.top + 4.0f}), 0);
    EXPECT_EQ(editor.presenter->toggled, (std::vector<std::vector<int32_t>>{{7, 0}}));
    EXPECT_TRUE(editor.view->drags.empty());

    // On row 0's name but within 12 of row 1's dot (nearer than row 0's): the dot answers.
    fakeNow += 1'000'000'000;
    EXPECT_EQ(view.PointerPressed(kPointerLeftButton | kPointerAlt, {r.left + 8.0f, r.top + 11.9f}), 0);
    ASSERT_EQ(editor.view->drags.size(), 1u);
    EXPECT_EQ(editor.view->drags[0].handle, 7);
    EXPECT_EQ(editor.view->drags[0].pin, 1);
    EXPECT_EQ(editor.view->drags[0].point.x, r.left + 6.0f);
    EXPECT_EQ(editor.view->drags[0].point.y, r.top + 18.0f);
    EXPECT_TRUE(editor.view->drags[0].pickUp);
    EXPECT_TRUE(editor.view->drags[0].structureLine);
    EXPECT_EQ(editor.presenter->toggled.size(), 1u);

    // The output's dot on the right; below the rows nothing.
    fakeNow += 1'000'000'000;
    view.PointerPressed(kPointerLeftButton, {r.right - 6.0f, r.top + 29.5f});
    ASSERT_EQ(editor.view->drags.size(), 2u);
    EXPECT_EQ(editor.view->drags[1].pin, 2);
    EXPECT_EQ(editor.view->drags[1].point.x, r.right - 6.0f);
    EXPECT_FALSE(editor.view->drags[1].pickUp);
    fakeNow += 1'000'000'000;
    EXPECT_EQ(view.PointerPressed(kPointerLeftButton, {r.left + 36.0f, r.top + 60.0f}), 0);
    EXPECT_EQ(editor.view->drags.size(), 2u);

    // A right press opens the module's menu, whatever lies under it.
    EXPECT_EQ(view.PointerPressed(kPointerRightButton, {r.left + 30.0f, r.top + 4.0f}), 1);
    EXPECT_EQ(editor.frame.inner.menus.size(), 1u);
    EXPECT_EQ(editor.presenter->toggled.size(), 1u);
}

TEST_F(ModuleViewStructTest, ASecondLeftPressWithinTheDoubleClickTimeIsAModuleCommand)
{
    StructEditor editor(
        box("Test Relay", 7, kThreeRows) + "," + box("Test Relay", 8, kThreeRows, "", 200, 36), &measuring);
    ModuleViewStruct& first = editor.Box(7);
    ModuleViewStruct& second = editor.Box(8);
    const MP1_POINT middle{first.GetLayoutRect().left + 36.0f, first.GetLayoutRect().top + 50.0f};
    using Commands = std::vector<std::vector<int32_t>>;

    first.PointerPressed(kPointerLeftButton, middle);
    EXPECT_TRUE(editor.presenter->commands.empty());
    fakeNow = 499'999'999; // 499 whole milliseconds later
    first.PointerPressed(kPointerLeftButton, middle);
    EXPECT_EQ(editor.presenter->commands, (Commands{{12, 7}}));

    // The time stamp is shared by every box and moves on with every left press; right presses do
    // not count.
    fakeNow += 300'000'000;
    second.PointerPressed(kPointerRightButton, {second.GetLayoutRect().left + 36.0f, middle.y});
    fakeNow += 300'000'000;
    second.PointerPressed(kPointerLeftButton, {second.GetLayoutRect().left + 36.0f, middle.y});
    EXPECT_EQ(editor.presenter->commands.size(), 1u);
    fakeNow += 100'000'000;
    second.PointerPressed(kPointerLeftButton, {second.GetLayoutRect().left + 36.0f, middle.y});
    EXPECT_EQ(editor.presenter->commands, (Commands{{12, 7}, {12, 8}}));

    // A presenter that handles the command ends the press: the name under it is not toggled.
    editor.presenter->commandAnswer = 1;
    fakeNow += 100'000'000;
    const MP1_POINT name{first.GetLayoutRect().left + 30.0f, first.GetLayoutRect().top + 4.0f};
    EXPECT_EQ(first.PointerPressed(kPointerLeftButton, name), 1);
    EXPECT_TRUE(editor.presenter->toggled.empty());
    fakeNow += 500'000'000;
    EXPECT_EQ(first.PointerPressed(kPointerLeftButton, name), 0);
    EXPECT_EQ(editor.presenter->toggled.size(), 1u);
}

TEST_F(ModuleViewStructTest, PinPointsAreTheRowDotsForLinesAndThePatchPointsForCables)
{
    TestGui::nextDesired = {30.0f, 20.0f};
    StructEditor editor(box("Test Knob", 4, kThreeRows + "," + pin(1, -1, "odd", R"(,"GuiPin":true)")),
                        &measuring);
    ModuleViewStruct& view = editor.Box(4);
    const MP1_RECT r = view.GetLayoutRect();
    const auto expectPoint = [](MP1_POINT p, float x, float y)
    {
        EXPECT_EQ(p.x, x);
        EXPECT_EQ(p.y, y);
    };
    expectPoint(view.GetPinPoint(kStructureLineKind, 0), r.left + 6.0f, r.top + 6.0f);
    expectPoint(view.GetPinPoint(kStructureLineKind, 1), r.right - 6.0f, r.top + 18.0f);
    expectPoint(view.GetPinPoint(kStructureLineKind, 2), r.left + 6.0f, r.top + 30.0f);
    // Past the rows (either way): the right edge below the last row.
    expectPoint(view.GetPinPoint(kStructureLineKind, 4), r.right, r.top + 54.0f);
    expectPoint(view.GetPinPoint(kStructureLineKind, -1), r.right, r.top + 54.0f);
    // "Test Knob" has a patch point for pin 3 at (10, 10) of its GUI part.
    const MP1_RECT gui = view.GuiRect();
    expectPoint(view.GetPinPoint(kPatchCableKind, 3), r.left + gui.left + 10.0f, r.top + gui.top + 10.0f);
    expectPoint(view.GetPinPoint(kPatchCableKind, 2), 0.0f, 0.0f);

    EXPECT_EQ(view.PinDatatype(1), 1);
    EXPECT_EQ(view.PinDatatype(3), -1) << "the datatype byte is signed";
    EXPECT_EQ(view.PinDatatype(4), 0);
    EXPECT_EQ(view.PinDatatype(-1), 0);
    EXPECT_TRUE(view.PinIsGuiPin(3));
    EXPECT_FALSE(view.PinIsGuiPin(0));
    EXPECT_FALSE(view.PinIsGuiPin(4));
}

namespace
{

// A cable from (module, pin) whose to end is being dragged to `end`, outside any view's children.
class LooseCable final : public ConnectorViewBase
{
public:
    LooseCable(ViewBase& parent, int32_t kind, int32_t module, int32_t pin, MP1_POINT end)
        : ConnectorViewBase(parent, module, pin, -1, -1)
    {
        kind_ = kind;
        draggedEnd_ = kToEnd;
        to_ = end;
    }
    void RebuildGeometry() override {}
    void RenderTo(VexaDrawing_API::IMpDeviceContext*) override {}
    int32_t PointerPressed(int32_t, MP1_POINT) override { return -1; }
    int32_t AddContextItems(MP1_POINT, vexa::IMpContextItemSink*) override { return -1; }
};

} // namespace

TEST_F(ModuleViewStructTest, ADraggedLineEndFindsTheNearestDotThePresenterAllowsAndConnectsOnlyOnADot)
{
    StructEditor editor(box("Test Relay", 4, kThreeRows), &measuring);
    ModuleViewStruct& view = editor.Box(4);
    const MP1_RECT r = view.GetLayoutRect();
    const MP1_POINT nearOutput{r.right - 6.0f, r.top + 19.5f}; // 2 below the output's centre
    LooseCable line(*editor.view, kStructureLineKind, 9, 2, nearOutput);
    struct Search
    {
        float bestDistance = 576.0f;
        ModuleView* view = nullptr;
        int32_t pin = -1;
    };
    const auto find = [&](ConnectorViewBase& cable, Search& search)
    { view.FindPinAt(cable, nearOutput, search.bestDistance, search.view, search.pin); };

    // The presenter refuses the output: it is asked, the search keeps nothing.
    editor.presenter->refusedPin = 1;
    Search search;
    find(line, search);
    EXPECT_EQ(editor.presenter->asked, (std::vector<std::vector<int32_t>>{{1, 9, 2, 4, 1}}));
    EXPECT_EQ(search.view, nullptr);
    EXPECT_EQ(search.bestDistance, 576.0f);

    editor.presenter->refusedPin = -1;
    find(line, search);
    EXPECT_EQ(search.view, &view);
    EXPECT_EQ(search.pin, 1);
    EXPECT_EQ(search.bestDistance, 4.0f);
    // A nearer pin found before is kept, and nothing is asked about a farther one.
    Search nearer{1.0f, nullptr, 5};
    editor.presenter->asked.clear();
    find(line, nearer);
    EXPECT_EQ(nearer.pin, 5);
    EXPECT_TRUE(editor.presenter->asked.empty());
    // Patch-cable ends are not offered structure rows.
    LooseCable patchCable(*editor.view, kPatchCableKind, 9, 2, nearOutput);
    Search cable;
    find(patchCable, cable);
    EXPECT_EQ(cable.view, nullptr);

    // A drop on a dot connects; on a name, off the box or for a patch cable, nothing. The end is
    // never taken. The dragged end decides, not the pointer beside it.
    using Connections = std::vector<std::vector<int32_t>>;
    const MP1_POINT pointer{0.0f, 0.0f};
    LooseCable onDot(*editor.view, kStructureLineKind, 9, 2, {r.left + 6.0f, r.top + 29.0f});
    EXPECT_FALSE(view.AcceptCableEnd(pointer, onDot));
    EXPECT_EQ(editor.presenter->connected, (Connections{{9, 2, 4, 2}}));
    LooseCable onName(*editor.view, kStructureLineKind, 9, 2, {r.left + 30.0f, r.top + 4.0f});
    EXPECT_FALSE(view.AcceptCableEnd(pointer, onName));
    LooseCable offBox(*editor.view, kStructureLineKind, 9, 2, {r.left - 1.0f, r.top + 5.5f});
    EXPECT_FALSE(view.AcceptCableEnd(pointer, offBox));
    LooseCable patchOnDot(*editor.view, kPatchCableKind, 9, 2, {r.left + 6.0f, r.top + 29.0f});
    EXPECT_FALSE(view.AcceptCableEnd(pointer, patchOnDot));
    EXPECT_EQ(editor.presenter->connected.size(), 1u);
}

namespace
{

// The document presenter as the root view gets it, with the structure-view calls it leaves to
// others recorded: whether two pins may be joined is still its own answer.
class LinePresenter final : public ForwardingPresenter
{
public:
    // Takes `document` over.
    explicit LinePresenter(JsonDocPresenter* document)
        : ForwardingPresenter(std::unique_ptr<Tessorin2::IPresenter>(document)), document_(*document)
    {
    }

    bool CanConnectPins(int32_t kind, int32_t moduleA, int32_t pinA, int32_t moduleB, int32_t pinB) override
    {
        const bool answer = document_.CanConnectPins(kind, moduleA, pinA, moduleB, pinB);
        asked.push_back({kind, moduleA, pinA, moduleB, pinB, answer ? 1 : 0});
        return answer;
    }
    void ConnectPins(int32_t fromModule, int32_t fromPin, int32_t toModule, int32_t toPin, int32_t) override
    {
        connected.push_back({fromModule, fromPin, toModule, toPin});
    }

    std::vector<std::vector<int32_t>> asked; // (kind, module A, pin A, module B, pin B, answer)
    std::vector<std::vector<int32_t>> connected;

private:
    JsonDocPresenter& document_;
};

// "Test Stage": DSP pin 0 "In" (in) and pin 1 "Out" (out); a GUI object without drawing.
const char kStageXml[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="Test Stage" name="Test Stage" category="Test" graphicsApi="none">
    <Audio>
      <Pin name="In" datatype="float" rate="audio" />
      <Pin name="Out" datatype="float" rate="audio" direction="out" />
    </Audio>
    <GUI />
  </Plugin>
</PluginList>)xml";

class StageGui final : public TestGui
{
public:
    StageGui() : TestGui("Test Stage") {}
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        return MpGuiBase2::queryInterface(iid, out);
    }
};

vexa::IMpUnknown* makeStage()
{
    return static_cast<vexa::IMpUserInterface2B*>(new StageGui());
}

void registerStage()
{
    static std::once_flag once;
    std::call_once(once, [] { registerPluginAndXml(vexa::MP_SUBTYPE_GUI, kStageXml, &makeStage); });
}

} // namespace

// A line drawn with the pointer through the editor's own root view in structure mode: it snaps to
// the dot of a pin the document presenter lets it join, and its drop asks for the connection.
TEST_F(ModuleViewStructTest, ALineDraggedThroughTheRootViewSnapsToAPinAndConnectsIt)
{
    registerTestGuiModules();
    registerStage();
    // The rows follow the DSP pins: row 0 the input, row 1 the output.
    const std::string rows = pin(0, 5, "input0123a") + "," + pin(1, 5, "output012b");
    const auto document = parseLayoutDocument(R"({"gui":{"modules":[)" + box("Test Stage", 1, rows) + "," +
                                              box("Test Stage", 2, rows, "", 200, 36) + "]}}");
    Frame frame(&measuring);
    auto* root = new ContainerView();
    root->attachHost(&frame);
    auto presented =
        std::make_unique<LinePresenter>(new JsonDocPresenter(layoutMember(*document, "gui"), nullptr));
    LinePresenter& presenter = *presented;
    root->AttachPresenter(std::move(presented), kStructureMode);
    presenter.RefreshView();

    auto* source = dynamic_cast<ModuleViewStruct*>(presenter.FindViewByHandle(1));
    auto* target = dynamic_cast<ModuleViewStruct*>(presenter.FindViewByHandle(2));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    const MP1_POINT output = source->GetPinPoint(kStructureLineKind, 1);
    const MP1_POINT input = target->GetPinPoint(kStructureLineKind, 0);
    const MP1_POINT otherOutput = target->GetPinPoint(kStructureLineKind, 1);
    const auto line = [root]() -> ConnectorView2*
    {
        for (const auto& child : root->Children())
            if (auto* found = dynamic_cast<ConnectorView2*>(child.get()))
                return found;
        return nullptr;
    };
    using Calls = std::vector<std::vector<int32_t>>;

    // Near the other box's output: the presenter refuses two outputs, so the end stays where the
    // pointer is. Dropped away from every box, the line goes and connects nothing.
    root->pointerPressed(kPointerLeftButton, output);
    ASSERT_NE(line(), nullptr);
    const MP1_POINT offOutput{otherOutput.x - 3.0f, otherOutput.y + 2.0f};
    root->pointerMoved(kPointerLeftButton, offOutput);
    EXPECT_EQ(presenter.asked, (Calls{{1, 1, 1, 2, 1, 0}}));
    EXPECT_EQ(line()->ToPoint().x, offOutput.x);
    EXPECT_EQ(line()->ToPoint().y, offOutput.y);
    root->pointerMoved(kPointerLeftButton, {150.0f, 200.0f});
    root->pointerReleased(kPointerLeftButton, {150.0f, 200.0f});
    EXPECT_EQ(line(), nullptr);
    EXPECT_TRUE(presenter.connected.empty());

    // Near its input: the presenter allows it, the end snaps onto the dot, and the drop connects the
    // source's output to it.
    presenter.asked.clear();
    fakeNow += 1'000'000'000;
    root->pointerPressed(kPointerLeftButton, output);
    root->pointerMoved(kPointerLeftButton, {input.x + 3.0f, input.y - 2.0f});
    EXPECT_EQ(presenter.asked, (Calls{{1, 1, 1, 2, 0, 1}}));
    ASSERT_NE(line(), nullptr);
    EXPECT_EQ(line()->ToPoint().x, input.x);
    EXPECT_EQ(line()->ToPoint().y, input.y);
    root->pointerReleased(kPointerLeftButton, {input.x + 3.0f, input.y - 2.0f});
    EXPECT_EQ(presenter.connected, (Calls{{1, 1, 2, 0}}));
    EXPECT_EQ(line(), nullptr) << "the drawn line goes; the connection is the presenter's to show";

    root->release();
}

TEST_F(ModuleViewStructTest, AContainerShowsItsContentsOnlyWhenPinOneDefaultsToOne)
{
    const std::string inner =
        R"(,"modules":[{"type":"Test Knob","handle":50,"pl":0,"pt":0,"pr":20,"pb":20}])";
    const struct
    {
        std::string pins;
        bool showsContents;
    } cases[] = {
        {R"({"Name":"a"},{"default":"1"})", true}, // the second entry is pin 1
        {R"({"Id":1,"default":"1"})", true},
        {R"({"Id":1,"default":"0"})", false},
        {R"({"Id":1})", false},
        {R"({"Id":1,"default":1})", false}, // a number is no text
        {R"({"Id":2,"default":"1"})", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        StructEditor editor(box("Container", 5, c.pins, inner), &measuring);
        ModuleViewStruct& view = editor.Box(5);
        EXPECT_EQ(dynamic_cast<SubView*>(view.GuiInterface()) != nullptr, c.showsContents) << c.pins;
        EXPECT_EQ(editor.presenter->FindViewByHandle(50) != nullptr, c.showsContents) << c.pins;
    }
}

TEST_F(ModuleViewStructTest, EntriesGiveTitleMutingReorderedRowsAndAStructureAdorner)
{
    std::string fourteen;
    for (int32_t i = 0; i < 14; ++i)
        fourteen += (i == 0 ? "" : ",") + pin(0, 6, "p" + std::to_string(i));
    StructEditor editor(box("TS Slider", 1, fourteen, R"(,"muted":true,"title":"Level")") + "," +
                            box("Test Relay", 2, kThreeRows, "", 200, 36),
                        &measuring);
    ModuleViewStruct& slider = editor.Box(1);
    EXPECT_TRUE(slider.IsMuted());
    EXPECT_FALSE(editor.Box(2).IsMuted());
    EXPECT_EQ(slider.Title(), "Level");
    ASSERT_EQ(slider.Rows().size(), 14u);
    EXPECT_EQ(slider.Rows()[6].name, "p12");
    EXPECT_EQ(slider.Rows()[6].index, 6);
    EXPECT_EQ(slider.GetLayoutRect().bottom - slider.GetLayoutRect().top, 14.0f * 12.0f);
    auto adorner = slider.CreateAdorner(*editor.view);
    EXPECT_NE(dynamic_cast<ResizeAdornerStructure*>(adorner.get()), nullptr);
}

namespace
{

// Draws one box at a zoom level off-screen with the real drawing layer.
class Drawn
{
public:
    Drawn(ModuleViewStruct& view, vexa::drawing::Factory& factory, float zoom, int32_t width = 300,
          int32_t height = 200)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height))
    {
        vexa::drawing::GraphicsContext_Win7 context(&factory, surface_);
        const MP1_MATRIX_3X2 scaled{zoom, 0.0f, 0.0f, zoom, 0.0f, 0.0f};
        context.setTransform(&scaled);
        view.RenderTo(&context);
        cairo_surface_flush(surface_);
    }
    ~Drawn() { cairo_surface_destroy(surface_); }
    Drawn(const Drawn&) = delete;
    Drawn& operator=(const Drawn&) = delete;

    Pixel at(float x, float y) const
    {
        return drawing_testing::pixelAt(surface_, static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
    // Pixels in the rectangle that are dark (all three colours below 100, opaque).
    int32_t DarkPixels(const MP1_RECT& r) const
    {
        int32_t dark = 0;
        for (auto y = static_cast<int32_t>(r.top); y < static_cast<int32_t>(r.bottom); ++y)
            for (auto x = static_cast<int32_t>(r.left); x < static_cast<int32_t>(r.right); ++x)
            {
                const Pixel p = drawing_testing::pixelAt(surface_, x, y);
                dark += p.a > 0 && p.r < 100 && p.g < 100 && p.b < 100 ? 1 : 0;
            }
        return dark;
    }
    cairo_surface_t* surface() const { return surface_; }

private:
    cairo_surface_t* surface_;
};

Pixel rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return {b, g, r, 255};
}

} // namespace

TEST_F(ModuleViewStructTest, ZoomingOutDropsTextsAndDotsThenTheOutlineThenTheShading)
{
    vexa::drawing::Factory cairo;
    StructEditor editor(
        box("Test Relay", 1, pin(0, 5, "In") + "," + pin(1, 1, "Out"), R"(,"title":"Amp")", 100, 100) + "," +
            box("Test Relay", 2, pin(0, 5, ""), R"(,"muted":true)", 200, 100),
        &cairo);
    ModuleViewStruct& view = editor.Box(1);
    const MP1_RECT r = view.GetLayoutRect();
    const float middleX = (r.left + r.right) * 0.5f;
    const MP1_RECT names{r.left + 11.0f, r.top, r.right - 11.0f, r.bottom};

    {
        // Full detail: the dots in their datatype colours, the names, the grey edge, the shading.
        const Drawn full(view, cairo, 1.0f);
        EXPECT_EQ(full.at(r.left + 6.0f, r.top + 6.0f), rgb(0, 0, 255));   // volts
        EXPECT_EQ(full.at(r.right - 6.0f, r.top + 18.0f), rgb(255, 0, 0)); // text
        EXPECT_EQ(full.at(r.left + 6.0f, r.top + 15.0f), rgb(124, 124, 124));
        EXPECT_GT(full.DarkPixels(names), 10);
        EXPECT_GT(full.DarkPixels({r.left, r.top - 17.0f, r.right, r.top - 1.0f}), 10) << "the title";
    }
    {
        // At 0.4 the box is still shaded, lighter at the top, without dots or texts.
        const float z = 0.4f;
        const Drawn shaded(view, cairo, z);
        EXPECT_NE(shaded.at((r.left + 6.0f) * z, (r.top + 6.0f) * z), rgb(0, 0, 255));
        EXPECT_EQ(shaded.DarkPixels({names.left * z, names.top * z, names.right * z, names.bottom * z}), 0);
        const Pixel top = shaded.at(middleX * z, (r.top + 3.0f) * z);
        const Pixel bottom = shaded.at(middleX * z, (r.bottom - 3.0f) * z);
        EXPECT_GT(top.r, 229);
        EXPECT_GT(top.r, bottom.r + 10);
        EXPECT_EQ(top.r, top.b) << "grey rows";
    }
    {
        // Below 0.3 the outline is filled flat; the corner of the layout rectangle stays empty.
        const float z = 0.28f;
        const Drawn flat(view, cairo, z);
        EXPECT_EQ(flat.at(middleX * z, (r.top + r.bottom) * 0.5f * z), rgb(229, 229, 229));
        EXPECT_EQ(flat.at(r.left * z, (r.top + 15.0f) * z).a, 0);
    }
    {
        // At 0.25 and below only the layout rectangle is filled, corners included.
        const float z = 0.2f;
        const Drawn rectangle(view, cairo, z);
        EXPECT_EQ(rectangle.at(r.left * z, r.top * z), rgb(229, 229, 229));
        EXPECT_EQ(rectangle.at(r.left * z, (r.top + 15.0f) * z), rgb(229, 229, 229));
    }
    {
        // A muted box is flat grey; a selected one is edged in blue, twice as wide.
        ModuleViewStruct& muted = editor.Box(2);
        const MP1_RECT m = muted.GetLayoutRect();
        const Drawn drawn(muted, cairo, 1.0f);
        EXPECT_EQ(drawn.at((m.left + m.right) * 0.5f, m.top + 1.0f), rgb(169, 169, 169));
        view.SetSelected(1);
        const Drawn selected(view, cairo, 1.0f);
        EXPECT_EQ(selected.at(r.left + 6.0f, r.top + 15.0f), rgb(30, 144, 255));
    }
}

TEST_F(ModuleViewStructTest, ABoxWithoutTextsMatchesItsGoldenImage)
{
    // Unnamed rows: volts in, GUI float in, MIDI out, GUI text out, and a datatype past the table.
    vexa::drawing::Factory cairo;
    const std::string pins = R"({"Direction":0,"Datatype":5},{"Direction":0,"Datatype":6,"GuiPin":true},)"
                             R"({"Direction":1,"Datatype":2},{"Direction":1,"Datatype":1,"GuiPin":true},)"
                             R"({"Direction":0,"Datatype":40})";
    StructEditor editor(box("Test Relay", 1, pins, "", 8, 8), &cairo);
    ModuleViewStruct& view = editor.Box(1);
    ASSERT_EQ(view.GetLayoutRect().right, 32.0f);
    ASSERT_EQ(view.GetLayoutRect().bottom, 68.0f);
    const Drawn image(view, cairo, 1.0f, 40, 76);

    const std::filesystem::path golden = TS_GOLDEN_DIR "/struct_box.png";
    if (std::getenv("TS_UPDATE_GOLDEN"))
        cairo_surface_write_to_png(image.surface(), golden.c_str());
    cairo_surface_t* expected = cairo_image_surface_create_from_png(golden.c_str());
    ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << "no golden image " << golden;
    ASSERT_EQ(cairo_image_surface_get_width(expected), 40);
    ASSERT_EQ(cairo_image_surface_get_height(expected), 76);
    int32_t differing = 0;
    for (int32_t y = 0; y < 76; ++y)
        for (int32_t x = 0; x < 40; ++x)
        {
            const Pixel a = drawing_testing::pixelAt(image.surface(), x, y);
            const Pixel b = drawing_testing::pixelAt(expected, x, y);
            const auto near = [](uint8_t u, uint8_t v) { return std::abs(u - v) <= 8; };
            differing += near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a) ? 0 : 1;
        }
    cairo_surface_destroy(expected);
    EXPECT_EQ(differing, 0);
    // The unknown datatype's dot is grey.
    EXPECT_EQ(image.at(14.0f, 62.0f), rgb(128, 128, 128));
}

TEST_F(ModuleViewStructTest, TheStructureRootIsDarkerWithAGridAtMoreThanHalfSize)
{
    registerTestGuiModules();
    vexa::drawing::Factory cairo;
    Frame frame(&cairo);
    const auto document = parseLayoutDocument(R"({"gui":{"modules":[]}})");
    auto* root = new ContainerView();
    root->attachHost(&frame);
    root->AttachPresenter(std::make_unique<JsonDocPresenter>(layoutMember(*document, "gui"), nullptr),
                          kStructureMode);
    root->GetPresenter()->RefreshView();
    const auto draw = [&](float zoom)
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 80, 80);
        {
            vexa::drawing::GraphicsContext_Win7 context(&cairo, surface);
            const MP1_MATRIX_3X2 scaled{zoom, 0.0f, 0.0f, zoom, 0.0f, 0.0f};
            context.setTransform(&scaled);
            root->renderTo(&context);
        }
        return surface;
    };
    cairo_surface_t* grid = draw(1.0f);
    EXPECT_EQ(drawing_testing::pixelAt(grid, 30, 5), rgb(172, 172, 172));
    // Lines at 12 k - 1 from k = 2: x = 23 (1 wide, between two pixel columns), x = 59 (the fifth,
    // 2 wide).
    EXPECT_GT(drawing_testing::pixelAt(grid, 23, 5).r, 172);
    EXPECT_EQ(drawing_testing::pixelAt(grid, 58, 5), rgb(176, 176, 176));
    EXPECT_EQ(drawing_testing::pixelAt(grid, 59, 30), rgb(176, 176, 176));
    EXPECT_EQ(drawing_testing::pixelAt(grid, 30, 58), rgb(176, 176, 176));
    EXPECT_EQ(drawing_testing::pixelAt(grid, 5, 5), rgb(172, 172, 172)) << "no line before 23";
    cairo_surface_destroy(grid);
    cairo_surface_t* plain = draw(0.5f);
    EXPECT_EQ(drawing_testing::pixelAt(plain, 29, 5), rgb(172, 172, 172));
    cairo_surface_destroy(plain);
    root->release();
}
