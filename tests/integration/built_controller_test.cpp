// The controller of the built plug-in, made through its factory and run on a host's run loop.

#include "vst/edit_controller.h"
#include "vst/factory.h"
#include "vst/host/host_context.h"
#include "vst/host/vst3_module.h"
#include "vst/host_application_base.h"
#include "vst/text.h"

#include <gtest/gtest.h>

namespace
{
using namespace vst3;

// The controller of the built plug-in, made through its factory as a host makes it.
class BuiltPluginControllerTest : public ::testing::Test
{
protected:
    Ptr<IEditController> create()
    {
        PClassInfo info{};
        EXPECT_EQ(module.factory()->getClassInfo(1, &info), kResultOk);
        void* obj = nullptr;
        EXPECT_EQ(module.factory()->createInstance(info.cid, IEditController::iid, &obj), kResultOk);
        return Ptr<IEditController>::adopt(static_cast<IEditController*>(obj));
    }

    host::Vst3Module module{TS_VST3_BUNDLE};
};

// Without the hosting layer the platform's own timers run, never the host's.
TEST_F(BuiltPluginControllerTest, TicksOnTheRunLoopOfItsContext)
{
    auto context = Ptr<host::HostContext>::adopt(new host::HostContext);
    const Ptr<IEditController> controller = create();
    ASSERT_TRUE(controller);
    ASSERT_EQ(controller->initialize(static_cast<IHostApplication*>(context.get())), kResultOk);
    const int32 count = controller->getParameterCount();
    ASSERT_GE(count, 130);
    ParameterInfo info{};
    controller->getParameterInfo(count - 1, info);
    EXPECT_EQ(info.id, 10129u);
    EXPECT_EQ(std::u16string(textView(info.title)), u"MIDI CC  129");
#if defined(TS_HOST_RUN_LOOP_TIMERS)
    EXPECT_EQ(context->timerCount(), 1u);
    context->pump();
    controller->terminate();
    EXPECT_EQ(context->timerCount(), 0u);
#else
    controller->terminate();
#endif
}

#if defined(TS_HOST_RUN_LOOP_TIMERS)
TEST_F(BuiltPluginControllerTest, FindsTheRunLoopOfTheFactorysContext)
{
    auto hostContext = Ptr<host::HostContext>::adopt(new host::HostContext);
    auto plainContext = Ptr<HostApplication>::adopt(new HostApplication(u"no run loop"));
    auto factory = Ptr<IPluginFactory3>::adopt(queryFace<IPluginFactory3>(module.factory()));
    ASSERT_TRUE(factory);
    factory->setHostContext(static_cast<IHostApplication*>(hostContext.get()));
    const Ptr<IEditController> controller = create();
    controller->initialize(plainContext.get());
    EXPECT_EQ(hostContext->timerCount(), 1u);
    controller->terminate();
    EXPECT_EQ(hostContext->timerCount(), 0u);
}
#endif
} // namespace
