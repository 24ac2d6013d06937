/*
 * Collects what the plug-in's controller reports to the host: each performEdit is kept, in order
 * of arrival, until takeEdits hands the list over, and restart flags accumulate by OR.
 */
#include "tools/host/component_handler.h"

namespace host
{
using namespace vst3;

tresult ComponentHandler::queryInterface(const TUID iid, void** obj)
{
    if (findInterface<IComponentHandler>(this, iid, obj))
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
    edits_.emplace_back(id, valueNormalized);
    return kResultOk;
}

tresult ComponentHandler::endEdit(ParamID)
{
    return kResultOk;
}

tresult ComponentHandler::restartComponent(int32 flags)
{
    restartFlags_ |= flags;
    return kResultOk;
}

std::vector<std::pair<ParamID, ParamValue>> ComponentHandler::takeEdits()
{
    // std::exchange answers the edits gathered so far and leaves an empty list, so each edit is
    // handed over once.
    return std::exchange(edits_, {});
}

} // namespace host
