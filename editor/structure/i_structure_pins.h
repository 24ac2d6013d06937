#pragma once
// IStructurePins: what a structure-mode module view tells the connection lines that start at it:
// the datatype and the GUI-pin flag of each pin row. [UI thread]

#include <cstdint>

namespace Tessorin2
{

class IStructurePins
{
public:
    // The row's datatype code (read as a signed byte, so it may lie outside the colour table); 0
    // past the last row.
    virtual int32_t PinDatatype(int32_t pinIndex) const = 0;
    // Whether the row is a GUI pin; false past the last row.
    virtual bool PinIsGuiPin(int32_t pinIndex) const = 0;

protected:
    ~IStructurePins() = default;
};

} // namespace Tessorin2
