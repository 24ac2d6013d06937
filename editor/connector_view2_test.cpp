// Connection lines of the structure view: their arrows, colours and node editing.

#include "drawing/cairo/factory.h"
#include "drawing/cairo/graphics_context.h"
#include "editor/structure/i_structure_pins.h"
#include "editor/testing/test_gui_modules.h"
#include "editor/views/connector_view2.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <array>
#include <map>

using namespace Tessorin2;
using namespace editor_testing;

namespace
{

// A module view of the structure view as the lines see it: pin points and pin rows set by the test.
class FakeStructView final : public ModuleView, public IStructurePins
{
public:
    // Built on the test editor's root with the given handle, which the line's layout entry names
    // as fMod or tMod.
    FakeStructView(ViewBase& parent, int32_t handle) : ModuleView(u"Fake Struct", parent, handle) {}

    void RenderTo(VexaDrawing_API::IMpDeviceContext*) override {}
    // The cable kind is ignored; std::map::operator[] yields (0, 0) for a pin the test never set.
    MP1_POINT GetPinPoint(int32_t, int32_t pinId) override { return points[pinId]; }
    // A pin without an entry reads as datatype 0.
    int32_t PinDatatype(int32_t pinIndex) const override
    {
        const auto found = datatypes.find(pinIndex);
        return found == datatypes.end() ? 0 : found->second;
    }
    // A pin without an entry is not a GUI pin.
    bool PinIsGuiPin(int32_t pinIndex) const override
    {
        const auto found = guiPins.find(pinIndex);
        return found != guiPins.end() && found->second;
    }

    std::map<int32_t, MP1_POINT> points;
    std::map<int32_t, uint8_t> datatypes;
    std::map<int32_t, bool> guiPins;
};

class ConnectionLine : public ::testing::Test
{
protected:
    // An empty module list gives a bare editor; the two fakes get handles 1 and 2, matching fMod
    // and tMod in Line.
    ConnectionLine() : editor(R"({"gui":{"modules":[]}})"), from(editor.Root(), 1), to(editor.Root(), 2)
    {
        // Gives the frame the same cairo factory that the render test's context is built on.
        editor.frame.drawingFactory = &factory;
        // Lets the presenter look the fakes up by their handles when a line resolves its ends.
        from.EnterHandleMap(editor.Presenter().Handles());
        to.EnterHandleMap(editor.Presenter().Handles());
    }

    // A line from pin 0 of module 1 at `a` to pin 0 of module 2 at `b`, placed as the layout does.
    std::unique_ptr<ConnectorView2> Line(MP1_POINT a, MP1_POINT b, const std::string& extra = "")
    {
        from.points[0] = a;
        to.points[0] = b;
        // `extra` is spliced in before the closing brace, so it must begin with a comma; the entry
        // is held in the fixture and each call replaces the last.
        entry = parseLayoutDocument(R"({"handle":40,"fMod":1,"fPlg":0,"tMod":2,"tPlg":0)" + extra + "}");
        auto line = std::make_unique<ConnectorView2>(*entry, editor.Root());
        MP1_SIZE size{};
        // Measured, then placed; the arrow and hit checks below run only after both.
        line->ComputeDesiredSize({10000.0f, 10000.0f}, &size);
        line->PlaceInRect({0.0f, 0.0f, 10.0f, 10.0f});
        return line;
    }

