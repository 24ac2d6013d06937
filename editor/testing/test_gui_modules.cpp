/*
 * Registers the test module types and implements the fakes an editor runs on. TestEditor ties them
 * together: it registers the types once, parses the layout, attaches the root view to the fake
 * frame and gives it a presenter over the layout's "gui" member, optionally talking to the fake
 * controller. The test GUIs record every call in order as events and answer with whatever the test
 * stored in their fields. The fake controller stores parameters by handle and tells its observers
 * of changes. The fake frame records repaints, captures, menus and text entries.
 */
#include "editor/testing/test_gui_modules.h"

#include "editor/editor_modules.h"
#include "registry/module_factory.h"

#include <algorithm>
#include <mutex>

namespace editor_testing
{

namespace
{

// A non-positive size or a null pointer gives empty bytes, so events and messages never copy from
// a missing buffer.
Bytes copyBytes(int32_t size, const void* data)
{
    if (size <= 0 || data == nullptr)
        return {};
    const auto* p = static_cast<const uint8_t*>(data);
    return Bytes(p, p + size);
}

// The pins are numbered in declaration order, 0 to 4, which is why the patch point's pinId 3 is
// the "Out" pin.
const char kKnobXml[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="Test Knob" name="Test Knob" category="Test" graphicsApi="VexaGui">
    <GUI>
      <Pin name="Value" datatype="float" default="0.25" />
      <Pin name="Name" datatype="string" />
      <Pin name="Mode" datatype="enum" default="2" />
      <Pin name="Out" datatype="float" direction="out" />
      <Pin name="Flag" datatype="bool" />
    </GUI>
    <PatchPoints>
      <PatchPoint pinId="3" center="10,10" radius="5" />
    </PatchPoints>
  </Plugin>
</PluginList>)xml";

// The "Gate" pin's explicit id 3 skips 2, so "Label" becomes 4. With graphicsApi "none" the relay
// is made by makeRelay below, not as a drawing GUI.
const char kRelayXml[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="Test Relay" name="Test Relay" category="Test" graphicsApi="none">
    <GUI>
      <Pin name="In" datatype="float" />
      <Pin name="Out" datatype="float" direction="out" />
      <Pin id="3" name="Gate" datatype="bool" />
      <Pin name="Label" datatype="string" />
    </GUI>
  </Plugin>
</PluginList>)xml";

// The Program and Pitch pins take their values from host controls rather than from module
// parameters; only "Value" is tied to parameter 0.
const char kSliderXml[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="Test Slider" name="Test Slider" category="Test" graphicsApi="VexaGui">
    <Parameters>
      <Parameter id="0" name="Value" datatype="float" />
    </Parameters>
    <GUI>
      <Pin name="Value" datatype="float" parameterId="0" private="true" />
      <Pin name="Program" datatype="int" hostConnect="Program" />
      <Pin name="Pitch" datatype="float" hostConnect="Voice/Pitch" />
    </GUI>
  </Plugin>
</PluginList>)xml";

// No graphicsApi: registered below under the legacy GUI subtype, with makeLegacy as its factory.
const char kLegacyXml[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="Test Legacy" name="Test Legacy" category="Test">
    <GUI>
      <Pin name="In" datatype="float" />
    </GUI>
  </Plugin>
</PluginList>)xml";

// The type name is a template argument, so each registered type gets its own factory function.
// Casting to IMpUserInterface2B first picks one path to the IMpUnknown base.
template <const char* Type> vexa::IMpUnknown* makeTestGui()
{
    return static_cast<vexa::IMpUserInterface2B*>(new TestGui(Type));
}

constexpr char kKnob[] = "Test Knob";
constexpr char kSlider[] = "Test Slider";

// The relay draws nothing: it answers no graphics face.
class TestRelayGui final : public TestGui
{
public:
    TestRelayGui() : TestGui("Test Relay") {}
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        // Calls MpGuiBase2's version directly, past MpGuiGfxBase's override, so the interfaces
        // that only the graphics base adds are never handed out.
        return MpGuiBase2::queryInterface(iid, out);
    }
};

vexa::IMpUnknown* makeRelay()
{
    return static_cast<vexa::IMpUserInterface2B*>(new TestRelayGui());
}

vexa::IMpUnknown* makeLegacy()
{
    return new TestLegacyGui();
}

} // namespace

