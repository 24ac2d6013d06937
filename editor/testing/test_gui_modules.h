#pragma once
// Test GUI modules in the process registry, and the fakes an editor needs around it: a controller
// (IGuiHost2) with a few parameters, a drawing frame (IMpGraphicsHost) with recording menus and
// dialogs, and an editor built from a layout text on both. [UI thread]
//
// Types registered by registerTestGuiModules():
//   "Test Knob"   drawing; GUI pins 0 "Value" float in (default "0.25"), 1 "Name" text in,
//                 2 "Mode" enum in (default "2"), 3 "Out" float out, 4 "Flag" bool in; a patch
//                 point for pin 3 at (10, 10), radius 5.
//   "Test Relay"  no drawing; pins 0 float in, 1 float out, 3 bool in, 4 text in (no pin 2).
//   "Test Slider" drawing; pin 0 "Value" float in bound to its parameter 0, pin 1 int in bound to
//                 host control 3 "Program", pin 2 float in bound to host control 7 "Voice/Pitch".
//   "Test Legacy" older GUI part (subtype 1) only; pin 0 float in.

#include "editor/json_presenter.h"
#include "editor/layout/layout_document.h"
#include "editor/views/container_view.h"
#include "editor/views/module_view.h"
#include "plugin/controller/i_gui_host2.h"
#include "sdk/mp_gui_base.h"
#include "sdk/testing/fake_drawing.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace editor_testing
{

using Bytes = std::vector<uint8_t>;

template <typename T> Bytes bytesOf(const T& value)
{
    Bytes bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// What a test GUI object was told, in order.
struct GuiEvent
{
    std::string what; // "receive", "changed", "start", "message", "chosen"
    int32_t pin = 0;
    Bytes bytes;
};

// Every test GUI object; its behaviour is set by the test through these fields.
class TestGui : public vexa_gui::MpGuiGfxBase
{
public:
    explicit TestGui(std::string type) : type(std::move(type)), desired(nextDesired) { ++alive; }
    ~TestGui() override;

    int32_t startGui() override;
    int32_t receivePinValue(int32_t pinId, int32_t voice, int32_t size, const void* data) override;
    int32_t pinValueChanged(int32_t pinId, int32_t voice) override;
    int32_t handleAudioMessage(int32_t id, int32_t size, const void* data) override;
    int32_t fillContextMenu(float x, float y, vexa::IMpContextItemSink* sink) override;
    int32_t contextMenuChosen(int32_t itemId) override;
    int32_t computeDesiredSize(MP1_SIZE available, MP1_SIZE* desired) override;
    int32_t renderTo(VexaDrawing_API::IMpDeviceContext* context) override;
    int32_t pointerPressed(int32_t flags, MP1_POINT point) override;
    int32_t tooltipAt(MP1_POINT point, vexa::IString* out) override;

    // Sends a value out of a pin as the module would.
    int32_t Send(int32_t pinId, const Bytes& bytes)
    {
        return sendPinValue(pinId, static_cast<int32_t>(bytes.size()), bytes.data(), 0);
    }
    // Events with `what`, as (pin, bytes).
    std::vector<GuiEvent> EventsOf(const std::string& what) const;

    const std::string type;
    std::vector<GuiEvent> events;
    // Behaviour.
    MP1_SIZE desired; // a negative width or height: the available one
    int32_t pressAnswer = -1;
    std::vector<std::string> menuItems; // added by fillContextMenu with ids 1, 2, ...
    std::string tooltip;
    MP1_COLOR fill{1.0f, 0.0f, 0.0f, 1.0f};
    std::function<void(TestGui&, int32_t pinId)> onChanged; // runs in pinValueChanged
    std::function<void(TestGui&)> onPressed;                // runs in pointerPressed
    std::vector<MP1_POINT> presses;
    bool sendWhenDestroyed = false; // sends on pin 3 from its destructor
    MP1_POINT lastMenuPoint{};

    static inline int32_t alive = 0;
    static inline MP1_SIZE nextDesired{-1.0f, -1.0f}; // the desired size of GUIs made from now
};

// The older GUI part: IMpUserInterface only.
class TestLegacyGui final : public vexa::IMpUserInterface
{
public:
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return ++refs; }
    int32_t release() override;
    int32_t startGui() override;
    int32_t receivePinValue(int32_t pinId, int32_t voice, int32_t size, const void* data) override;
    int32_t pinValueChanged(int32_t pinId, int32_t voice) override;
    int32_t handleAudioMessage(int32_t id, int32_t size, const void* data) override;
    int32_t reservedUiOp1() override { return -1; }
    int32_t reservedUiOp2() override { return -1; }

    std::vector<GuiEvent> events;
    int32_t refs = 1;
};

// Registers the editor's own GUI parts and the test types (once per process).
void registerTestGuiModules();

// A controller as the editor sees it: parameters by handle, module and host-control maps, the
// observers, messages and the presenter.
class FakeGuiHost final : public IGuiHost2
{
public:
    struct Parameter
    {
        Bytes value;
        std::map<int32_t, Bytes> fields;
    };
    // handle -> parameter; (module, id) -> handle (module -1 for host controls, id = ~control).
    std::map<int32_t, Parameter> parameters;
    std::map<std::pair<int32_t, int32_t>, int32_t> handles;
    std::vector<vexa::IMpParameterObserver*> observers;
    std::vector<std::pair<int32_t, Bytes>> messages; // (module handle, bytes)
    IPresenter* presenter = nullptr;
    int32_t setFieldCalls = 0;
    std::vector<std::pair<int32_t, int32_t>> lookups; // FindParameterHandle's (module, id)

    // Adds a parameter of a module (or, with module -1 and id < 0, of a host control).
    void AddParameter(int32_t handle, int32_t module, int32_t id, Bytes value);

    int32_t RegisterParameterObserver(vexa::IMpParameterObserver* observer) override;
    int32_t UnregisterParameterObserver(vexa::IMpParameterObserver* observer) override;
    FieldBytes GetParameterValue(int32_t handle) override;
    void SetParameterField(FieldBytes value, int32_t handle, int32_t field, int32_t voice) override;
    void RequestParameterField(vexa::IMpParameterObserver* observer, int32_t handle, int32_t field,
                               int32_t voice) override;
    int32_t SendModuleMessage(int32_t moduleHandle, int32_t messageId, int32_t size,
                              const void* bytes) override;
    int32_t FindParameterHandle(int32_t moduleHandle, int32_t moduleParameterId) override;
    int32_t GetParameterModuleAndId(int32_t, int32_t*, int32_t*) override { return -1; }
    int32_t ResolveFilename(const char16_t* name, int32_t capacity, char16_t* out) override;
    int32_t FindChildController(int32_t, vexa::IMpModuleController**) override { return 0; }
    void ServiceDspQueue() override {}
    void DiscardText(std::u16string) override {}
    void SetPresenter(IPresenter* p) override { presenter = p; }

    std::u16string folder = u"/tmp/ts-editor-test/";
};

// A platform menu that records its items and answers a preset choice (-1: cancelled).
class FakeMenu final : public vexa_gui::IMpPlatformMenu
{
public:
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return ++refs; }
    int32_t release() override { return --refs; } // owned by the frame, counted for checks
    int32_t appendItem(const char* text, int32_t id, int32_t flags) override;
    int32_t setHorizontalAlign(int32_t) override { return 0; }
    int32_t popUp(vexa_gui::ICompletionCallback* callback) override;
    int32_t chosenId() override { return choose; }

    struct Item
    {
        std::string text;
        int32_t id;
        int32_t flags;
    };
    std::vector<Item> items;
    int32_t choose = -1;
    int32_t refs = 1;
    MP1_RECT rect{};
};

