/*
 * Checks the module registry against a table of expected registrations. Each id must resolve to
 * type info that reports exactly the expected flags. That info must create a module of the
 * expected C++ class, and the module must point back at the info it came from. Further tests check
 * that two ids built on one class share their pins and create routine. They also check that the
 * converter types report the pins of their static tables row by row.
 */
#include "engine/core/module_creation.h"
#include "modules/builtin/arithmetic/arithmetic.h"
#include "modules/builtin/arithmetic/clipper_comparator.h"
#include "modules/builtin/arithmetic/converters.h"
#include "modules/builtin/arithmetic/fixed_values.h"
#include "modules/builtin/arithmetic/list_modules.h"
#include "modules/builtin/arithmetic/small_signal.h"
#include "modules/builtin/controls/control_modules.h"
#include "modules/builtin/controls/meters.h"
#include "modules/builtin/delays/delays.h"
#include "modules/builtin/envelopes/envelopes.h"
#include "modules/builtin/files/os_command.h"
#include "modules/builtin/files/wave_player.h"
#include "modules/builtin/filters/filters.h"
#include "modules/builtin/logic/counters.h"
#include "modules/builtin/logic/logic_modules.h"
#include "modules/builtin/midi/drum_trigger.h"
#include "modules/builtin/midi/midi_controllers.h"
#include "modules/builtin/midi/midi_filter.h"
#include "modules/builtin/midi/midi_keyboard.h"
#include "modules/builtin/midi/midi_monitor.h"
#include "modules/builtin/midi/midi_to_cv.h"
#include "modules/builtin/midi/trigger_to_midi.h"
#include "modules/builtin/mixing/pan_xmix_vca.h"
#include "modules/builtin/mixing/switches.h"
#include "modules/builtin/oscillators/oscillator.h"
#include "modules/builtin/oscillators/phase_dist_oscillator.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/util/datatypes.h"
#include "engine/util/utf8.h"
#include "registry/module_factory.h"
#include "registry/module_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

