#pragma once
// Tessorin2::IPresenter: what the editor's views ask of the layer between them and the rest of the
// plug-in (the layout document, the handle map, the controller, menus and the about box). The
// controller sees the same object through ::IPresenter. [UI thread]

#include "editor/views/handle_map.h"
#include "plugin/controller/i_presenter.h"
#include "sdk/mp_gui_api.h"

#include <cstdint>
#include <memory>

namespace Tessorin2
{

class ViewBase;
class ModuleView;

class IPresenter : public ::IPresenter
{
public:
    virtual ~IPresenter() = default;

    // Keeps the view it serves (not owned: the view owns its presenter).
    virtual void SetView(ViewBase* view) = 0;
    // Builds the view from the presenter's document node.
    virtual void RefreshView() = 0;
    virtual bool IsEditMode() = 0;
    // The presenter of a sub view inside this one.
    virtual std::unique_ptr<IPresenter> CreateSubPresenter(int32_t containerHandle) = 0;
    virtual void GetOriginOffset(int32_t* x, int32_t* y) = 0;
    virtual ModuleView* FindViewByHandle(int32_t handle) = 0;
    // Starts every module GUI of the handle map, in ascending handle order.
    virtual void StartModuleGuis() = 0;
    virtual void OnBackgroundPressed(int32_t unused, int32_t modifierKeys) = 0;
    // Adds the presenter's own entries to a context menu (`moduleHandle` -1: the background).
    virtual void AddContextItems(vexa::IMpContextItemSink* sink, int32_t moduleHandle, int32_t unused) = 0;
    // A new negative handle for a module view the editor adds itself. [UI thread, process-wide]
    virtual int32_t NextLocalHandle() = 0;
    // The map every module view of the editor is entered in.
    virtual HandleMap& Handles() = 0;

    // The patch-cable list (the "PatchCables" parameter). Whether DSP pin `pinB` of module B may
    // take a cable from pin `pinA` of module A: both module views exist and the pins' directions
    // differ (`kind`, the cable kind, is not used).
    virtual bool CanConnectPins(int32_t /*kind*/, int32_t /*moduleA*/, int32_t /*pinA*/, int32_t /*moduleB*/,
                                int32_t /*pinB*/)
    {
        return false;
    }
    // Stores a cable between the two pins, its output end first; at the front of the list or at
    // its end. Nothing when the pins cannot be connected.
    virtual void AddPatchCable(int32_t /*moduleA*/, int32_t /*pinA*/, int32_t /*moduleB*/, int32_t /*pinB*/,
                               bool /*toFront*/)
    {
    }
    // Removes the first record with exactly these ends; nothing is written when none matches.
    virtual void RemovePatchCable(int32_t /*fromModule*/, int32_t /*fromPin*/, int32_t /*toModule*/,
                                  int32_t /*toPin*/)
    {
    }
    // A structure line's node dragged to `point`, or a new node inserted at `index`.
    virtual void MoveLineNode(int32_t /*lineHandle*/, int32_t /*node*/, MP1_POINT /*point*/) {}
    virtual void InsertLineNode(int32_t /*lineHandle*/, int32_t /*index*/, MP1_POINT /*point*/) {}

    // Layout editing by the adorners and the rubber band. This editor never reports edit mode, so
    // these have no effect unless a presenter says otherwise.
    // The grid that moves and resizes snap to, in units (1: no grid).
    virtual int32_t GetSnapGridSize() { return 1; }
    virtual void MoveModules(float /*dx*/, float /*dy*/) {}
    // A resize by the handle at (column, row), each 0, 1 or 2, by `delta`.
    virtual void ResizeModule(int32_t /*handle*/, int32_t /*column*/, int32_t /*row*/, MP1_SIZE /*delta*/) {}
    virtual void SelectModule(int32_t /*handle*/) {}

    // Structure-view editing. The plug-in's editor opens no structure view, so by default nothing
    // is connected or toggled and no module command is known.
    virtual void ConnectPins(int32_t /*fromModule*/, int32_t /*fromPin*/, int32_t /*toModule*/,
                             int32_t /*toPin*/, int32_t /*unused*/)
    {
    }
    // Shows or hides a pin of a module (a press on its name in a structure box).
    virtual void TogglePin(int32_t /*handle*/, int32_t /*pin*/) {}
    // A command on a module (12: a double press on its box); 1 when it was handled, -1 when unknown.
    virtual int32_t DoModuleCommand(int32_t /*command*/, int32_t /*handle*/) { return -1; }
};

} // namespace Tessorin2
