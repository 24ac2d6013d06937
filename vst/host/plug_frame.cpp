/*
 * Answers IRunLoop queries through the host context, so the editor gets that context's run loop,
 * or none.
 */
#include "vst/host/plug_frame.h"

namespace host
{
using namespace vst3;

tresult PlugFrame::queryInterface(const TUID iid, void** obj)
{
    if (uidEqual(iid, IRunLoop::iid))
        return context_.queryInterface(iid, obj);
    if (findInterface<IPlugFrame>(this, iid, obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

} // namespace host