// This file's names stay its own when the tests are compiled together in one unit.
namespace catalogue_test
{

namespace
{
// One expected registration: the id looked up in the factory, the class a created module must have
// at run time, and the flags the type must report.
struct Registration
{
    // Looked up as UTF-16; a UTF-8 copy is made only to label failure messages.
    const char16_t* id;
    // Held by reference, which is sound because typeid results live for the whole program.
    const std::type_info& type;
    // Compared with exact equality, so any extra or missing bit fails the row.
    int32_t typeFlags; // after registration
};

// Lets each table row name its class as a template argument; typeid of a type evaluates no object.
template <typename T> const std::type_info& classOf()
{
    return typeid(T);
}

// Classic registrations gain 0x1000 (own pin list); static records carry 0x100.
const Registration kRegistrations[] = {
    {u"Clipper", classOf<ug_clipper>(), 0x1100},
    {u"Comparator", classOf<ug_comparator>(), 0x1100},
    {u"FloatToVolts", classOf<ug_float_to_volts>(), 0x100},
    {u"Rectifier", classOf<ug_rectifier>(), 0x1100},
    {u"Multiply", classOf<ug_math_mult>(), 0x1100},
    {u"Divide", classOf<ug_math_div>(), 0x1100},
    {u"Subtract", classOf<ug_math_sub>(), 0x1100},
    {u"Ceil", classOf<ug_math_ceil>(), 0x1100},
    {u"Floor", classOf<ug_math_floor>(), 0x1100},
    {u"Level Adj", classOf<ug_multiplier>(), 0x1100},
    {u"Ring Modulator", classOf<ug_multiplier>(), 0x1100},
    {u"Switch (1->Many)", classOf<ug_switch>(), 0x1100},
    {u"Switch (Many->1)", classOf<ug_switch2>(), 0x1100},
    {u"Voltage To List", classOf<ug_voltage_to_enum>(), 0x1100},
    {u"TS Int To List", classOf<ug_int_to_enum>(), 0x1100},
    {u"Voltage To List2", classOf<ug_voltage_to_enum2>(), 0x1100},
    {u"VoltsToFloat2", classOf<ug_volts_to_float2>(), 0x100},
    {u"VoltsToFloat", classOf<ug_volts_to_float>(), 0x100},
    {u"Slider", classOf<ug_slider>(), 0x1180},
    {u"List Entry", classOf<ug_combobox>(), 0x1180},
    {u"Text Entry", classOf<ug_text_entry>(), 0x1180},
    {u"Fixed Values", classOf<ug_fixed_values>(), 0x1100},
    {u"TS:Fixed Values_Bool", classOf<ug_fixed_values_bool>(), 0x1100},
    {u"TS:Fixed Values_Float", classOf<ug_fixed_values_float>(), 0x1100},
    {u"TS:Fixed Values_Int", classOf<ug_fixed_values_int>(), 0x1100},
    {u"TS:Fixed Values_Text", classOf<ug_fixed_values_text>(), 0x1100},
    {u"1 Pole HP", classOf<ug_filter_1pole_hp>(), 0x1100},
    {u"1 Pole LP", classOf<ug_filter_1pole>(), 0x1100},
    {u"All Pass", classOf<ug_filter_allpass>(), 0x1100},
    {u"Moog Filter", classOf<ug_filter_biquad>(), 0x1100},
    {u"SV Filter", classOf<ug_filter_sv>(), 0x1100},
    {u"Oscillator", classOf<ug_oscillator2>(), 0x1100},
    {u"Phase Dist Osc", classOf<ug_oscillator_pd>(), 0x1100},
    {u"X-Mix", classOf<ug_cross_fade>(), 0x1100},
    {u"Denormal Detector", classOf<ug_denormal_detect>(), 0x1100},
    {u"Denormal Cleaner", classOf<ug_denormal_stop>(), 0x1100},
    {u"LED Indicator", classOf<ug_led>(), 0x1180},
    {u"Peak Meter", classOf<ug_peak_meter>(), 0x1180},
    {u"Pan", classOf<ug_pan>(), 0x1100},
    {u"Peak Follower", classOf<ug_peak_det>(), 0x1100},
    {u"Quantiser", classOf<ug_quantiser>(), 0x1100},
    {u"random", classOf<ug_random>(), 0x1100},
    {u"Sample and Hold", classOf<ug_sample_hold>(), 0x1100},
    {u"Scope", classOf<ug_scope>(), 0x1180},
    {u"1 KHz Tone", classOf<ug_test_tone>(), 0x1100},
    {u"VCA", classOf<ug_vca>(), 0x1100},
    {u"Volt Meter", classOf<ug_volt_meter>(), 0x1180},
    {u"ADSR", classOf<ug_adsr>(), 0x1100},
    {u"Delay2", classOf<ug_delay2>(), 0x1100},
    {u"Delay", classOf<ug_delay>(), 0x1100},
    {u"Binary Counter", classOf<ug_logic_Bin_Count>(), 0x1100},
    {u"Step Counter2", classOf<ug_logic_counter2>(), 0x1100},
    {u"Step Counter", classOf<ug_logic_counter>(), 0x1100},
    {u"Decade Counter", classOf<ug_logic_decade>(), 0x1100},
    {u"AND Gate", classOf<ug_logic_AND>(), 0x1100},
    {u"OR Gate", classOf<ug_logic_OR>(), 0x1100},
    {u"XOR Gate", classOf<ug_logic_XOR>(), 0x1100},
    {u"NAND Gate", classOf<ug_logic_NAND>(), 0x1100},
    {u"NOR Gate", classOf<ug_logic_NOR>(), 0x1100},
    {u"NOT Gate", classOf<ug_logic_not>(), 0x1100},
    {u"Shift Register", classOf<ug_logic_shift>(), 0x1100},
    {u"Monostable", classOf<ug_monostable>(), 0x1100},
    {u"Trigger to MIDI", classOf<ug_cv_midi>(), 0x1100},
    {u"Drum Trigger", classOf<ug_drum_trigger>(), 0x1160},
    {u"Controllers", classOf<ug_midi_controllers>(), 0x1100},
    {u"MIDI Filter", classOf<ug_midi_filter>(), 0x1100},
    {u"KeyBoard", classOf<ug_midi_keyboard>(), 0x1180},
    {u"MIDI Monitor", classOf<ug_midi_monitor>(), 0x1180},
    {u"Midi to CV", classOf<ug_midi_to_cv>(), 0x1160},
    {u"OS Command", classOf<ug_system_command>(), 0x1100},
    {u"Audio In", classOf<ug_wave_in>(), 0x1108},
    {u"Wave Player", classOf<ug_wave_player>(), 0x1100},
};
} // namespace

// Walks every row in order. A missing type or a failed creation stops the whole test at that row
// through ASSERT. Flag, class and back-pointer mismatches are recorded, and the loop moves on to
// the next row.
TEST(Catalogue, EveryIdMakesAModuleOfItsClass)
{
    for (const Registration& row : kRegistrations)
    {
        // Streamed after each check so a failure names the row it came from.
        const std::string id = encodeUtf8(row.id);
        Module_Info* type = moduleFactory().FindModuleInfo(row.id);
        ASSERT_NE(type, nullptr) << id;
        // For example, "Slider" must report 0x1180, "Drum Trigger" 0x1160 and "Audio In" 0x1108.
        EXPECT_EQ(type->TypeFlags(), row.typeFlags) << id;
        // The unique_ptr frees each created module before the next row is tried.
        std::unique_ptr<ug_base> module(CreateModule(*type));
        ASSERT_NE(module, nullptr) << id;
        // typeid of the dereferenced module gives the class of the created object. A create
        // routine that builds a different class fails here even if the id resolved.
        EXPECT_EQ(typeid(*module), row.type) << id;
        // Compared by address: the module must hold the very Module_Info it was created from.
        EXPECT_EQ(module->moduleInfo, type) << id;
    }
}

// The table maps both ids to ug_multiplier. This test also requires the two registrations to
// behave as one: equal pin lists and the same create routine.
TEST(Catalogue, LevelAdjAndRingModulatorAreOneModule)
{
    EXPECT_EQ(typePins(registeredType(u"Level Adj")), typePins(registeredType(u"Ring Modulator")));
    EXPECT_EQ(registeredType(u"Level Adj").CreateRoutine(),
              registeredType(u"Ring Modulator").CreateRoutine());
}

// Pins are compared as PinRow values. A null default or list text in a static record appears as an
// empty string, and direction appears as 0 for an input and 1 for an output.
TEST(Catalogue, ConvertersTakeTheirPinsFromStaticRecords)
{
    EXPECT_EQ(typePins(registeredType(u"FloatToVolts")),
              (std::vector<PinRow>{{u"Smoothing", 0, DT_ENUM, u"2", u"None,Fast (4 samp),Smooth (30ms)", 0},
                                   {u"Float In", 0, DT_FLOAT, u"", u"", 0},
                                   {u"Volts Out", 1, DT_VOLTS, u"", u"", 0}}));
    // The size is asserted first so that the indexed checks below cannot read past the list.
    const std::vector<PinRow> voltsToFloat = typePins(registeredType(u"VoltsToFloat"));
    ASSERT_EQ(voltsToFloat.size(), 4u);
    // The first row is checked only by name and flags.
    EXPECT_EQ(voltsToFloat[0].name, u"Volts In");
    // The static row's 0x200 flag must come through registration unchanged.
    EXPECT_EQ(voltsToFloat[0].flags, 0x200);
    // The list text must match exactly, including the spaces after some commas. The literal is
    // split over two lines but concatenates to one string.
    EXPECT_EQ(voltsToFloat[1],
              (PinRow{u"Response", 0, DT_ENUM, u"4",
                      u"dB VU,dB PPM,dB Peak,dB HeadRoom, Volts DC (Fast), Volts DC Average, "
                      u"Volts RMS, Clip Detect",
                      0}));
    // Its default "10" and the list entries of the form name=value are kept as written in the
    // table.
    EXPECT_EQ(voltsToFloat[2], (PinRow{u"Update Rate", 0, DT_ENUM, u"10",
                                       u"1 Hz=1,5 Hz=5,10 Hz=10,20 Hz=20,40 Hz=40,60 Hz=60", 0}));
    // The only output of the type, so its direction is 1.
    EXPECT_EQ(voltsToFloat[3], (PinRow{u"Float Out", 1, DT_FLOAT, u"", u"", 0}));
    // Built from the same table, VoltsToFloat2's whole pin list must equal VoltsToFloat's.
    EXPECT_EQ(typePins(registeredType(u"VoltsToFloat2")), voltsToFloat);
}

} // namespace catalogue_test
