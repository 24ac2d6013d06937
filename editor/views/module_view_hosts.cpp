// The three host interfaces a module view offers its GUI object.
#include "editor/views/module_view.h"

#include "editor/views/view_base.h"
#include "engine/util/utf8.h"
#include "platform/protected_file.h"
#include "plugin/controller/i_gui_host2.h"
#include "plugin/factory/resource_locator.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace Tessorin2
{

namespace
{

constexpr std::u16string_view kHostName = u"Tessorin UWP";
constexpr int32_t kHostVersion = 1000;
constexpr int32_t kExpandedPathChars = 512;

} // namespace

// Each supported IID hands out the matching interface base of this object. The graphics host base
// and IMpUnknown share the IMpGraphicsHost pointer. Any other IID clears *out and returns
// MP_NOSUPPORT.
int32_t ModuleView::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    if (iid == vexa::IID_IMpUserInterfaceHost2)
        *out = static_cast<vexa::IMpUserInterfaceHost2*>(this);
    else if (iid == vexa_gui::IID_IMpGraphicsHost || iid == vexa_gui::IID_IMpGraphicsHostBase ||
             iid == vexa::IID_IMpUnknown)
        *out = static_cast<vexa_gui::IMpGraphicsHost*>(this);
    else if (iid == vexa::IID_IMpUserInterfaceHost)
        *out = static_cast<vexa::IMpUserInterfaceHost*>(this);
    else
    {
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    return vexa::MP_OK;
}

int32_t ModuleView::queryHandle(int32_t* out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = GetHandle();
    return vexa::MP_OK;
}

// The message goes through the presenter's GUI host, tagged with this module's handle. With no
// presenter or no host, it fails.
int32_t ModuleView::postMessageToAudio(int32_t id, int32_t size, const void* data)
{
    IPresenter* presenter = GetPresenter();
    IGuiHost2* host = presenter ? presenter->GetGuiHost() : nullptr;
    return host ? host->SendModuleMessage(GetHandle(), id, size, data) : vexa::MP_FAIL;
}

int32_t ModuleView::locateResource(const char* name, const char* kind, vexa::IString* out)
{
    // A null name or kind is passed on as empty text, and the lookup is made against the parent
    // view's skin.
    return ResourceLocator::Instance().Locate(Parent().GetSkinName(), name ? name : "", kind ? kind : "",
                                              out);
}

int32_t ModuleView::openResourceFile(const char* path, vexa::IProtectedFile2** out)
{
    return ResourceLocator::OpenFile(path, out);
}

int32_t ModuleView::resolveResource(const char* name, const char* kind, vexa::IString* out)
{
    // Does the same as locateResource, but through LocateCopy.
    return ResourceLocator::Instance().LocateCopy(Parent().GetSkinName(), name ? name : "", kind ? kind : "",
                                                  out);
}

int32_t ModuleView::queryHostName(int32_t maxChars, char16_t* dest)
{
    if (dest == nullptr || maxChars <= 0)
        return vexa::MP_FAIL;
    // One unit is kept for the terminator. For example, maxChars 5 copies 4 characters plus '\0',
    // and a name longer than that returns MP_FAIL, though the truncated text is still terminated.
    const size_t room = static_cast<size_t>(maxChars) - 1;
    const size_t count = std::min(room, kHostName.size());
    std::copy_n(kHostName.data(), count, dest);
    dest[count] = u'\0';
    return count == kHostName.size() ? vexa::MP_OK : vexa::MP_FAIL;
}

int32_t ModuleView::queryHostVersion(int32_t* out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = kHostVersion;
    return vexa::MP_OK;
}

int32_t ModuleView::expandFilePath(const char16_t* name, int32_t maxChars, char16_t* out)
{
    IPresenter* presenter = GetPresenter();
    IGuiHost2* host = presenter ? presenter->GetGuiHost() : nullptr;
    // Every input is checked before anything is handed to ResolveFilename, so a missing presenter
    // or host, or a bad buffer, fails here.
    if (host == nullptr || name == nullptr || out == nullptr || maxChars <= 0)
        return vexa::MP_FAIL;
    return host->ResolveFilename(name, maxChars, out);
}

int32_t ModuleView::queryViewValue(int32_t* out)
{
    // A negative pinCount_ fails instead of being reported.
    if (out == nullptr || pinCount_ < 0)
        return vexa::MP_FAIL;
    *out = pinCount_;
    return vexa::MP_OK;
}

int32_t ModuleView::openDataFile(const char16_t* name, vexa::IProtectedFile** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    // The buffer is zero-filled, so any tail that ResolveFilename leaves unwritten reads as
    // terminators.
    std::array<char16_t, kExpandedPathChars> expanded{};
    if (expandFilePath(name, kExpandedPathChars, expanded.data()) != vexa::MP_OK)
        return vexa::MP_FAIL;
    // ProtectedFile2::openPath takes a narrow path, so the expanded UTF-16 name is converted to
    // UTF-8 and the file is opened in read-only binary mode.
    const std::string path = encodeUtf8(std::u16string_view(expanded.data()));
    ProtectedFile2* file = ProtectedFile2::openPath(path.c_str(), "rb");
    if (file == nullptr)
        return vexa::MP_FAIL;
    *out = static_cast<vexa::IProtectedFile*>(file);
    return vexa::MP_OK;
}

// ---- IMpGraphicsHost ----

vexa_gui::IMpGraphicsHost* ModuleView::ParentHost() const
{
    // All IMpGraphicsHost forwarding goes to the parent view's graphics host, which may be null.
    return Parent().getGraphicsHost();
}

int32_t ModuleView::newFileDialog(int32_t dialogKind, void** out)
{
    vexa_gui::IMpGraphicsHost* host = ParentHost();
    return host ? host->newFileDialog(dialogKind, out) : vexa::MP_FAIL;
}

int32_t ModuleView::obtainDrawingFactory(void** out)
{
    vexa_gui::IMpGraphicsHost* host = ParentHost();
    if (host == nullptr)
    {
        // On failure *out is cleared. On success MP_OK is returned whatever the host's call did.
        if (out != nullptr)
            *out = nullptr;
        return vexa::MP_FAIL;
    }
    host->obtainDrawingFactory(out);
    return vexa::MP_OK;
}

int32_t ModuleView::markDirty(const MP1_RECT* rect)
{
    // A null rect redraws the whole view through rect_, which is already in parent coordinates. A
    // given rect is in GUI coordinates and is mapped to the parent first.
    if (rect == nullptr)
    {
        Parent().MarkChildDirty(rect_);
        return vexa::MP_OK;
    }
    Parent().MarkChildDirty(GuiToParent(*rect));
    return vexa::MP_OK;
}

int32_t ModuleView::reservedHostOp()
{
    vexa_gui::IMpGraphicsHost* host = ParentHost();
    return host ? host->reservedHostOp() : vexa::MP_FAIL;
}

int32_t ModuleView::setCapture()
{
    // The flag is set before the parent is asked, so getCapture reports 1 from here on, whatever
    // CaptureForChild returns.
    holdsCapture_ = true;
    return Parent().CaptureForChild(this);
}

int32_t ModuleView::getCapture(int32_t* out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = holdsCapture_ ? 1 : 0;
    return vexa::MP_OK;
}

int32_t ModuleView::releaseCapture()
{
    holdsCapture_ = false;
    Parent().ReleaseCaptureForChild();
    return vexa::MP_OK;
}

int32_t ModuleView::newPopupMenu(const MP1_RECT* rect, void** out)
{
    if (rect == nullptr)
        return vexa::MP_FAIL;
    // Popup menu and text entry rects arrive in GUI coordinates and are mapped into the parent's;
    // a null rect fails.
    return Parent().NewPopupMenuForChild(GuiToParent(*rect), out);
}

int32_t ModuleView::newTextEntry(const MP1_RECT* rect, void** out)
{
    if (rect == nullptr)
        return vexa::MP_FAIL;
    return Parent().NewTextEntryForChild(GuiToParent(*rect), out);
}

int32_t ModuleView::newOkCancelBox(int32_t dialogKind, void** out)
{
    vexa_gui::IMpGraphicsHost* host = ParentHost();
    return host ? host->newOkCancelBox(dialogKind, out) : vexa::MP_FAIL;
}

} // namespace Tessorin2
