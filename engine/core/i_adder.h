#pragma once
// What connecting asks of an adder module ("Float Adder2", engine/voices/ug_adder2.h): an input of
// its own for one more source. Declarations only: no link dependency. [building thread]

class UPlug;

class IAdder
{
public:
    // Gives `source` an input plug of its own and connects it there.
    virtual void AddInput(UPlug* source) = 0;

protected:
    ~IAdder() = default;
};