// ---- TestGui ----

TestGui::~TestGui()
{
    // The count of living test GUIs lets tests check that the editor destroyed every one it made.
    --alive;
    // Sending 1.0 on pin 3 during destruction lets tests check how the editor handles a value that
    // arrives while a module is being torn down.
    if (sendWhenDestroyed)
        Send(3, bytesOf(1.0f));
}

int32_t TestGui::startGui()
{
    events.push_back({"start", 0, {}});
    return 0;
}

int32_t TestGui::receivePinValue(int32_t pinId, int32_t, int32_t size, const void* data)
{
    events.push_back({"receive", pinId, copyBytes(size, data)});
    // Every call is recorded, but only pins 0 to 7 are accepted; any other pin returns -1.
    return pinId >= 0 && pinId < 8 ? 0 : -1;
}

int32_t TestGui::pinValueChanged(int32_t pinId, int32_t)
{
    events.push_back({"changed", pinId, {}});
    // The hook runs after the event is recorded, so a test that inspects events from inside it
    // already sees this change.
    if (onChanged)
        onChanged(*this, pinId);
    return 0;
}

int32_t TestGui::handleAudioMessage(int32_t id, int32_t size, const void* data)
{
    events.push_back({"message", id, copyBytes(size, data)});
    return 0;
}

int32_t TestGui::fillContextMenu(float x, float y, vexa::IMpContextItemSink* sink)
{
    lastMenuPoint = {x, y};
    // Item ids start at 1, in the order of menuItems, which is what contextMenuChosen later
    // receives.
    int32_t id = 1;
    for (const std::string& item : menuItems)
        sink->addMenuItem(item.c_str(), id++, 0);
    return 0;
}

int32_t TestGui::contextMenuChosen(int32_t itemId)
{
    events.push_back({"chosen", itemId, {}});
    return 0;
}

// A negative desired width or height takes the available one. For example, desired (-1, 40) with
// 200 by 100 available gives 200 by 40.
int32_t TestGui::computeDesiredSize(MP1_SIZE available, MP1_SIZE* out)
{
    *out = {desired.width < 0.0f ? available.width : desired.width,
            desired.height < 0.0f ? available.height : desired.height};
    return 0;
}

int32_t TestGui::renderTo(VexaDrawing_API::IMpDeviceContext* context)
{
    VexaDrawing_API::IMpSolidColorBrush* brush = nullptr;
    if (context->createSolidColorBrush(&fill, &brush) != 0 || brush == nullptr)
        return -1;
    const MP1_RECT& r = getRect();
    // Fills from the local origin with the size of its rectangle, since drawing is relative to the
    // module's own corner. The brush is released once the fill is done.
    const MP1_RECT area{0.0f, 0.0f, r.right - r.left, r.bottom - r.top};
    context->fillRectangle(&area, brush);
    brush->release();
    return 0;
}

int32_t TestGui::pointerPressed(int32_t, MP1_POINT point)
{
    presses.push_back(point);
    if (onPressed)
        onPressed(*this);
    // pressAnswer defaults to -1, meaning the press is not taken, so a press goes on to whatever
    // lies below unless the test sets it.
    return pressAnswer;
}

int32_t TestGui::tooltipAt(MP1_POINT, vexa::IString* out)
{
    // With no tooltip it returns -1 and writes nothing, so the caller can look elsewhere.
    if (tooltip.empty())
        return -1;
    out->assignBytes(tooltip.data(), static_cast<int32_t>(tooltip.size()));
    return 0;
}

std::vector<GuiEvent> TestGui::EventsOf(const std::string& what) const
{
    std::vector<GuiEvent> found;
    std::copy_if(events.begin(), events.end(), std::back_inserter(found),
                 [&](const GuiEvent& e) { return e.what == what; });
    return found;
}

