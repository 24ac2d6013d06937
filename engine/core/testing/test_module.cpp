/*
 * Records what the engine does to the module: each event kind, input state change, notification
 * and processed span, in order of arrival. Events and notifications are passed on to ug_base.
 */
#include "engine/core/testing/test_module.h"

TestModule::TestModule(std::vector<TestPin> pins) : pins_(std::move(pins))
{
    // Record becomes the process routine, so each processed slice is logged before the test's
    // onProcess hook runs.
    processRoutine = static_cast<ProcessRoutine>(&TestModule::Record);
}

void TestModule::DescribePins(PinDescriptionList& pins)
{
    for (const TestPin& pin : pins_)
        AddPinDescription(pins, nullptr, pin.name, pin.direction, pin.datatype, pin.defaultText, u"",
                          pin.flags, u"", nullptr);
}

void TestModule::DispatchEvent(const TimedEvent* event)
{
    dispatchedKinds.push_back(event->kind);
    ug_base::DispatchEvent(event);
}

void TestModule::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    inputChanges.push_back({time, input->index, state});
}

void TestModule::HandleNotification(int32_t code, int32_t value)
{
    notifications.emplace_back(code, value);
    ug_base::HandleNotification(code, value);
}

void TestModule::Record(int32_t blockPosition, int32_t sampleCount)
{
    spans.push_back({clock, blockPosition, sampleCount});
    if (onProcess)
        onProcess(*this, blockPosition, sampleCount);
}
