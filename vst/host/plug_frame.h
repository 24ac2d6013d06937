#pragma once
// PlugFrame: the host's frame around a plug-in's editor view. It offers the host context's run
// loop (IRunLoop), as Linux hosts do, so that the editor's timers and window events run when the
// host pumps the context; it accepts every size the view asks for. [main thread]

#include "vst/host/host_context.h"
#include "vst/plug_view.h"
#include "vst/unknown.h"

namespace host
{

class PlugFrame final : public vst3::RefCounted, public vst3::IPlugFrame
{
public:
    // `context` outlives the frame.
    explicit PlugFrame(HostContext& context) : context_(context) {}

    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 addRef() override { return addRefCount(); }
    vst3::uint32 release() override { return releaseCount(); }
    vst3::tresult resizeView(vst3::IPlugView*, vst3::ViewRect*) override { return vst3::kResultOk; }

private:
    HostContext& context_;
};

} // namespace host
