/*
 * Tests GuiPatchAutomator3 against FakeGuiHost and a hand-written host. The automator numbers each
 * registered (module, parameter, field) triple as a pin, sends a registered parameter's changes
 * out through that pin, and writes pin values back into the parameter. Later tests build editors
 * from small layout documents. They check that parameter values reach each module GUI before it
 * starts, that one GUI's write echoes to every GUI on the same parameter, and that a controller
 * detached before the editor's release is never called afterwards.
 */
#include "editor/testing/test_gui_modules.h"
#include "editor/views/gui_patch_automator.h"

#include <gtest/gtest.h>

using namespace Tessorin2;
using namespace editor_testing;

namespace
{

// The automator comes from Create as an IMpUnknown, so the smart pointer drops its reference with
// release instead of deleting it.
struct AutomatorDeleter
{
    void operator()(GuiPatchAutomator3* automator) const { automator->release(); }
};
using AutomatorPtr = std::unique_ptr<GuiPatchAutomator3, AutomatorDeleter>;

// If the dynamic_cast fails, the pointer is null and the deleter never runs.
AutomatorPtr makeAutomator()
{
    vexa::IMpUnknown* made = GuiPatchAutomator3::Create();
    return AutomatorPtr(dynamic_cast<GuiPatchAutomator3*>(made));
}

// Pins are numbered in order of first registration: (5,3,0) gets 0, the same triple again gets 0
// again, a new field (5,3,1) gets 1, (5,4,0) matches no parameter of the controller and gets -1,
// and the host-control pair (-1,-50,0) gets 2, so three pins exist.
TEST(GuiPatchAutomator, PairsGetOnePinEachAndUnknownParametersNone)
{
    FakeGuiHost controller;
    controller.AddParameter(40, 5, 3, bytesOf(0.0f));
    controller.AddParameter(41, -1, -50, {}); // host control 49 "PatchCables"
    AutomatorPtr automator = makeAutomator();
    automator->SetGuiHost(&controller);
    // SetGuiHost registers the automator as the controller's one parameter observer.
    EXPECT_EQ(controller.observers.size(), 1u);

    EXPECT_EQ(automator->RegisterParameterPin(5, 3, 0), 0);
    EXPECT_EQ(automator->RegisterParameterPin(5, 3, 0), 0);
    EXPECT_EQ(automator->RegisterParameterPin(5, 3, 1), 1);
    EXPECT_EQ(automator->RegisterParameterPin(5, 4, 0), -1);
    EXPECT_EQ(automator->RegisterParameterPin(-1, -50, 0), 2);
    EXPECT_EQ(automator->PinCount(), 3u);

    // reset runs the deleter, and the automator's release must take it off the controller's
    // observer list.
    automator.reset();
    EXPECT_TRUE(controller.observers.empty()); // unregistered when it goes
}

TEST(GuiPatchAutomator, OnlyRegisteredPairsLeaveThroughAPin)
{
    FakeGuiHost controller;
    controller.AddParameter(40, 5, 3, bytesOf(0.0f));
    AutomatorPtr automator = makeAutomator();
    // A host on the stack that records every sendPinValue as a pin and its bytes. queryInterface
    // answers only its own interface id, and -2 for any other; the reference counts are fixed at 1
    // because nothing owns it.
    struct Host final : vexa::IMpUserInterfaceHost2
    {
        std::vector<std::pair<int32_t, Bytes>> sent;
        int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
        {
            *out = iid == vexa::IID_IMpUserInterfaceHost2 ? this : nullptr;
            return *out ? 0 : -2;
        }
        int32_t addRef() override { return 1; }
        int32_t release() override { return 1; }
        int32_t sendPinValue(int32_t pinId, int32_t size, const void* data, int32_t) override
        {
            const auto* p = static_cast<const uint8_t*>(data);
            sent.emplace_back(pinId, Bytes(p, p + size));
            return 0;
        }
        int32_t reservedHostOp1() override { return -1; }
        int32_t queryHandle(int32_t*) override { return 0; }
        int32_t postMessageToAudio(int32_t, int32_t, const void*) override { return 0; }
        int32_t reservedHostOp2() override { return 0; }
        int32_t locateResource(const char*, const char*, vexa::IString*) override { return -1; }
        int32_t openResourceFile(const char*, vexa::IProtectedFile2**) override { return -1; }
        int32_t resolveResource(const char*, const char*, vexa::IString*) override { return -1; }
        int32_t reservedHostOp3() override { return 0; }
    } host;
    // Outgoing pin values go to this host's sendPinValue.
    automator->attachHost(&host);
    automator->SetGuiHost(&controller);
    ASSERT_EQ(automator->RegisterParameterPin(5, 3, 0), 0);

    const float half = 0.5f;
    automator->parameterChanged(40, 15, 0, &half, 4); // field 15 is not registered
    // Handle 99 is unknown to the controller, so nothing is sent either.
    automator->parameterChanged(99, 0, 0, &half, 4);
    EXPECT_TRUE(host.sent.empty());
    // Handle 40, field 0, is the pair registered as pin 0, so exactly one value leaves, on pin 0.
    automator->parameterChanged(40, 0, 0, &half, 4);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].first, 0);

    // A write through the pin goes into the parameter; the automator has no pins of its own.
    const float quarter = 0.25f;
    EXPECT_EQ(automator->receivePinValue(0, 0, 4, &quarter), -1);
    // The pin's bytes become parameter 40's value.
    EXPECT_EQ(controller.parameters[40].value, bytesOf(0.25f));
    EXPECT_EQ(automator->receivePinValue(7, 0, 4, &quarter), -1); // no such pin: nothing written
    // Only the write through pin 0 reached the controller; pin 7 was never registered.
    EXPECT_EQ(controller.setFieldCalls, 1);

    // queryInterface hands back the automator itself as a parameter observer, with a reference
    // that the test then drops.
    void* observer = nullptr;
    ASSERT_EQ(automator->queryInterface(vexa::IID_IMpParameterObserver, &observer), 0);
    EXPECT_EQ(observer, static_cast<vexa::IMpParameterObserver*>(automator.get()));
    static_cast<vexa::IMpParameterObserver*>(observer)->release();
}

