// Patch-cable editing on the panel: the notifier that shows the "PatchCables" list as cable views,
// and dragging, snapping, dropping and removing cables against that list; once on the plug-in's own
// controller core, whose parameter and saved preset carry the list.

#include "drawing/cairo/factory.h"
#include "editor/testing/test_gui_modules.h"
#include "editor/views/patch_cable_view.h"
#include "engine/voices/patch_cable_list.h"
#include "plugin/controller/testing/controller_test_support.h"
#include "registry/module_factory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

using namespace Tessorin2;
using namespace editor_testing;

namespace
{

// "Test Jack": DSP pins 0 "Out" (out), 1 "Side" (in, no patch point), 2 "In" (in); patch points
// for pin 0 at (10, 10) and pin 2 at (60, 10), radius 5, in a 70 x 20 GUI.
const char kJackXml[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="Test Jack" name="Test Jack" category="Test" graphicsApi="VexaGui">
    <Audio>
      <Pin name="Out" datatype="float" rate="audio" direction="out" />
      <Pin name="Side" datatype="float" rate="audio" />
      <Pin name="In" datatype="float" rate="audio" />
    </Audio>
    <GUI />
    <PatchPoints>
      <PatchPoint pinId="0" center="10,10" radius="5" />
      <PatchPoint pinId="2" center="60,10" radius="5" />
    </PatchPoints>
  </Plugin>
</PluginList>)xml";

vexa::IMpUnknown* makeJack()
{
    return static_cast<vexa::IMpUserInterface2B*>(new TestGui("Test Jack"));
}

void registerJack()
{
    static std::once_flag once;
    std::call_once(once, [] { registerPluginAndXml(vexa::MP_SUBTYPE_GUI, kJackXml, &makeJack); });
}

constexpr int32_t kCablesHandle = 49;

std::string jack(int32_t handle, int32_t left, int32_t top)
{
    return R"({"type":"Test Jack","handle":)" + std::to_string(handle) + R"(,"pl":)" + std::to_string(left) +
           R"(,"pt":)" + std::to_string(top) + R"(,"pr":)" + std::to_string(left + 70) + R"(,"pb":)" +
           std::to_string(top + 20) + "}";
}

std::string listText(const std::vector<PatchCable>& cables)
{
    PatchCableList list;
    for (const PatchCable& c : cables)
        list.Append(c.fromModule, c.fromPin, c.toModule, c.toPin);
    std::string text = list.ToXml();
    text.pop_back(); // the terminator
    return text;
}

Bytes bytesOfText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Module 7 at (100, 100), module 9 at (400, 100); a knob at (200, 80) under the cables between
// them; a shown container (handle 30) at (100, 300) holding jack 31 at its corner.
const std::string kPanel = R"({"gui":{"modules":[)" + jack(7, 100, 100) + "," + jack(9, 400, 100) +
                           R"(,{"type":"Test Knob","handle":50,"pl":200,"pt":80,"pr":300,"pb":180},)" +
                           R"({"type":"Container","handle":30,"pl":100,"pt":300,"pr":100,"pb":300,)" +
                           R"("Pins":[{"Id":0,"default":"1"}],"modules":[)" + jack(31, 40, 40) + "]}]}}";

// Pin points on the panel.
constexpr MP1_POINT kOut7{110.0f, 110.0f};
constexpr MP1_POINT kIn7{160.0f, 110.0f};
constexpr MP1_POINT kOut9{410.0f, 110.0f};
constexpr MP1_POINT kIn9{460.0f, 110.0f};
constexpr MP1_POINT kOut31{110.0f, 310.0f}; // the container shows jack 31's corner at its own

class PatchCableEditing : public ::testing::Test
{
protected:
    // The editor is built once the patch-cable parameter exists, holding `initial`.
    void Open(const std::vector<PatchCable>& initial = {}, const std::string& layout = kPanel)
    {
        registerJack();
        editor = std::make_unique<TestEditor>(layout);
        editor->frame.drawingFactory = &factory;
        editor->controller.AddParameter(kCablesHandle, -1, -50, bytesOfText(listText(initial)));
        editor->Presenter().RefreshView();
    }