// ---- TestLegacyGui ----

int32_t TestLegacyGui::queryInterface(const vexa::MpGuid& iid, void** out)
{
    // Hands out only IMpUserInterface, as a legacy GUI part would, and adds a reference for the
    // caller. Any other interface gives -2 and a null pointer.
    if (iid == vexa::IID_IMpUserInterface || iid == vexa::IID_IMpUnknown)
    {
        *out = static_cast<vexa::IMpUserInterface*>(this);
        addRef();
        return 0;
    }
    *out = nullptr;
    return -2;
}

int32_t TestLegacyGui::release()
{
    // refs starts at 1 for the creator, so the object deletes itself when the last reference,
    // counting that one, is released.
    const int32_t left = --refs;
    if (left == 0)
        delete this;
    return left;
}

int32_t TestLegacyGui::startGui()
{
    events.push_back({"start", 0, {}});
    return 0;
}

int32_t TestLegacyGui::receivePinValue(int32_t pinId, int32_t, int32_t size, const void* data)
{
    events.push_back({"receive", pinId, copyBytes(size, data)});
    return 0;
}

int32_t TestLegacyGui::pinValueChanged(int32_t pinId, int32_t)
{
    events.push_back({"changed", pinId, {}});
    return 0;
}

int32_t TestLegacyGui::handleAudioMessage(int32_t id, int32_t size, const void* data)
{
    events.push_back({"message", id, copyBytes(size, data)});
    return 0;
}

void registerTestGuiModules()
{
    // call_once makes the registration happen once per process, however many TestEditors the tests
    // build.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       registerEditorModules();
                       registerPluginAndXml(vexa::MP_SUBTYPE_GUI, kKnobXml, &makeTestGui<kKnob>);
                       registerPluginAndXml(vexa::MP_SUBTYPE_GUI, kRelayXml, &makeRelay);
                       registerPluginAndXml(vexa::MP_SUBTYPE_GUI, kSliderXml, &makeTestGui<kSlider>);
                       registerPluginAndXml(vexa::MP_SUBTYPE_LEGACY_GUI, kLegacyXml, &makeLegacy);
                   });
}

// ---- FakeGuiHost ----

void FakeGuiHost::AddParameter(int32_t handle, int32_t module, int32_t id, Bytes value)
{
    // Registering the same handle again replaces its value. The (module, id) map points at the
    // handle, so lookups go through it.
    parameters[handle].value = std::move(value);
    handles[{module, id}] = handle;
}

int32_t FakeGuiHost::RegisterParameterObserver(vexa::IMpParameterObserver* observer)
{
    observers.push_back(observer);
    return 0;
}

int32_t FakeGuiHost::UnregisterParameterObserver(vexa::IMpParameterObserver* observer)
{
    const auto it = std::find(observers.begin(), observers.end(), observer);
    if (it != observers.end())
        observers.erase(it);
    return 0;
}

FieldBytes FakeGuiHost::GetParameterValue(int32_t handle)
{
    const auto it = parameters.find(handle);
    if (it == parameters.end())
        return {};
    return {it->second.value.data(), static_cast<int32_t>(it->second.value.size())};
}

void FakeGuiHost::SetParameterField(FieldBytes value, int32_t handle, int32_t field, int32_t voice)
{
    ++setFieldCalls;
    const auto it = parameters.find(handle);
    if (it == parameters.end())
        return;
    Bytes bytes = copyBytes(value.size, value.data);
    // Field 0 is the main value. Any other field lives in the map, where operator[] creates an
    // empty entry the first time it is used.
    Bytes& stored = field == 0 ? it->second.value : it->second.fields[field];
    // An unchanged value notifies no one, but setFieldCalls is counted before this check, so tests
    // see every attempt.
    if (stored == bytes)
        return;
    stored = bytes;
    const auto heard = observers; // observers may change while they hear
    for (vexa::IMpParameterObserver* observer : heard)
        observer->parameterChanged(handle, field, voice, bytes.data(), static_cast<int32_t>(bytes.size()));
}