// Two Test Slider modules, handles 1 and 2, inside a gui node with handle 0.
constexpr const char* kTwoSliders = R"({"gui":{"handle":0,"modules":[
  {"type":"Test Slider","handle":1,"pl":0,"pt":0,"pr":9,"pb":9},
  {"type":"Test Slider","handle":2,"pl":20,"pt":0,"pr":29,"pb":9}]}})";

// Both sliders' pins are fed from the controller's parameters during the build, before any GUI
// receives "start".
TEST(GuiPatchAutomator, ParameterValuesReachTheirPinsBeforeTheGuisStart)
{
    registerTestGuiModules();
    // A fresh editor whose controller knows both sliders' parameters before the build.
    struct Built
    {
        FakeGuiHost controller;
        FakeGraphicsHost frame;
        std::unique_ptr<Json::Value> document = parseLayoutDocument(kTwoSliders);
        ContainerView* root = new ContainerView();
        // The destructor body runs before the members are destroyed, so the views and presenter go
        // while the controller, frame and document still exist; the presenter keeps a reference
        // into the document.
        ~Built() { root->release(); }
    } built;
    built.controller.AddParameter(10, 1, 0, bytesOf(0.3f));
    built.controller.AddParameter(10, 2, 0, bytesOf(0.3f)); // both sliders on one parameter
    // Handle 20 is a host-control parameter in complement form, like -50 for control 49: ~3 is -4,
    // with any module. The test expects its int value 4 on pin 1 of each slider.
    built.controller.AddParameter(20, -1, ~3, bytesOf<int32_t>(4));
    built.root->attachHost(&built.frame);
    built.root->AttachPresenter(
        std::make_unique<JsonDocPresenter>(layoutMember(*built.document, "gui"), &built.controller),
        kPanelMode);
    // RefreshView builds the views from the gui node into the handle map. The test then expects
    // each slider's GUI to have been started.
    built.root->GetPresenter()->RefreshView();
    auto gui = [&](int32_t handle)
    { return dynamic_cast<TestGui*>(built.root->GetPresenter()->FindViewByHandle(handle)->GuiInterface()); };

    // For each slider, both receives are searched only among the events before the first "start".
    for (int32_t handle : {1, 2})
    {
        const TestGui& slider = *gui(handle);
        const auto start = std::find_if(slider.events.begin(), slider.events.end(),
                                        [](const GuiEvent& e) { return e.what == "start"; });
        const auto value = std::find_if(
            slider.events.begin(), start,
            [](const GuiEvent& e) { return e.what == "receive" && e.pin == 0 && floatOf(e.bytes) == 0.3f; });
        EXPECT_NE(value, start) << handle;
        const auto program = std::find_if(
            slider.events.begin(), start,
            [](const GuiEvent& e) { return e.what == "receive" && e.pin == 1 && intOf(e.bytes) == 4; });
        EXPECT_NE(program, start) << handle;
    }

    // A slider sends 0.5: the parameter takes it and the echo reaches both sliders' pins.
    gui(2)->events.clear();
    // Slider 1 writes 0.5 on pin 0. Parameter 10 takes it, and slider 2's pin 0 receives 0.5 back.
    gui(1)->Send(0, bytesOf(0.5f));
    EXPECT_EQ(built.controller.parameters[10].value, bytesOf(0.5f));
    const auto received = gui(2)->EventsOf("receive");
    ASSERT_FALSE(received.empty());
    EXPECT_FLOAT_EQ(floatOf(received.back().bytes), 0.5f);
    EXPECT_EQ(received.back().pin, 0);
}