    // The list as the parameter holds it now.
    std::vector<PatchCable> Stored()
    {
        const Bytes& value = editor->controller.parameters[kCablesHandle].value;
        return PatchCableList(value.data(), value.size()).Cables();
    }
    // The host writes a new list (as a preset change would).
    void HostWrites(const std::string& text)
    {
        editor->controller.SetParameterField({text.data(), static_cast<int32_t>(text.size())}, kCablesHandle,
                                             0, 0);
    }
    std::vector<PatchCableView*> Cables()
    {
        std::vector<PatchCableView*> cables;
        for (const auto& child : editor->Root().Children())
            if (auto* cable = dynamic_cast<PatchCableView*>(child.get()))
                cables.push_back(cable);
        return cables;
    }
    void Press(MP1_POINT p, int32_t flags = kPointerLeftButton) { editor->Root().pointerPressed(flags, p); }
    void Move(MP1_POINT p) { editor->Root().pointerMoved(kPointerLeftButton, p); }
    void Release(MP1_POINT p) { editor->Root().pointerReleased(kPointerLeftButton, p); }
    void Drag(MP1_POINT from, MP1_POINT to, int32_t flags = kPointerLeftButton)
    {
        Press(from, flags);
        Move({(from.x + to.x) / 2, (from.y + to.y) / 2 + 40.0f}); // well away from every pin
        Move(to);
        Release(to);
    }

