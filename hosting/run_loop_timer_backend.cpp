#include "hosting/run_loop_timer_backend.h"

#include <algorithm>

using namespace vst3;

// One backend timer; the run loop holds a reference while it is registered.
class RunLoopTimerBackend::Handler final : public RefCounted, public ITimerHandler
{
public:
    Handler(TimerManager& manager, uint64_t id) : manager_(&manager), id_(id) {}

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (findInterface<ITimerHandler>(this, iid, obj))
        {
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }

    void onTimer() override
    {
        try
        {
            if (manager_)
            {
                manager_->TimerProc(id_);
            }
        }
        catch (...)
        {
            // Nothing may escape into the host's run loop; the tick is lost.
        }
    }

    // A host may still call a handler it has been asked to forget.
    void Detach() { manager_ = nullptr; }

private:
    TimerManager* manager_;
    uint64_t id_;
};

RunLoopTimerBackend::RunLoopTimerBackend(IRunLoop* runLoop) : runLoop_(Ptr<IRunLoop>::share(runLoop)) {}

RunLoopTimerBackend::~RunLoopTimerBackend()
{
    while (!handlers_.empty())
    {
        KillTimer(handlers_.back().first);
    }
}

void RunLoopTimerBackend::StartTimer(TimerManager& manager, uint64_t id, int32_t periodMs)
{
    auto handler = Ptr<Handler>::adopt(new Handler(manager, id));
    if (runLoop_->registerTimer(handler.get(), static_cast<TimerInterval>(std::max<int32_t>(1, periodMs))) ==
        kResultOk)
    {
        handlers_.emplace_back(id, std::move(handler));
    }
}

void RunLoopTimerBackend::KillTimer(uint64_t id)
{
    const auto it =
        std::find_if(handlers_.begin(), handlers_.end(), [&](const auto& h) { return h.first == id; });
    if (it == handlers_.end())
    {
        return;
    }
    const Ptr<Handler> handler = std::move(it->second);
    handlers_.erase(it);
    handler->Detach();
    runLoop_->unregisterTimer(handler.get());
}
