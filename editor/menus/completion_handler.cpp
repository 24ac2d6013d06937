/*
 * Holds the routine that a platform menu, text entry or dialog calls on closing; queryInterface
 * gives out only the callback interface, and completed runs the routine with the result.
 */
#include "editor/menus/completion_handler.h"

namespace vexa_gui
{

int32_t MpCompletionHandler::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    if (iid == IID_ICompletionCallback || iid == vexa::IID_IMpUnknown)
    {
        *out = static_cast<ICompletionCallback*>(this);
        return vexa::MP_OK;
    }
    *out = nullptr;
    return vexa::MP_NOSUPPORT;
}

int32_t MpCompletionHandler::completed(int32_t result)
{
    // A copy: the routine may replace itself.
    if (auto routine = routine_)
        routine(result);
    return vexa::MP_OK;
}

} // namespace vexa_gui