    vexa::drawing::Factory factory;
    std::unique_ptr<TestEditor> editor;
};

TEST_F(PatchCableEditing, TheListIsShownAsCablesInListOrderAndFollowsTheHostsChanges)
{
    Open({{9, 7, 0, 2}});
    auto cables = Cables();
    ASSERT_EQ(cables.size(), 1u);
    EXPECT_EQ(cables[0]->FromModule(), 9);
    EXPECT_EQ(cables[0]->FromPin(), 0);
    EXPECT_EQ(cables[0]->ToModule(), 7);
    EXPECT_EQ(cables[0]->ToPin(), 2);
    EXPECT_EQ(cables[0]->FromPoint().x, kOut9.x);
    EXPECT_EQ(cables[0]->ToPoint().y, kIn7.y);
    EXPECT_EQ(cables[0]->GetHandle(), -1);
    // The cables lie above every module.
    EXPECT_EQ(editor->Root().Children().back().get(), cables[0]);

    const int32_t repaints = editor->frame.wholeRepaints;
    HostWrites(listText({{9, 7, 0, 2}, {7, 31, 0, 2}, {9, 7, 0, 1}}));
    cables = Cables();
    ASSERT_EQ(cables.size(), 3u);
    EXPECT_EQ(cables[1]->ToModule(), 31);
    EXPECT_EQ(cables[1]->ToPoint().x, kOut31.x + 50.0f); // mapped out of the container
    EXPECT_EQ(cables[2]->ToPin(), 1);
    EXPECT_GT(editor->frame.wholeRepaints, repaints);

    HostWrites("<Cables><Cable");
    EXPECT_TRUE(Cables().empty());
}

TEST_F(PatchCableEditing, ACableToAMissingOrHiddenModuleIsNeitherDrawnNorHit)
{
    Open({{9, 7, 0, 2}, {99, 7, 0, 2}});
    const auto cables = Cables();
    ASSERT_EQ(cables.size(), 2u);
    EXPECT_TRUE(cables[0]->Visible());
    EXPECT_FALSE(cables[1]->IsVisible());
    EXPECT_EQ(cables[1]->Geometry(), nullptr);
    EXPECT_FALSE(cables[1]->TestHit(kIn7));

    // Hiding the container hides the cables to the modules inside it.
    HostWrites(listText({{7, 31, 0, 2}}));
    ASSERT_EQ(Cables().size(), 1u);
    EXPECT_TRUE(Cables()[0]->Visible());
    const bool hide = false;
    editor->View(30)->ReceiveLinkedPinValue(nullptr, 0, 0, 0, 1, &hide);
    EXPECT_FALSE(Cables()[0]->Visible());
}

TEST_F(PatchCableEditing, WithoutTheParameterTheNotifierStaysUnlinked)
{
    registerJack();
    TestEditor editor(kPanel);
    int32_t notifiers = 0; // the notifier view is there all the same
    for (const auto& child : editor.Root().Children())
        if (auto* view = dynamic_cast<ModuleView*>(child.get()))
            notifiers += view->ModuleType() != nullptr &&
                         view->ModuleType()->Id() == u"TS PatchCableChangeNotifier" &&
                         view->GuiInterface() != nullptr;
    EXPECT_EQ(notifiers, 1);
    editor.Root().pointerPressed(kPointerLeftButton, kIn7);
    editor.Root().pointerMoved(kPointerLeftButton, {300.0f, 250.0f});
    editor.Root().pointerMoved(kPointerLeftButton, kOut9);
    editor.Root().pointerReleased(kPointerLeftButton, kOut9);
    EXPECT_TRUE(editor.controller.parameters.empty());
}

TEST_F(PatchCableEditing, ACableDrawnFromAnInputIsStoredOutputFirst)
{
    Open();
    Press(kIn7);
    ASSERT_EQ(Cables().size(), 1u);
    PatchCableView* drawn = Cables()[0];
    EXPECT_TRUE(editor->frame.captured);
    EXPECT_EQ(drawn->DraggedEnd(), kToEnd);

    // Within 24 units of module 9's output the end snaps onto it.
    Move({300.0f, 200.0f});
    EXPECT_EQ(drawn->ToPoint().x, 300.0f);
    Move({kOut9.x + 8.0f, kOut9.y + 6.0f}); // over module 9, 10 units from its output
    EXPECT_EQ(drawn->ToPoint().x, kOut9.x);
    EXPECT_EQ(drawn->ToPoint().y, kOut9.y);
    Release({kOut9.x + 8.0f, kOut9.y + 6.0f});

    EXPECT_EQ(Stored(), (std::vector<PatchCable>{{9, 7, 0, 2}}));
    EXPECT_FALSE(editor->frame.captured);
    const auto cables = Cables();
    ASSERT_EQ(cables.size(), 1u); // the dragged view went; the stored record came back as a new one
    EXPECT_EQ(cables[0]->DraggedEnd(), kNoEndDragged);
}

TEST_F(PatchCableEditing, APinOfTheSameDirectionOrNoPinNearbyStoresNothing)
{
    Open();
    Drag(kIn7, kIn9); // input to input: not offered
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(Cables().empty());
    Drag(kIn7, {kIn7.x + 100.0f, kIn7.y + 200.0f}); // nothing within 24 units
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(Cables().empty());
}

TEST_F(PatchCableEditing, TakingAnEndAndDroppingItFarAwayRemovesTheRecord)
{
    Open({{9, 7, 0, 2}, {7, 9, 0, 2}});
    Press(kIn7, kPointerLeftButton | kPointerAlt); // takes the end of the cable at that pin
    auto cables = Cables();
    ASSERT_EQ(cables.size(), 2u);
    EXPECT_EQ(cables[0]->DraggedEnd(), kToEnd);
    Move({kIn7.x, kIn7.y + 30.0f});
    Move({kIn7.x + 40.0f, kIn7.y + 200.0f});
    Release({kIn7.x + 40.0f, kIn7.y + 200.0f});
    EXPECT_EQ(Stored(), (std::vector<PatchCable>{{7, 9, 0, 2}}));
    EXPECT_EQ(Cables().size(), 1u);
}

TEST_F(PatchCableEditing, DroppingAnEndBackOnItsPinMovesTheRecordToTheFront)
{
    Open({{7, 9, 0, 2}, {9, 7, 0, 2}});
    Press(kIn7, kPointerLeftButton | kPointerAlt);
    Move({kIn7.x, kIn7.y + 60.0f});
    Move({kIn7.x + 3.0f, kIn7.y + 4.0f});
    Release({kIn7.x + 3.0f, kIn7.y + 4.0f});
    EXPECT_EQ(Stored(), (std::vector<PatchCable>{{9, 7, 0, 2}, {7, 9, 0, 2}}));
}

TEST_F(PatchCableEditing, APickUpWhereNoCableEndsDoesNothing)
{
    Open({{9, 7, 0, 2}});
    Press(kOut7, kPointerLeftButton | kPointerAlt);
    EXPECT_FALSE(editor->frame.captured);
    EXPECT_EQ(Cables().size(), 1u);
}

TEST_F(PatchCableEditing, AReleaseFiveUnitsAwayKeepsTheCableOnThePointerAndSixDropsIt)
{
    Open();
    Press(kOut7);
    Move({kOut7.x, kOut7.y + 5.0f});
    Release({kOut7.x, kOut7.y + 5.0f});
    EXPECT_TRUE(editor->frame.captured);
    ASSERT_EQ(Cables().size(), 1u);
    Move({kOut7.x, kOut7.y + 6.0f});
    Release({kOut7.x, kOut7.y + 6.0f});
    EXPECT_FALSE(editor->frame.captured);
    EXPECT_TRUE(Cables().empty());
    EXPECT_TRUE(Stored().empty());
}

TEST_F(PatchCableEditing, RemoveCableTakesTheFirstEqualRecordFromUnderItsOwnMenu)
{
    const PatchCable x{9, 7, 0, 2};
    const PatchCable y{7, 9, 0, 2};
    Open({x, y, x});
    ASSERT_EQ(Cables().size(), 3u);
    // The last cable is in front: its menu is the one that opens, and choosing its entry rebuilds
    // every cable view while that view's press handler is still running.
    editor->frame.nextChoice = 0;
    Press({kIn7.x + 1.0f, kIn7.y + 3.0f}, kPointerRightButton);
    ASSERT_EQ(editor->frame.menus.size(), 1u);
    const auto& items = editor->frame.menus[0]->items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "Remove Cable");
    EXPECT_EQ(Stored(), (std::vector<PatchCable>{y, x}));
    EXPECT_EQ(Cables().size(), 2u);
}

