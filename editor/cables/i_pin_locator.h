#pragma once
// IPinLocator: what a cable view asks of a module view about its pins: where a cable meets a pin,
// which pin lies nearest a dragged end, and whether a dropped end connects there. Points are in
// the module view's parent view's coordinates. [UI thread]

#include "sdk/drawing_api.h"

#include <cstdint>

namespace Tessorin2
{

class IViewChild;

// The end of a dragged cable that stays put, and the cable's kind (0 patch cable, 1 structure
// line).
struct CableFixedEnd
{
    int32_t kind = 0;
    int32_t module = -1;
    int32_t pin = -1;
};

// The running result of a pin search over the children of a view: the smallest squared distance
// so far (the search starts at 576: 24 units), the child that has it and its pin.
struct PinSearch
{
    float bestDistanceSquared = 576.0f;
    IViewChild* view = nullptr;
    int32_t pin = -1;
};

// A dragged cable end let go: the cable's kind, its from end and where the dragged end is.
struct CableDrop
{
    int32_t kind = 0;
    int32_t fromModule = -1;
    int32_t fromPin = -1;
    MP1_POINT draggedPoint{};
};

class IPinLocator
{
public:
    // Where a cable of `cableKind` meets pin `pin` of this view.
    virtual MP1_POINT GetPinPoint(int32_t cableKind, int32_t pin) = 0;
    // Offers this view's pins near `point` that the presenter lets the fixed end connect to;
    // a nearer one replaces the search's best.
    virtual void FindPinAt(const CableFixedEnd& cable, MP1_POINT point, PinSearch& search) = 0;
    // A dropped end; true when the view took it (no other view is offered it then).
    virtual bool AcceptCableEnd(const CableDrop& drop) = 0;

protected:
    ~IPinLocator() = default;
};

} // namespace Tessorin2
