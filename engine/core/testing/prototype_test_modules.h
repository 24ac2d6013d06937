#pragma once
// Classic engine modules for tests of module creation and registration: each describes its own pins
// and counts the instances alive, so tests can see prototypes made and deleted.

#include <atomic>
#include <string>

#include "engine/core/ug_base.h"
#include "engine/util/datatypes.h"

// Pins: "In" (audio), "Gain" (a parameter pin), "Out" (audio).
class TestModuleA : public ug_base
{
public:
    TestModuleA() { ++alive; }
    ~TestModuleA() override { --alive; }
    ug_base* CreateInstance() override { return new TestModuleA; }
    void DescribePins(PinDescriptionList& pins) override
    {
        AddPinDescription(pins, nullptr, u"In", DIR_IN, DT_VOLTS, u"", u"", 0, u"", &in_);
        AddPinDescription(pins, &gain_, u"Gain", DIR_IN, DT_ENUM, u"1", u"x1=1,x2=2",
                          PF_PARAMETER | PF_PRIVATE, u"", nullptr);
        AddPinDescription(pins, nullptr, u"Out", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &out_);
    }
    static ug_base* create() { return new TestModuleA; }
    static inline std::atomic<int> alive{0};

private:
    float* in_ = nullptr;
    float* out_ = nullptr;
    short gain_ = 0;
};

// Pins: "Gate" (bool), a GUI output "Shown" that is a parameter pin.
class TestModuleB : public ug_base
{
public:
    ug_base* CreateInstance() override { return new TestModuleB; }
    void DescribePins(PinDescriptionList& pins) override
    {
        AddPinDescription(pins, &gate_, u"Gate", DIR_IN, DT_BOOL, u"", u"", 0, u"", nullptr);
        AddPinDescription(pins, &shown_, u"Shown", DIR_OUT, DT_BOOL, u"", u"",
                          PF_GUI | PF_PARAMETER | PF_PRIVATE, u"", nullptr);
    }
    static ug_base* create() { return new TestModuleB; }

private:
    bool gate_ = false;
    bool shown_ = false;
};