TEST_F(PatchCableEditing, AListChangeDuringADragKeepsTheCableOnThePointer)
{
    Open({{9, 7, 0, 2}});
    Press(kIn7, kPointerLeftButton | kPointerAlt);
    IViewChild* dragged = editor->Root().CapturingChild();
    ASSERT_NE(dragged, nullptr);
    Move({300.0f, 250.0f});
    HostWrites(listText({{9, 7, 0, 2}, {7, 9, 0, 2}})); // a preset arrives meanwhile
    EXPECT_EQ(editor->Root().CapturingChild(), dragged);
    EXPECT_EQ(Cables().size(), 3u);
    Move({kIn9.x - 2.0f, kIn9.y + 3.0f});
    Release({kIn9.x - 2.0f, kIn9.y + 3.0f});
    // The taken end went from module 7's input to module 9's: the cable is stored anew.
    EXPECT_EQ(Stored(), (std::vector<PatchCable>{{7, 9, 0, 2}, {9, 9, 0, 2}}));
    EXPECT_EQ(Cables().size(), 2u);
}

TEST_F(PatchCableEditing, HoveringFadesTheMiddleOfACableAndShowsItsEndsOpaque)
{
    Open({{7, 9, 0, 2}});
    PatchCableView& cable = *Cables()[0];
    const MP1_POINT from = cable.FromPoint();
    const MP1_POINT to = cable.ToPoint();
    ASSERT_EQ(to.x - from.x, 350.0f);
    const float middleX = (from.x + to.x) / 2;
    const float lowest = from.y + 15.0f; // the sag at half way: 0.75 of 20
    // A point on the cable 15 units from its from end.
    MP1_POINT sag[4];
    PatchCableSag(from, to, sag);
    MP1_POINT nearEnd = from;
    for (float t = 0.0f; std::hypot(nearEnd.x - from.x, nearEnd.y - from.y) < 15.0f; t += 0.001f)
        nearEnd = CubicPoint(sag, t);

    const struct
    {
        MP1_POINT point;
        bool hit;
        float opacity;
    } cases[] = {
        {{middleX, lowest + 3.0f}, true, 0.1f},
        {{middleX, lowest + 8.0f}, false, 0.1f},
        {nearEnd, true, 1.0f},
        {{middleX, cable.GetPaintRect().bottom + 10.0f}, false, 0.7f},
    };
    for (const auto& c : cases)
    {
        const size_t repaints = editor->frame.dirty.size();
        const float before = cable.Opacity();
        EXPECT_EQ(cable.TestHit(c.point), c.hit) << c.point.x << ", " << c.point.y;
        EXPECT_FLOAT_EQ(cable.Opacity(), c.opacity) << c.point.x << ", " << c.point.y;
        EXPECT_EQ(editor->frame.dirty.size() > repaints, before != c.opacity);
    }
}

