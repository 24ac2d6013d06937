#pragma once
// ComponentHandler: the host's end of the controller's edits. Performed edits are kept until the
// renderer hands them to the processor at the start of the next block, as hosts do. Its unit
// handler face counts the program list changes the plug-in reports.
//
// Threads: a controller that keeps its own time (the host offered no run loop) calls in from its
// own timer thread, so every operation takes the handler's lock. [any thread]

#include "vst/edit_controller.h"
#include "vst/units.h"

#include <mutex>
#include <utility>
#include <vector>

namespace host
{

class ComponentHandler : public vst3::RefCounted, public vst3::IComponentHandler, public vst3::IUnitHandler
{
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 addRef() override { return addRefCount(); }
    vst3::uint32 release() override { return releaseCount(); }

    vst3::tresult beginEdit(vst3::ParamID id) override;
    vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::tresult endEdit(vst3::ParamID id) override;
    vst3::tresult restartComponent(vst3::int32 flags) override;

    vst3::tresult notifyUnitSelection(vst3::UnitID) override { return vst3::kResultOk; }
    vst3::tresult notifyProgramListChange(vst3::ProgramListID listId, vst3::int32 programIndex) override;

    // The edits performed since the last call, in order.
    std::vector<std::pair<vst3::ParamID, vst3::ParamValue>> takeEdits();
    // Every restart flag the plug-in asked for so far.
    vst3::int32 restartFlags() const;
    // The program list changes reported so far (list id, program index), in order.
    std::vector<std::pair<vst3::ProgramListID, vst3::int32>> programListChanges() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<vst3::ParamID, vst3::ParamValue>> edits_;
    vst3::int32 restartFlags_ = 0;
    std::vector<std::pair<vst3::ProgramListID, vst3::int32>> programListChanges_;
};

} // namespace host
