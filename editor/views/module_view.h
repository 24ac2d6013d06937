#pragma once
// ModuleView: the editor's child view of one module of the layout document. It owns the module's
// GUI object, places, draws and feeds it, serves every host call the object makes through three
// host interfaces, and carries GUI pin values along the links the view tree wires.
// ModuleViewPanel (module_view_panel.h) is its panel form. [UI thread]
//
// The GUI object holds plain pointers to the host parts; they are not counted, so the view releases
// the object before it goes.

#include "editor/views/handle_map.h"
#include "editor/views/view_child.h"
#include "registry/module_info.h"
#include "sdk/mp_gui_api.h"

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tessorin2
{

class GuiPatchAutomator3;
class SubView;

// Pin-value deliveries nest at most this deep in one view: it ends loops of links.
inline constexpr int32_t kMaxDeliveryDepth = 10;
// Deliveries one change makes along links at the most, however the links loop and fan out.
inline constexpr int32_t kMaxDeliveriesPerChange = 10000;

class ModuleView : public ViewChild,
                   public vexa::IMpUserInterfaceHost2,
                   public vexa::IMpUserInterfaceHost,
                   public vexa_gui::IMpGraphicsHost
{
public:
    // From a layout entry: the rectangle of the parent's view mode, "selected", "type".
    ModuleView(const Json::Value& entry, ViewBase& parent);
    // A module view the editor adds itself: empty rectangle.
    ModuleView(const std::u16string& moduleId, ViewBase& parent, int32_t handle);
    ~ModuleView() override; // leaves the handle map, releases the GUI object's interfaces
    ModuleView(const ModuleView&) = delete;
    ModuleView& operator=(const ModuleView&) = delete;

    // IViewChild
    int32_t ComputeDesiredSize(MP1_SIZE, MP1_SIZE*) override { return 0; }
    bool TestHit(MP1_POINT point) override;
    int32_t PointerPressed(int32_t flags, MP1_POINT point) override;
    int32_t PointerMoved(int32_t flags, MP1_POINT point) override;
    int32_t PointerReleased(int32_t flags, MP1_POINT point) override;
    // With a GUI interface: the sink's callback passes chosen ids to contextMenuChosen, then
    // fillContextMenu at the point in GUI coordinates; -1 without one.
    int32_t AddContextItems(MP1_POINT point, vexa::IMpContextItemSink* sink) override;
    int32_t OnContextItemChosen(int32_t itemId) override;
    std::string GetToolTipText(MP1_POINT point) override;
    void DeliverToModuleGui(const ModuleMessage& message) override;
    void MoveResize(const MP1_RECT& rect) override;
    void LeaveHandleMap() override;
    // Patch points: where patch cables attach (module_view_cables.cpp).
    void FindPinAt(ConnectorViewBase& cable, MP1_POINT point, float& bestDistance, ModuleView*& bestView,
                   int32_t& bestPin) override;
    MP1_POINT GetPinPoint(int32_t kind, int32_t pinId) override;

    // Enters the view under its handle unless the handle is taken (the first view stays).
    void EnterHandleMap(HandleMap& handles);
    virtual const std::vector<PatchPointDescription>& GetPatchPoints() const;
    virtual bool IsMuted() const { return false; }
    // The selection frame shown in front of this view in edit mode.
    virtual std::unique_ptr<IViewChild> CreateAdorner(ViewBase& parent);
    bool IgnoresMouse() const { return ignoreMouse_; }
    // The GUI object's rectangle in the view's own coordinates.
    const MP1_RECT& GuiRect() const { return guiRect_; }

    // Makes the GUI object (subtype 2, else the older subtype 1) and attaches the view as host.
    void CreateGuiObject();
    // Makes a sub view the GUI object and builds its children from `entry`.
    void CreateContainerSubView(const Json::Value& entry, HandleMap& handles);

    // Delivery over a pin link (`source` null: a value from no source, such as a document default).
    void ReceiveLinkedPinValue(ModuleView* source, int32_t sourcePin, int32_t targetPin, int32_t voice,
                               int32_t size, const void* data);
    bool HasUnmutedLink(int32_t pinId) const;

    // Wiring, by the view tree.
    void AddPinLink(int32_t pinId, ModuleView* linked, int32_t linkedPin);
    // The earliest link of `pinId`, or (null, 0).
    std::pair<ModuleView*, int32_t> FirstLink(int32_t pinId) const;
    void AddGuiInputPin(int32_t pinId) { guiInputPins_.push_back(pinId); }
    void SetPinCount(int32_t count) { pinCount_ = count; }
    bool HasEarlyPin(int32_t pinId) const;
    const std::vector<int32_t>& EarlyPins() const { return earlyPins_; }

    // The module's type (its DSP pins, patch points); null when unknown.
    const Module_Info* ModuleType() const { return moduleType_; }
    // The module's GUI description: its type's, "ContainerX" for a container.
    const Module_Info* GuiDescription() const;
    bool IsContainer() const { return isContainer_; }
    // Starts the GUI object (once); the early-pin list is dropped.
    void StartGui();
    bool IsStarted() const { return started_; }
    // The automator this view hosts, or null.
    GuiPatchAutomator3* Automator() const;
    // The controller is going: a hosted automator forgets it.
    void ForgetGuiHost();
    vexa_gui_api::IMpGraphics* Graphics() const { return graphics_; }
    vexa::IMpUserInterface2* GuiInterface() const { return gui_; }

    // IMpUnknown of the three host parts (not counted).
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    // IMpUserInterfaceHost2 (sendPinValue, postMessageToAudio and queryHandle serve the older
    // host too).
    int32_t sendPinValue(int32_t pinId, int32_t size, const void* data, int32_t voice) override;
    int32_t reservedHostOp1() override { return -1; }
    int32_t queryHandle(int32_t* out) override;
    int32_t postMessageToAudio(int32_t id, int32_t size, const void* data) override;
    int32_t reservedHostOp2() override { return 0; }
    int32_t locateResource(const char* name, const char* kind, vexa::IString* out) override;
    int32_t openResourceFile(const char* path, vexa::IProtectedFile2** out) override;
    int32_t resolveResource(const char* name, const char* kind, vexa::IString* out) override;
    int32_t reservedHostOp3() override { return 0; }

    // IMpUserInterfaceHost (older)
    int32_t reservedLegacyOp1() override { return -1; }
    // "Tessorin UWP" with its terminator, cut to `maxChars` (still terminated): 0 when it fits,
    // -1 when cut or when there is no room at all.
    int32_t queryHostName(int32_t maxChars, char16_t* dest) override;
    int32_t queryHostVersion(int32_t* out) override;
    int32_t reservedLegacyOp2() override { return -1; }
    int32_t expandFilePath(const char16_t* name, int32_t maxChars, char16_t* out) override;
    int32_t reservedLegacyOp3() override { return -1; }
    // "PinCount": 0 with the count, -1 (out untouched) while it is negative.
    int32_t queryViewValue(int32_t* out) override;
    int32_t openDataFile(const char16_t* name, vexa::IProtectedFile** out) override;

    // IMpGraphicsHost: rectangles in GUI coordinates are moved into the parent's.
    int32_t newFileDialog(int32_t dialogKind, void** out) override;
    int32_t obtainDrawingFactory(void** out) override;
    int32_t markDirty(const MP1_RECT* rect) override;
    int32_t reservedHostOp() override;
    int32_t setCapture() override;
    int32_t getCapture(int32_t* out) override;
    int32_t releaseCapture() override;
    int32_t newPopupMenu(const MP1_RECT* rect, void** out) override;
    int32_t newTextEntry(const MP1_RECT* rect, void** out) override;
    int32_t newOkCancelBox(int32_t dialogKind, void** out) override;

protected:
    // The offset from GUI coordinates to the parent's: layout corner plus GUI rectangle corner.
    MP1_POINT GuiOrigin() const;
    MP1_POINT ToGui(MP1_POINT point) const;
    MP1_RECT GuiToParent(const MP1_RECT& rect) const;
    vexa_gui::IMpGraphicsHost* ParentHost() const;
    void OpenContextMenu(MP1_POINT point, bool onGui);

    Module_Info* moduleType_ = nullptr;
    MP1_RECT guiRect_{};
    bool ignoreMouse_ = false;

private:
    void releaseGuiObject();
    // The GUI object takes a value (receivePinValue, then pinValueChanged where it has one).
    void deliverToGui(int32_t pinId, int32_t voice, int32_t size, const void* data);

    bool isContainer_ = false;
    bool leaving_ = false; // left the tree: no more deliveries
    bool started_ = false;
    bool holdsCapture_ = false;
    int32_t deliveryDepth_ = 0;
    int32_t pinCount_ = -1;
    std::vector<int32_t> guiInputPins_;
    std::vector<int32_t> earlyPins_;
    std::multimap<int32_t, std::pair<ModuleView*, int32_t>> pinLinks_;
    HandleMap* enteredIn_ = nullptr;
    SubView* subView_ = nullptr; // the GUI object, when this view shows a container

    vexa::IMpUserInterface* legacyGui_ = nullptr;
    vexa::IMpUserInterface2* gui_ = nullptr;
    vexa::IMpUserInterface2B* gui2B_ = nullptr;
    vexa_gui_api::IMpGraphics* graphics_ = nullptr;
    vexa_gui_api::IMpGraphics2* graphics2_ = nullptr;
};

} // namespace Tessorin2