void FakeGuiHost::RequestParameterField(vexa::IMpParameterObserver* observer, int32_t handle, int32_t field,
                                        int32_t voice)
{
    const auto it = parameters.find(handle);
    if (it == parameters.end())
        return;
    // Answers only the asking observer, with the stored bytes even if they have not changed. A new
    // non-zero field is created empty and reported as zero bytes.
    const Bytes& bytes = field == 0 ? it->second.value : it->second.fields[field];
    observer->parameterChanged(handle, field, voice, bytes.data(), static_cast<int32_t>(bytes.size()));
}

int32_t FakeGuiHost::SendModuleMessage(int32_t moduleHandle, int32_t, int32_t size, const void* bytes)
{
    messages.emplace_back(moduleHandle, copyBytes(size, bytes));
    return 0;
}

int32_t FakeGuiHost::FindParameterHandle(int32_t moduleHandle, int32_t moduleParameterId)
{
    lookups.emplace_back(moduleHandle, moduleParameterId);
    auto it = handles.find({moduleHandle, moduleParameterId});
    // A negative id with no entry for this module falls back to module -1, where host controls are
    // stored. For example, (5, ~3) finds (-1, ~3).
    if (it == handles.end() && moduleParameterId < 0)
        it = handles.find({-1, moduleParameterId});
    return it == handles.end() ? -1 : it->second;
}

int32_t FakeGuiHost::ResolveFilename(const char16_t* name, int32_t capacity, char16_t* out)
{
    const std::u16string full = folder + name;
    // The joined name needs one more slot for its terminator. A capacity equal to its length fails
    // with an empty output and -1.
    if (static_cast<int32_t>(full.size()) >= capacity)
    {
        out[0] = u'\0';
        return -1;
    }
    std::copy(full.begin(), full.end(), out);
    out[full.size()] = u'\0';
    return 0;
}

// ---- FakeMenu and FakeOkCancel ----

int32_t FakeMenu::queryInterface(const vexa::MpGuid& iid, void** out)
{
    *out = iid == vexa_gui::IID_IMpPlatformMenu || iid == vexa::IID_IMpUnknown ? this : nullptr;
    return *out ? 0 : -2;
}

int32_t FakeMenu::appendItem(const char* text, int32_t id, int32_t flags)
{
    items.push_back({text, id, flags});
    return 0;
}

int32_t FakeMenu::popUp(vexa_gui::ICompletionCallback* callback)
{
    // The callback gets 0 when a preset choice exists and -3 when cancelled. chosenId then reports
    // that choice.
    callback->completed(choose >= 0 ? 0 : -3);
    return 0;
}

int32_t FakeOkCancel::queryInterface(const vexa::MpGuid& iid, void** out)
{
    *out = iid == vexa_gui::IID_IMpOkCancelDialog || iid == vexa::IID_IMpUnknown ? this : nullptr;
    return *out ? 0 : -2;
}

int32_t FakeOkCancel::setCaption(const char* text)
{
    caption = text;
    return 0;
}

int32_t FakeOkCancel::setMessage(const char* text)
{
    message = text;
    return 0;
}

int32_t FakeOkCancel::popUp(vexa_gui::ICompletionCallback* callback)
{
    ++shown;
    // Each pop-up is counted and answers the preset result at once; the default -3 stands for
    // cancel.
    callback->completed(answer);
    return 0;
}

// ---- FakeGraphicsHost ----

int32_t FakeGraphicsHost::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (iid == vexa_gui::IID_IMpGraphicsHost || iid == vexa::IID_IMpUnknown)
    {
        *out = static_cast<vexa_gui::IMpGraphicsHost*>(this);
        return 0;
    }
    *out = nullptr;
    return -2;
}

int32_t FakeGraphicsHost::newFileDialog(int32_t, void** out)
{
    *out = nullptr;
    return -1;
}