class FakeOkCancel final : public vexa_gui::IMpOkCancelDialog
{
public:
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return ++refs; }
    int32_t release() override { return --refs; }
    int32_t setCaption(const char* text) override;
    int32_t setMessage(const char* text) override;
    int32_t popUp(vexa_gui::ICompletionCallback* callback) override;

    std::string caption;
    std::string message;
    int32_t answer = -3;
    int32_t shown = 0;
    int32_t refs = 1;
};

// The drawing frame as the root view sees it.
class FakeGraphicsHost final : public vexa_gui::IMpGraphicsHost
{
public:
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t newFileDialog(int32_t, void** out) override;
    int32_t obtainDrawingFactory(void** out) override;
    int32_t markDirty(const MP1_RECT* rect) override;
    int32_t reservedHostOp() override { return 0; }
    int32_t setCapture() override;
    int32_t getCapture(int32_t* out) override;
    int32_t releaseCapture() override;
    int32_t newPopupMenu(const MP1_RECT* rect, void** out) override;
    int32_t newTextEntry(const MP1_RECT* rect, void** out) override;
    int32_t newOkCancelBox(int32_t kind, void** out) override;

    std::vector<MP1_RECT> dirty;
    int32_t wholeRepaints = 0;
    bool captured = false;
    int32_t captures = 0;
    std::vector<std::unique_ptr<FakeMenu>> menus;
    std::vector<MP1_RECT> textEntries;
    std::unique_ptr<FakeOkCancel> okCancel;
    bool givesMenus = true;
    int32_t nextChoice = -1; // the choice of the next menu
    fake_drawing::Factory factory;
    // When set, handed out in place of the fake factory (cables that hit-test need real paths).
    VexaDrawing_API::IMpFactory* drawingFactory = nullptr;
};

// An editor on the fakes, built from a layout text as the drawing frame builds it.
class TestEditor
{
public:
    // `viewMode`: 128 the panel, 256 a structure view.
    explicit TestEditor(std::string_view layout, bool withController = true,
                        int32_t viewMode = Tessorin2::kPanelMode);
    ~TestEditor();

    Tessorin2::ModuleView* View(int32_t handle);
    TestGui* Gui(int32_t handle);
    Tessorin2::JsonDocPresenter& Presenter();
    Tessorin2::ContainerView& Root() { return *root; }

    FakeGuiHost controller;
    FakeGraphicsHost frame;
    std::unique_ptr<Json::Value> document;
    Tessorin2::ContainerView* root = nullptr;
};

// A float read from received bytes (0 when the size is wrong).
float floatOf(const Bytes& bytes);
int32_t intOf(const Bytes& bytes);

} // namespace editor_testing