TEST_F(PatchCableEditing, ARightPressInTheMiddleOfALongCableIsNotTaken)
{
    Open({{9, 7, 0, 2}});
    PatchCableView& cable = *Cables()[0];
    const MP1_POINT middle{(kOut9.x + kIn7.x) / 2, kIn7.y + 15.0f}; // the sag's lowest point
    ASSERT_TRUE(cable.TestHit(middle));
    EXPECT_EQ(cable.PointerPressed(kPointerRightButton, middle), -1);
    EXPECT_TRUE(editor->frame.menus.empty());
}

TEST_F(PatchCableEditing, ALeftPressOnACablePassesThroughToTheModuleUnderIt)
{
    Open({{9, 7, 0, 2}});
    const MP1_POINT middle{(kOut9.x + kIn7.x) / 2, kIn7.y + 15.0f}; // over the knob
    editor->Gui(50)->pressAnswer = 1;
    editor->Root().pointerMoved(0, middle);
    EXPECT_EQ(editor->Root().pointerPressed(kPointerLeftButton, middle), 1);
    ASSERT_EQ(editor->Gui(50)->presses.size(), 1u);
    EXPECT_EQ(editor->Gui(50)->presses[0].x, middle.x - 200.0f);
}

TEST_F(PatchCableEditing, PinsInsideAContainerAreFoundThroughItsSubView)
{
    Open();
    Press(kIn9);
    Move({200.0f, 250.0f});
    Move({kOut31.x + 8.0f, kOut31.y - 9.0f});
    ASSERT_EQ(Cables().size(), 1u);
    EXPECT_EQ(Cables()[0]->ToPoint().x, kOut31.x);
    EXPECT_EQ(Cables()[0]->ToPoint().y, kOut31.y);
    Release({kOut31.x + 8.0f, kOut31.y - 9.0f});
    EXPECT_EQ(Stored(), (std::vector<PatchCable>{{31, 9, 0, 2}}));

    // A drag that starts inside the container is drawn in the root view.
    Drag(kOut31, kIn7);
    EXPECT_EQ(Stored(), (std::vector<PatchCable>{{31, 9, 0, 2}, {31, 7, 0, 2}}));
    for (PatchCableView* cable : Cables())
        EXPECT_EQ(cable->FromPoint().y, kOut31.y);
}

TEST_F(PatchCableEditing, AStructureLineDroppedOnAPatchPointStoresAPatchCable)
{
    Open();
    ViewBase& root = editor->Root();
    root.BeginCableDrag(*editor->View(7), 0, kOut7, false, true);
    IViewChild* line = root.CapturingChild();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(dynamic_cast<ConnectorViewBase*>(line)->Kind(), kStructureLineKind);
    Move({300.0f, 300.0f});
    Move(kIn9);
    Release(kIn9);
    EXPECT_EQ(Stored(), (std::vector<PatchCable>{{7, 9, 0, 2}}));
    EXPECT_EQ(root.CapturingChild(), nullptr);
}

// The panel on the controller core itself (its host's side only recorded): the editor finds the
// "PatchCables" parameter (host control 49) through it, every edit is a write of that parameter,
// which rebuilds the cables through the controller's observers, goes to the DSP side, and is in the
// preset the controller saves.
class PatchCablesOnTheController : public ::testing::Test
{
protected:
    static constexpr int32_t kHandle = 5;