int32_t FakeGraphicsHost::obtainDrawingFactory(void** out)
{
    *out = drawingFactory != nullptr ? drawingFactory : static_cast<VexaDrawing_API::IMpFactory*>(&factory);
    return 0;
}

int32_t FakeGraphicsHost::markDirty(const MP1_RECT* rect)
{
    // A null rectangle means the whole view and is counted separately from the listed rectangles.
    if (rect == nullptr)
        ++wholeRepaints;
    else
        dirty.push_back(*rect);
    return 0;
}

int32_t FakeGraphicsHost::setCapture()
{
    captured = true;
    ++captures;
    return 0;
}

int32_t FakeGraphicsHost::getCapture(int32_t* out)
{
    *out = captured ? 1 : 0;
    return 0;
}

int32_t FakeGraphicsHost::releaseCapture()
{
    captured = false;
    return 0;
}

int32_t FakeGraphicsHost::newPopupMenu(const MP1_RECT* rect, void** out)
{
    if (!givesMenus)
    {
        *out = nullptr;
        return -1;
    }
    // The frame keeps ownership of each menu, so tests can read its items after the editor is done
    // with it; the menu's choice is copied from nextChoice when the menu is made.
    menus.push_back(std::make_unique<FakeMenu>());
    menus.back()->rect = *rect;
    menus.back()->choose = nextChoice;
    *out = static_cast<vexa_gui::IMpPlatformMenu*>(menus.back().get());
    return 0;
}

int32_t FakeGraphicsHost::newTextEntry(const MP1_RECT* rect, void** out)
{
    // Records where a text entry was asked for, then refuses it, so no text entry ever opens.
    textEntries.push_back(*rect);
    *out = nullptr;
    return -1;
}

int32_t FakeGraphicsHost::newOkCancelBox(int32_t, void** out)
{
    if (!okCancel)
    {
        *out = nullptr;
        return -1;
    }
    // The caller gets a reference of its own, while the unique_ptr keeps the dialog alive, so the
    // dialog stays readable after the editor releases it.
    okCancel->addRef();
    *out = static_cast<vexa_gui::IMpOkCancelDialog*>(okCancel.get());
    return 0;
}

// ---- TestEditor ----

TestEditor::TestEditor(std::string_view layout, bool withController, int32_t viewMode)
{
    // The types must be registered before the layout builds views from them, and the frame must be
    // attached before the presenter so views created by RefreshView can reach their host.
    registerTestGuiModules();
    document = Tessorin2::parseLayoutDocument(layout);
    root = new Tessorin2::ContainerView();
    root->attachHost(&frame);
    root->AttachPresenter(
        std::make_unique<Tessorin2::JsonDocPresenter>(Tessorin2::layoutMember(*document, "gui"),
                                                      withController ? &controller : nullptr),
        viewMode);
    root->GetPresenter()->RefreshView();
}

TestEditor::~TestEditor()
{
    // Releasing the root takes down its presenter and views, destroying the test GUIs while the
    // fakes they refer to still exist.
    root->release();
}

Tessorin2::ModuleView* TestEditor::View(int32_t handle)
{
    return root->GetPresenter()->FindViewByHandle(handle);
}

TestGui* TestEditor::Gui(int32_t handle)
{
    Tessorin2::ModuleView* view = View(handle);
    // Null when there is no view or its GUI is not a TestGui, as for the legacy type.
    return view ? dynamic_cast<TestGui*>(view->GuiInterface()) : nullptr;
}

Tessorin2::JsonDocPresenter& TestEditor::Presenter()
{
    // Relies on the JsonDocPresenter attached in the constructor still being the root's presenter.
    return static_cast<Tessorin2::JsonDocPresenter&>(*root->GetPresenter());
}

float floatOf(const Bytes& bytes)
{
    float value = 0.0f;
    // Bytes of any other size give 0 rather than a partial read; intOf below follows the same
    // rule.
    if (bytes.size() == sizeof value)
        std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

int32_t intOf(const Bytes& bytes)
{
    int32_t value = 0;
    if (bytes.size() == sizeof value)
        std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

} // namespace editor_testing