    vexa::drawing::Factory factory;
    TestEditor editor;
    FakeStructView from;
    FakeStructView to;
    std::unique_ptr<Json::Value> entry;
};

void expectNear(MP1_POINT actual, MP1_POINT expected)
{
    // 1e-3 allows for float rounding in the bezier and midpoint sums.
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

TEST_F(ConnectionLine, ACurveCarriesItsArrowHalfWayOnOneSegmentAndOnTheMiddleNodeOfTwo)
{
    // lineType 0 asks for a curve.
    auto one = Line({0.0f, 0.0f}, {100.0f, 50.0f}, R"(,"lineType":0)");
    EXPECT_EQ(one->Kind(), kStructureLineKind);
    const auto bezier = CurveControlPoints({{0.0f, 0.0f}, {100.0f, 50.0f}});
    ASSERT_EQ(bezier.size(), 4u);
    expectNear(bezier[1], {33.333f, 0.0f});
    expectNear(one->ArrowPoint(), CubicPoint(bezier.data(), 0.5f));
    EXPECT_GT(one->ArrowDirection().x, 0.0f);

    // One node makes two segments, so the arrow sits on the node itself.
    auto two = Line({0.0f, 0.0f}, {100.0f, 50.0f}, R"(,"lineType":0,"nodes":[{"x":40,"y":80}])");
    expectNear(two->ArrowPoint(), {40.0f, 80.0f});
    ASSERT_EQ(two->Nodes().size(), 1u);
}

TEST_F(ConnectionLine, AStraightLineCarriesItsArrowOnTheMiddleSegment)
{
    // Without lineType the line is straight (type 1). Points from, (30, 0), (60, 30), to give n =
    // 4, k = 1: the midpoint of (30, 0)-(60, 30) is (45, 15).
    auto twoNodes = Line({0.0f, 0.0f}, {90.0f, 0.0f}, R"(,"nodes":[{"x":30,"y":0},{"x":60,"y":30}])");
    EXPECT_EQ(twoNodes->LineType(), 1);
    expectNear(twoNodes->ArrowPoint(), {45.0f, 15.0f}); // segment from point 1 to point 2
    auto threeNodes =
        Line({0.0f, 0.0f}, {120.0f, 0.0f}, R"(,"nodes":[{"x":30,"y":0},{"x":60,"y":30},{"x":90,"y":0}])");
    expectNear(threeNodes->ArrowPoint(), {45.0f, 15.0f});
    EXPECT_TRUE(threeNodes->HasArrow());
}

TEST_F(ConnectionLine, ALineFromAGuiPinHasNoArrowAndTakesItsSourcesDatatype)
{
    // The from pin is a GUI pin of datatype 2; the line takes that datatype and draws no arrow.
    from.guiPins[0] = true;
    from.datatypes[0] = 2;
    auto line = Line({0.0f, 0.0f}, {100.0f, 0.0f});
    EXPECT_FALSE(line->HasArrow());
    EXPECT_TRUE(line->FromIsGuiPin());
    EXPECT_EQ(line->Datatype(), 2);
}

TEST_F(ConnectionLine, HighlightFlagsDrawRedAndHoverFollowsTheStroke)
{
    // One unit off the line hits, three units off does not, so half the stroke lies between 1 and
    // 3.
    auto line = Line({10.0f, 50.0f}, {190.0f, 50.0f}, R"(,"highlightFlags":3)");
    EXPECT_TRUE(line->TestHit({50.0f, 51.0f}));
    EXPECT_FALSE(line->TestHit({50.0f, 53.0f}));

    // Cairo's ARGB32 pixels are native-endian words, read here byte by byte as B, G, R, A and
    // reordered to R, G, B, A; with alpha 255 the premultiplied values equal the plain ones.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
    {
        // The context is scoped so it is gone before the surface is flushed and read.
        vexa::drawing::GraphicsContext_Win7 context(&factory, surface);
        line->RenderTo(&context);
    }
    cairo_surface_flush(surface);
    const uint8_t* row = cairo_image_surface_get_data(surface) + 50 * cairo_image_surface_get_stride(surface);
    EXPECT_EQ((std::array<uint8_t, 4>{row[4 * 50 + 2], row[4 * 50 + 1], row[4 * 50], row[4 * 50 + 3]}),
              (std::array<uint8_t, 4>{255, 0, 0, 255}));
    cairo_surface_destroy(surface);
}

TEST_F(ConnectionLine, ASelectedLineDragsItsNodesAndInsertsOneWhereASegmentIsPressed)
{
    auto line = Line({0.0f, 0.0f}, {100.0f, 0.0f}, R"(,"selected":true,"nodes":[{"x":50,"y":40}])");
    ViewBase& root = editor.Root();

    // (52, 43) is 3.6 units from the node at (50, 40), inside the 5-unit reach, so the press grabs
    // the node and the line captures the pointer; 0 means taken.
    EXPECT_EQ(line->PointerPressed(kPointerLeftButton, {52.0f, 43.0f}), 0); // within 5 of the node
    EXPECT_EQ(root.CapturingChild(), line.get());
    EXPECT_EQ(line->PointerMoved(kPointerLeftButton, {50.0f, 60.0f}), 0);
    expectNear(line->Nodes()[0], {50.0f, 60.0f});
    EXPECT_EQ(line->PointerReleased(kPointerLeftButton, {50.0f, 60.0f}), 0);
    EXPECT_EQ(root.CapturingChild(), nullptr);

    // A press on the second segment (node to the to end) inserts a node there, between them.
    EXPECT_EQ(line->PointerPressed(kPointerLeftButton, {75.0f, 30.0f}), 0);
    ASSERT_EQ(line->Nodes().size(), 2u);
    expectNear(line->Nodes()[1], {75.0f, 30.0f});
    EXPECT_EQ(line->DraggedNode(), 1);
    line->PointerReleased(kPointerLeftButton, {75.0f, 30.0f});

    // Off the line nothing is taken.
    EXPECT_EQ(line->PointerPressed(kPointerLeftButton, {10.0f, 50.0f}), -1);
}

} // namespace