    PatchCablesOnTheController()
    {
        registerTestGuiModules(); // the editor's own GUI parts among them
        registerJack();
        controller.InitializeFromResource();
        frame.drawingFactory = &factory;
        document = parseLayoutDocument(kPanel);
        root = new ContainerView();
        root->attachHost(&frame);
        root->AttachPresenter(std::make_unique<JsonDocPresenter>(layoutMember(*document, "gui"), &controller),
                              kPanelMode);
        root->GetPresenter()->RefreshView();
    }
    ~PatchCablesOnTheController() override { root->release(); }

    static ControllerEnvironment environment()
    {
        return controller_testing::documentEnvironment(
            controller_testing::parameterDocument("<Parameter Handle='5' Module='12' ModuleParamId='0' "
                                                  "Name='Cables' ValueType='10' HostControl='49'/>"));
    }
    static std::vector<PatchCable> listOf(FieldBytes value)
    {
        return PatchCableList(value.data, value.size > 0 ? static_cast<size_t>(value.size) : 0).Cables();
    }
    // The list a fresh controller holds once it has loaded the preset this one saves now.
    std::vector<PatchCable> Restored()
    {
        controller_testing::FakeController fresh(environment());
        fresh.InitializeFromResource();
        fresh.LoadPresetState(controller.GetPresetXml(), false);
        return listOf(fresh.GetParameterValue(kHandle));
    }
    // The list in the last value staged for the DSP side.
    std::vector<PatchCable> SentToDsp()
    {
        std::vector<PatchCable> sent;
        for (const auto& message : controller.Staged())
            if (message.handle == kHandle && message.id == que_msg_id::ppc)
            {
                // After the flag (1 byte), the patch (4) and the size (4).
                const size_t header = 1 + 4 + 4;
                sent = message.payload.size() > header
                           ? PatchCableList(message.payload.data() + header, message.payload.size() - header)
                                 .Cables()
                           : std::vector<PatchCable>{};
            }
        return sent;
    }
    size_t CableViews()
    {
        size_t count = 0;
        for (const auto& child : root->Children())
            count += dynamic_cast<PatchCableView*>(child.get()) != nullptr ? 1 : 0;
        return count;
    }
    void Drag(MP1_POINT from, MP1_POINT to)
    {
        root->pointerPressed(kPointerLeftButton, from);
        root->pointerMoved(kPointerLeftButton, {(from.x + to.x) / 2, (from.y + to.y) / 2 + 40.0f});
        root->pointerMoved(kPointerLeftButton, to);
        root->pointerReleased(kPointerLeftButton, to);
    }

    controller_testing::ManualTimers timers;
    controller_testing::FakeController controller{environment()};
    FakeGraphicsHost frame;
    vexa::drawing::Factory factory;
    std::unique_ptr<Json::Value> document;
    ContainerView* root = nullptr;
};

TEST_F(PatchCablesOnTheController, CablesDrawnAndRemovedOnThePanelAreTheParameterAndItsSavedState)
{
    const PatchCable first{9, 7, 0, 2};
    const PatchCable second{7, 9, 0, 2};
    using List = std::vector<PatchCable>;
    ASSERT_EQ(controller.FindParameterHandle(-1, -50), kHandle);
    EXPECT_TRUE(listOf(controller.GetParameterValue(kHandle)).empty());

    Drag(kIn7, kOut9); // drawn from an input: stored output first
    Drag(kOut7, kIn9);
    EXPECT_EQ(listOf(controller.GetParameterValue(kHandle)), (List{first, second}));
    EXPECT_EQ(CableViews(), 2u);
    EXPECT_EQ(SentToDsp(), (List{first, second}));
    EXPECT_EQ(Restored(), (List{first, second}));

    // "Remove Cable" from the menu of the cable in front at module 7's input.
    frame.nextChoice = 0;
    root->pointerPressed(kPointerRightButton, {kIn7.x + 1.0f, kIn7.y + 3.0f});
    ASSERT_EQ(frame.menus.size(), 1u);
    EXPECT_EQ(listOf(controller.GetParameterValue(kHandle)), (List{second}));
    EXPECT_EQ(CableViews(), 1u);
    EXPECT_EQ(SentToDsp(), (List{second}));
    EXPECT_EQ(Restored(), (List{second}));
}

} // namespace
