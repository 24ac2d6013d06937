/*
 * Collects what a plug-in's controller reports to the host: performed edits queue in order until
 * takeEdits drains them, restart flags accumulate and program list changes append. Every call that
 * touches this state takes the one mutex, so a controller calling from its own timer thread and
 * the host reading on another do not race.
 */
#include "vst/host/component_handler.h"

namespace host
{
using namespace vst3;

tresult ComponentHandler::queryInterface(const TUID iid, void** obj)
{
    if (findInterface<IComponentHandler, IUnitHandler>(this, iid, obj))
    {
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult ComponentHandler::beginEdit(ParamID)
{
    return kResultOk;
}

tresult ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized)
{
    std::lock_guard lock(mutex_);
    edits_.emplace_back(id, valueNormalized);
    return kResultOk;
}

tresult ComponentHandler::endEdit(ParamID)
{
    return kResultOk;
}

tresult ComponentHandler::restartComponent(int32 flags)
{
    std::lock_guard lock(mutex_);
    // The flags are OR-ed and never cleared here: flags 1 and then 4 read back as 5.
    restartFlags_ |= flags;
    return kResultOk;
}

tresult ComponentHandler::notifyProgramListChange(ProgramListID listId, int32 programIndex)
{
    std::lock_guard lock(mutex_);
    programListChanges_.emplace_back(listId, programIndex);
    return kResultOk;
}

std::vector<std::pair<ParamID, ParamValue>> ComponentHandler::takeEdits()
{
    std::lock_guard lock(mutex_);
    // Swaps in an empty vector under the lock, so an edit performed during the hand-off goes into
    // the next batch and is never returned twice.
    return std::exchange(edits_, {});
}

int32 ComponentHandler::restartFlags() const
{
    std::lock_guard lock(mutex_);
    return restartFlags_;
}

std::vector<std::pair<ProgramListID, int32>> ComponentHandler::programListChanges() const
{
    std::lock_guard lock(mutex_);
    return programListChanges_;
}

} // namespace host
