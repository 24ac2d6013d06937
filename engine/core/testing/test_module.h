#pragma once
// A module for engine tests: its pins are given at construction, and it records what the engine
// does to it (process spans, dispatched events, input changes, notifications).

#include "engine/core/ug_base.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TestPin
{
    std::u16string name;
    int8_t direction; // 0 in, 1 out
    int8_t datatype;
    std::u16string defaultText = {};
    int32_t flags = 0;
};

class TestModule : public ug_base
{
public:
    struct Span
    {
        int64_t clock;
        int32_t position;
        int32_t count;
    };
    struct InputChange
    {
        int64_t time;
        int32_t plugIndex;
        int32_t state;
    };

    explicit TestModule(std::vector<TestPin> pins = {});

    ug_base* CreateInstance() override { return new TestModule(pins_); }
    void DescribePins(PinDescriptionList& pins) override;
    // Records every kind it is given, the start event included.
    void DispatchEvent(const TimedEvent* event) override;
    bool ActsOnStartEvent() const override { return true; }
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    void HandleNotification(int32_t code, int32_t value) override;

    // The process routine: records the span, then calls onProcess when set.
    void Record(int32_t blockPosition, int32_t sampleCount);

    std::function<void(TestModule&, int32_t position, int32_t count)> onProcess;
    std::vector<Span> spans;
    std::vector<int32_t> dispatchedKinds;
    std::vector<InputChange> inputChanges;
    std::vector<std::pair<int32_t, int32_t>> notifications;

private:
    std::vector<TestPin> pins_;
};