// A classic panel control has no GUI section: the GUI pin of its own pin list ("Text Entry"'s
// "patchValue" output, pin 9) joins its parameter, and a GUI linked to that pin shows the parameter's
// text and writes it, as the panel's shape editor does with "Custom Shape".
TEST(GuiPatchAutomator, AClassicControlsGuiPinJoinsItsParameterToTheGuisLinkedToIt)
{
    // Module 5, the Text Entry, sits inside container 2. The connection joins its pin 9 to the
    // knob's pin 1, and parameter 30 belongs to module 5.
    registerTestGuiModules();
    const Bytes ab{'a', 0, 'b', 0};
    const Bytes xyz{'x', 0, 'y', 0, 'z', 0};
    struct Built
    {
        FakeGuiHost controller;
        FakeGraphicsHost frame;
        std::unique_ptr<Json::Value> document = parseLayoutDocument(
            R"({"gui":{"modules":[{"type":"Test Knob","handle":1,"pl":0,"pt":0,"pr":9,"pb":9},
                 {"type":"Container","handle":2,"modules":[{"type":"Text Entry","handle":5}]}],
               "connections":[{"fMod":5,"fPin":9,"tMod":1,"tPin":1}]}})");
        ContainerView* root = new ContainerView();
        ~Built() { root->release(); }
    } built;
    built.controller.AddParameter(30, 5, 0, ab);
    built.root->attachHost(&built.frame);
    built.root->AttachPresenter(
        std::make_unique<JsonDocPresenter>(layoutMember(*built.document, "gui"), &built.controller),
        kPanelMode);
    built.root->GetPresenter()->RefreshView();
    auto* knob = dynamic_cast<TestGui*>(built.root->GetPresenter()->FindViewByHandle(1)->GuiInterface());
    ASSERT_NE(knob, nullptr);

    const auto start = std::find_if(knob->events.begin(), knob->events.end(),
                                    [](const GuiEvent& e) { return e.what == "start"; });
    // The knob must receive the parameter's bytes on pin 1 before it starts.
    const auto shown =
        std::find_if(knob->events.begin(), start,
                     [&](const GuiEvent& e) { return e.what == "receive" && e.pin == 1 && e.bytes == ab; });
    EXPECT_NE(shown, start);

    // A write from the knob on pin 1 replaces parameter 30's value.
    knob->Send(1, xyz);
    EXPECT_EQ(built.controller.parameters[30].value, xyz);
}

// The controller lives in a unique_ptr so that it can be destroyed while the editor still exists.
TEST(GuiPatchAutomator, AControllerThatGoesIsForgotten)
{
    auto controller = std::make_unique<FakeGuiHost>();
    FakeGraphicsHost frame;
    const auto document = parseLayoutDocument(kTwoSliders);
    registerTestGuiModules();
    controller->AddParameter(10, 1, 0, bytesOf(0.3f));
    auto* root = new ContainerView();
    root->attachHost(&frame);
    root->AttachPresenter(
        std::make_unique<JsonDocPresenter>(layoutMember(*document, "gui"), controller.get()), kPanelMode);
    root->GetPresenter()->RefreshView();
    ASSERT_EQ(controller->observers.size(), 1u);
    // controller->presenter was set when the presenter registered. DetachGuiHost clears the
    // presenter's controller and makes every view forget it, so the later release of root must
    // make no call into the destroyed controller.
    controller->presenter->DetachGuiHost();
    controller.reset();
    root->release(); // AddressSanitizer: no call into the controller that went
}

} // namespace
