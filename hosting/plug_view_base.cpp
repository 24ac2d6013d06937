#include "hosting/plug_view_base.h"

#include "hosting/native_window.h"
#include "hosting/run_loop_timer_backend.h"

#include "platform/timer_manager.h"

#include <cstring>

using namespace vst3;

namespace VexaGuiHosting
{

// Dispatches the window backend's events when its descriptor becomes readable.
class PlugViewBase::EventHandler final : public RefCounted, public IEventHandler
{
public:
    explicit EventHandler(PlugViewBase& view) : view_(&view) {}

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (findInterface<IEventHandler>(this, iid, obj))
            return kResultOk;
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }

    void onFDIsSet(FileDescriptor) override
    {
        try
        {
            auto lock = TimerManager::Instance().LockGui();
            if (view_ != nullptr && view_->backend_)
                view_->backend_->dispatchEvents();
        }
        catch (...)
        {
            // Nothing reaches the host; the next event tries again.
        }
    }

    void forget() { view_ = nullptr; }

private:
    PlugViewBase* view_;
};

PlugViewBase::PlugViewBase(const ViewRect& size, BackendFactory makeBackend)
    : rect_(size), makeBackend_(std::move(makeBackend))
{
}

PlugViewBase::~PlugViewBase()
{
    // The derived view's windows went with its own members, before this destructor runs.
    auto lock = TimerManager::Instance().LockGui();
    unwatchEvents();
    backend_.reset();
    withdrawUiTimers();
    leaveRunLoop();
}

tresult PlugViewBase::queryInterface(const TUID iid, void** obj)
{
    if (findInterface<IPlugView>(this, iid, obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult PlugViewBase::isPlatformTypeSupported(FIDString type)
{
    return type != nullptr && std::strcmp(type, kPlatformTypeNative) == 0 ? kResultTrue : kResultFalse;
}

tresult PlugViewBase::attached(void* parent, FIDString type)
{
    try
    {
        auto lock = TimerManager::Instance().LockGui();
        if (parent == nullptr)
            return kInvalidArgument;
        if (isPlatformTypeSupported(type) != kResultTrue || backend_)
            return kResultFalse;
        backend_ = makeBackend_ ? makeBackend_() : openNativeWindowBackend();
        if (!backend_)
            return kResultFalse;
        offerUiTimers();
        if (!open(reinterpret_cast<uintptr_t>(parent)))
        {
            backend_.reset();
            withdrawUiTimers();
            return kResultFalse;
        }
        watchEvents();
        return kResultOk;
    }
    catch (...)
    {
        backend_.reset();
        withdrawUiTimers();
        return kInternalError;
    }
}

tresult PlugViewBase::removed()
{
    auto lock = TimerManager::Instance().LockGui();
    if (!backend_)
        return kResultFalse;
    try
    {
        close();
    }
    catch (...)
    {
        // The windows go with the backend below whatever close left behind.
    }
    unwatchEvents();
    backend_.reset();
    withdrawUiTimers();
    return kResultOk;
}

tresult PlugViewBase::getSize(ViewRect* size)
{
    if (size == nullptr)
        return kInvalidArgument;
    *size = rect_;
    return kResultOk;
}

tresult PlugViewBase::onSize(ViewRect* newSize)
{
    if (newSize == nullptr)
        return kInvalidArgument;
    auto lock = TimerManager::Instance().LockGui();
    rect_ = *newSize;
    try
    {
        onSizeChanged();
    }
    catch (...)
    {
        return kInternalError;
    }
    return kResultOk;
}

tresult PlugViewBase::setFrame(IPlugFrame* frame)
{
    try
    {
        auto lock = TimerManager::Instance().LockGui();
        unwatchEvents();
        leaveRunLoop();
        frame_ = Ptr<IPlugFrame>::share(frame);
        if (auto runLoop = Ptr<IRunLoop>::adopt(queryFace<IRunLoop>(frame)))
            joinRunLoop(runLoop.get());
        watchEvents();
        return kResultOk;
    }
    catch (...)
    {
        return kInternalError;
    }
}

void PlugViewBase::joinRunLoop(IRunLoop* runLoop)
{
    runLoop_ = Ptr<IRunLoop>::share(runLoop);
    timers_ = std::make_shared<RunLoopTimerBackend>(runLoop);
    TimerManager::Instance().OfferBackend(timers_);
}

void PlugViewBase::leaveRunLoop()
{
    if (timers_)
    {
        // The host may be closing the view from its exit handlers, its run loop already going:
        // the timers must not start anew on that loop through another backend of ours on it.
        TimerManager::Instance().WithdrawBackend(timers_.get(), TimerManager::Handover::NoHostRunLoop);
        timers_.reset();
    }
    runLoop_.reset();
}

void PlugViewBase::offerUiTimers()
{
    // A host with a run loop ticks the timers there; one without runs the window system's own
    // message loop on this thread, where the form's timers tick.
    if (runLoop_ || uiTimers_ || makeBackend_)
        return;
    uiTimers_ = makeNativeUiTimers();
    if (uiTimers_)
        TimerManager::Instance().OfferBackend(uiTimers_);
}

void PlugViewBase::withdrawUiTimers()
{
    if (!uiTimers_)
        return;
    TimerManager::Instance().WithdrawBackend(uiTimers_.get());
    uiTimers_.reset();
}

void PlugViewBase::watchEvents()
{
    if (!runLoop_ || !backend_ || events_ || backend_->eventDescriptor() < 0)
        return;
    events_ = Ptr<EventHandler>::adopt(new EventHandler(*this));
    if (runLoop_->registerEventHandler(events_.get(), backend_->eventDescriptor()) != kResultOk)
        events_.reset();
    else
        backend_->setDescriptorWatched(true);
}

void PlugViewBase::unwatchEvents()
{
    if (!events_)
        return;
    events_->forget();
    if (runLoop_)
        runLoop_->unregisterEventHandler(events_.get());
    events_.reset();
    if (backend_)
        backend_->setDescriptorWatched(false);
}

} // namespace VexaGuiHosting
