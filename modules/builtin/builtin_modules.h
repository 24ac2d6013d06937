#pragma once
// Create routines of the classic built-in modules, one per registered class, for the built-in
// registration table. Each makes a new, unconnected module of its class ("Level Adj" and "Ring
// Modulator" share one routine), or answers null when the allocation fails. [building thread]

class ug_base;

ug_base* createClipper();            // "Clipper"               ug_clipper
ug_base* createComparator();         // "Comparator"            ug_comparator
ug_base* createFloatToVolts();       // "FloatToVolts"          ug_float_to_volts (static record)
ug_base* createRectifier();          // "Rectifier"             ug_rectifier
ug_base* createMultiply();           // "Multiply"              ug_math_mult
ug_base* createDivide();             // "Divide"                ug_math_div
ug_base* createSubtract();           // "Subtract"              ug_math_sub
ug_base* createCeil();               // "Ceil"                  ug_math_ceil
ug_base* createFloor();              // "Floor"                 ug_math_floor
ug_base* createMultiplier();         // "Level Adj", "Ring Modulator"  ug_multiplier
ug_base* createSwitchOneToMany();    // "Switch (1->Many)"      ug_switch
ug_base* createSwitchManyToOne();    // "Switch (Many->1)"      ug_switch2
ug_base* createVoltageToList();      // "Voltage To List"       ug_voltage_to_enum
ug_base* createIntToList();          // "TS Int To List"        ug_int_to_enum
ug_base* createVoltageToList2();     // "Voltage To List2"      ug_voltage_to_enum2
ug_base* createVoltsToFloat2();      // "VoltsToFloat2"         ug_volts_to_float2 (static record)
ug_base* createVoltsToFloat();       // "VoltsToFloat"          ug_volts_to_float (static record)
