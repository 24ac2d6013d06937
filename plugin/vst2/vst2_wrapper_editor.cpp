// The editor glue: the controller's view embedded in the host's X11 window, and its frame.

#include "plugin/vst2/vst2_wrapper.h"

#include "plugin/vst2/vst2_wrapper_editor_frame.h"

using namespace vst3;
using vst2::VstIntPtr;

tresult Vst2Wrapper::EditorFrame::queryInterface(const TUID iid, void** obj)
{
    // On failure the comma expression clears *obj before kNoInterface is returned.
    return findInterface<IPlugFrame>(this, iid, obj) ? kResultOk : (*obj = nullptr, kNoInterface);
}

tresult Vst2Wrapper::EditorFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (!view || !newSize)
    {
        return kInvalidArgument;
    }
    // The host window is resized first, and then the view is told its new size.
    wrapper_.callHost(vst2::audioMasterSizeWindow, newSize->getWidth(), newSize->getHeight());
    return view->onSize(newSize);
}

void Vst2Wrapper::setupEditor()
{
    // A controller that can tell keeps its view, and the libraries it draws with, until the host
    // opens the editor.
    if (auto* offer = dynamic_cast<IEditorOffer*>(controller_.get()))
    {
        if (offer->offersEditor())
            effect_.flags |= vst2::effFlagsHasEditor;
        return;
    }
    if (auto view = Ptr<IPlugView>::adopt(controller_->createView(kEditorViewType)))
    {
        if (view->isPlatformTypeSupported(kPlatformTypeNative) == kResultOk)
        {
            effect_.flags |= vst2::effFlagsHasEditor;
        }
    }
}

VstIntPtr Vst2Wrapper::editorRect(void* ptr)
{
    if (!ptr)
    {
        return 0;
    }
    // The pointer is set to null first, so a host that ignores the return value still sees no
    // rectangle when the call fails.
    auto** rect = static_cast<vst2::ERect**>(ptr);
    *rect = nullptr;
    if (!editor_)
    {
        // The view is created here on demand and kept, so a later openEditor attaches this same
        // view.
        editor_ = Ptr<IPlugView>::adopt(controller_->createView(kEditorViewType));
    }
    ViewRect size{};
    if (!editor_ || editor_->getSize(&size) != kResultOk)
    {
        return 0;
    }
    // ERect is {top, left, bottom, right}. A 400×300 view becomes {0, 0, 300, 400}.
    editorRect_ = {0, 0, static_cast<int16_t>(size.getHeight()), static_cast<int16_t>(size.getWidth())};
    *rect = &editorRect_;
    return 1;
}

VstIntPtr Vst2Wrapper::openEditor(void* parent)
{
    if (!editor_)
    {
        editor_ = Ptr<IPlugView>::adopt(controller_->createView(kEditorViewType));
    }
    if (!editor_)
    {
        return 0;
    }
    // The frame is set before attaching, so the view can ask for a resize while it is being
    // attached.
    editor_->setFrame(editorFrame_.get());
    if (editor_->attached(parent, kPlatformTypeNative) != kResultOk)
    {
        // A view that could not attach is dropped, and the next open creates a new one.
        editor_->setFrame(nullptr);
        editor_.reset();
        return 0;
    }
    editorOpen_ = true;
    return 1;
}

void Vst2Wrapper::closeEditor()
{
    if (!editor_)
    {
        return;
    }
    if (editorOpen_)
    {
        // removed is called only for a view that was attached. A view that was only measured by
        // editorRect is just released.
        editor_->removed();
        editorOpen_ = false;
    }
    editor_->setFrame(nullptr);
    // The view is released on every close, so each later open starts from a fresh view.
    editor_.reset();
}
