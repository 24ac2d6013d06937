#pragma once
// A drawing context that records every drawing operation by name and passes it on to a real
// context of the drawing layer, so tests can check both what a GUI module drew and the pixels.
// Off-screen targets made through it record into the same log. [test thread]

#include "sdk/drawing_api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace shaper_testing
{

struct DrawCall
{
    std::string op;          // the operation's name, e.g. "drawLine", "pushAxisAlignedClip"
    int32_t target;          // 0 the context given to renderTo, 1, 2 ... off-screen targets in creation order
    std::vector<float> args; // the geometry: points, rectangles, widths, in argument order
};

struct DrawLog
{
    std::vector<DrawCall> calls;
    int32_t targetsMade = 0;

    // The calls of one operation, in order.
    std::vector<DrawCall> named(const std::string& op) const;
    int32_t count(const std::string& op) const { return static_cast<int32_t>(named(op).size()); }
};

// Wraps `inner` (not owned; it must outlive the wrapper's drawing). The wrapper of the main context
// is not counted; wrappers of off-screen targets own their inner target.
template <class Interface> class RecordingContext;

// Makes the recording wrapper of the context a GUI module is given.
VexaDrawing_API::IMpDeviceContext* newRecordingContext(VexaDrawing_API::IMpDeviceContext* inner,
                                                       DrawLog& log);
void deleteRecordingContext(VexaDrawing_API::IMpDeviceContext* context);

} // namespace shaper_testing
