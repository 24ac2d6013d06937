/*
 * Stands in for a plugin's root view so frame tests can drive it and inspect what happened. It
 * answers queries for its GUI part and for its graphics part, and the test can hide the
 * tooltip-capable interface. Reference counts are only tallied, so the test keeps ownership.
 * Rendering fills with `colour` and then runs the optional hooks, and each pointer call is stored
 * in `pointer` before `onPointer` sees it.
 */
#pragma once
// A root view for frame tests: a counted module-SDK object with a GUI part and a graphics part that
// records what the frame asks of it and paints a solid colour. [test thread]

#include "sdk/drawing_api.h"
#include "sdk/mp_gui_api.h"

#include <functional>
#include <string>
#include <vector>

namespace hosting_testing
{

struct PointerCall
{
    // The letter set by whichever of the three pointer handlers recorded the call.
    char kind; // 'p' pressed, 'm' moved, 'r' released
    int32_t flags;
    MP1_POINT point;
};

class FakeRootView final : public vexa::IMpUserInterface2, public vexa_gui_api::IMpGraphics2
{
public:
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        // The second graphics interface is offered only while `withTooltips` is set, which lets a
        // test present a view without tooltip support; both graphics IIDs hand out the same
        // pointer.
        if (iid == vexa::IID_IMpUserInterface2 || iid == vexa::IID_IMpUnknown)
            *out = static_cast<vexa::IMpUserInterface2*>(this);
        else if (iid == vexa_gui_api::IID_IMpGraphics ||
                 (iid == vexa_gui_api::IID_IMpGraphics2 && withTooltips))
            *out = static_cast<vexa_gui_api::IMpGraphics2*>(this);
        else
        {
            *out = nullptr;
            return vexa::MP_NOSUPPORT;
        }
        // A successful query adds a reference, so a balanced caller leaves `refs` where it
        // started.
        addRef();
        return vexa::MP_OK;
    }
    int32_t addRef() override { return ++refs; }
    // The count starts at 1 and nothing is deleted when it drops, so tests can compare `refs` to
    // find unbalanced references.
    int32_t release() override { return --refs; } // the test owns the object

    int32_t attachHost(vexa::IMpUnknown* h) override
    {
        host = h;
        return 0;
    }
    int32_t startGui() override { return 0; }
    // These calls answer -1 and do nothing, which the frame sees as not handled.
    int32_t receivePinValue(int32_t, int32_t, int32_t, const void*) override { return -1; }
    int32_t handleAudioMessage(int32_t, int32_t, const void*) override { return -1; }
    int32_t fillContextMenu(float, float, vexa::IMpContextItemSink*) override { return -1; }
    int32_t contextMenuChosen(int32_t) override { return -1; }
    int32_t reservedUiOp() override { return -1; }

    int32_t computeDesiredSize(MP1_SIZE available, MP1_SIZE* desired) override
    {
        *desired = available;
        return 0;
    }
    int32_t placeInRect(const MP1_RECT*) override { return 0; }
    int32_t renderTo(VexaDrawing_API::IMpDeviceContext* context) override
    {
        MP1_RECT clip{};
        context->getCurrentClip(&clip);
        clips.push_back(clip);
        VexaDrawing_API::IMpSolidColorBrush* brush = nullptr;
        // If the brush cannot be made, `brush` stays null; it is passed on unchecked and released
        // only when it exists.
        context->createSolidColorBrush(&colour, &brush);
        const MP1_RECT all{0, 0, 8000, 8000};
        context->fillRectangle(&all, brush);
        if (brush != nullptr)
            brush->release();
        // Runs after the fill so that its drawing lands on top, and before `duringRender`, which
        // then sees a finished frame.
        if (paintOver)
            paintOver(context);
        if (duringRender)
            duringRender();
        return 0;
    }
    int32_t pointerPressed(int32_t flags, MP1_POINT point) override { return record('p', flags, point); }
    int32_t pointerMoved(int32_t flags, MP1_POINT point) override { return record('m', flags, point); }
    int32_t pointerReleased(int32_t flags, MP1_POINT point) override { return record('r', flags, point); }
    int32_t testHit(MP1_POINT) override { return 0; }
    int32_t tooltipAt(MP1_POINT point, vexa::IString* out) override
    {
        tooltipAsks.push_back(point);
        // Every ask is recorded first; an empty `tooltip` answers -1, meaning no tip at that
        // point.
        if (tooltip.empty())
            return -1;
        out->assignBytes(tooltip.data(), static_cast<int32_t>(tooltip.size()));
        return 0;
    }

    // The object as the frame takes it.
    vexa::IMpUnknown* unknown() { return static_cast<vexa::IMpUserInterface2*>(this); }

    int32_t refs = 1;
    bool withTooltips = true;
    vexa::IMpUnknown* host = nullptr;
    MP1_COLOR colour{1, 0, 0, 1}; // linear red
    std::vector<MP1_RECT> clips;  // the clip of each renderTo
    std::vector<PointerCall> pointer;
    std::vector<MP1_POINT> tooltipAsks;
    std::string tooltip;
    std::function<void(VexaDrawing_API::IMpDeviceContext*)> paintOver; // drawn over the colour
    std::function<void()> duringRender;
    std::function<void(const PointerCall&)> onPointer;

private:
    int32_t record(char kind, int32_t flags, MP1_POINT point)
    {
        // The entry is stored before the callback runs, so `onPointer` receives a reference into
        // `pointer`, and a test that adds to `pointer` from it may invalidate that reference.
        pointer.push_back({kind, flags, point});
        if (onPointer)
            onPointer(pointer.back());
        // Every pointer call answers 1.
        return 1;
    }
};

} // namespace hosting_testing
