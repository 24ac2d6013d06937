/*
 * Tests the drawing holders against fakes: a solid colour brush and a device context written here,
 * and a factory, text format, geometry and sink from the fake drawing library. Each test lets its
 * holders be destroyed, by leaving an inner scope or by reassigning, before it checks anything. It
 * then compares the fakes' reference counts, or their addRef and release tallies, to show that
 * every reference taken was given back. The context hands out its brush and its factory without
 * adding references, so the holders must balance them.
 */
#include "sdk/drawing_holders.h"
#include "sdk/testing/fake_drawing.h"

#include <gtest/gtest.h>

namespace
{

using namespace VexaDrawing_API;

// An on-screen context: not counted, made by the fake factory; it makes counted brushes.
class Brush : public fake_drawing::Counted<IMpSolidColorBrush>
{
public:
    // Last colour given to setColor; getColor reads it back so a test can see which colour reached
    // the brush.
    MP1_COLOR colour{};
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        return fake_drawing::answer(this, iid, IID_IMpSolidColorBrush, out);
    }
    // Has no factory: answers MP_FAIL and leaves *out null.
    int32_t getFactory(IMpFactory** out) override
    {
        *out = nullptr;
        return vexa::MP_FAIL;
    }
    int32_t setColor(const MP1_COLOR* c) override
    {
        colour = *c;
        return vexa::MP_OK;
    }
    MP1_COLOR getColor() override { return colour; }
};

// Device context that lives as long as the test. addRef and release answer 1, as the base
// interface's rule for uncounted objects asks. queryInterface answers only the device context id
// and the base id with itself; any other id gets MP_NOSUPPORT and null.
class Context : public IMpDeviceContext
{
public:
    fake_drawing::Factory* factory = nullptr;
    Brush brush;

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        if (iid == IID_IMpDeviceContext || iid == vexa::IID_IMpUnknown)
        {
            *out = this;
            return vexa::MP_OK;
        }
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    // Hands out the fake factory without adding a reference; FactoryHandle adds its own, which the
    // context test's last check balances against the releases.
    int32_t getFactory(IMpFactory** out) override
    {
        *out = factory;
        return vexa::MP_OK;
    }
    // Each creation the tests do not use fails with MP_FAIL.
    int32_t createBitmapBrush(IMpBitmap*, const MP1_BITMAP_BRUSH_PROPERTIES*, const MP1_BRUSH_PROPERTIES*,
                              IMpBitmapBrush**) override
    {
        return vexa::MP_FAIL;
    }
    // Colours the single member brush and hands it out without a new reference; the holder's
    // release at scope end is expected to bring the brush's refs to 0.
    int32_t createSolidColorBrush(const MP1_COLOR* colour, IMpSolidColorBrush** out) override
    {
        brush.setColor(colour);
        *out = &brush;
        return vexa::MP_OK;
    }
    int32_t createGradientStopCollection(const MP1_GRADIENT_STOP*, uint32_t,
                                         IMpGradientStopCollection**) override
    {
        return vexa::MP_FAIL;
    }
    int32_t createLinearGradientBrush(const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES*,
                                      const MP1_BRUSH_PROPERTIES*, IMpGradientStopCollection*,
                                      IMpLinearGradientBrush**) override
    {
        return vexa::MP_FAIL;
    }
    int32_t createRadialGradientBrush(const MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES*,
                                      const MP1_BRUSH_PROPERTIES*, IMpGradientStopCollection*,
                                      IMpRadialGradientBrush**) override
    {
        return vexa::MP_FAIL;
    }
    // Drawing operations do nothing; the tests only make objects.
    void drawLine(MP1_POINT, MP1_POINT, IMpBrush*, float, IMpStrokeStyle*) override {}
    void drawRectangle(const MP1_RECT*, IMpBrush*, float, IMpStrokeStyle*) override {}
    void fillRectangle(const MP1_RECT*, IMpBrush*) override {}
    void drawRoundedRectangle(const MP1_ROUNDED_RECT*, IMpBrush*, float, IMpStrokeStyle*) override {}
    void fillRoundedRectangle(const MP1_ROUNDED_RECT*, IMpBrush*) override {}
    void drawEllipse(const MP1_ELLIPSE*, IMpBrush*, float, IMpStrokeStyle*) override {}
    void fillEllipse(const MP1_ELLIPSE*, IMpBrush*) override {}
    void drawGeometry(IMpPathGeometry*, IMpBrush*, float, IMpStrokeStyle*) override {}
    void fillGeometry(IMpPathGeometry*, IMpBrush*, IMpBrush*) override {}
    void drawBitmap(IMpBitmap*, const MP1_RECT*, float, int32_t, const MP1_RECT*) override {}
    void drawText(const char*, int32_t, IMpTextFormat*, const MP1_RECT*, IMpBrush*, int32_t) override {}
    void setTransform(const MP1_MATRIX_3X2*) override {}
    void getTransform(MP1_MATRIX_3X2*) override {}
    void pushAxisAlignedClip(const MP1_RECT*) override {}
    void popAxisAlignedClip() override {}
    void getCurrentClip(MP1_RECT*) override {}
    void clear(const MP1_COLOR*) override {}
    void beginDraw() override {}
    int32_t endDraw() override { return vexa::MP_OK; }
    int32_t createCompatibleRenderTarget(const MP1_SIZE*, IMpBitmapRenderTarget**) override
    {
        return vexa::MP_FAIL;
    }
};

// Bold is expected to arrive as weight 700, with style and stretch at createTextFormat's defaults;
// nullsPassed records that no font collection or locale was passed. After the inner scope the
// format's refs reach 0 and the factory's addRefs equal its releases.
TEST(FactoryHandle, TextFormatPassesNoCollectionNorLocaleAndOwnsTheFormat)
{
    fake_drawing::Factory factory;
    {
        FactoryHandle handle(&factory);
        ApiHandle<IMpTextFormat> format = handle.createTextFormat(12.5f, "Sans", MP1_FONT_WEIGHT_BOLD);
        ASSERT_TRUE(format);
        EXPECT_EQ(format.get(), &factory.format);
        EXPECT_EQ(factory.family, "Sans");
        EXPECT_EQ(factory.size, 12.5f);
        EXPECT_EQ(factory.weight, 700);
        EXPECT_EQ(factory.style, MP1_FONT_STYLE_NORMAL);
        EXPECT_EQ(factory.stretch, MP1_FONT_STRETCH_NORMAL);
        EXPECT_TRUE(factory.nullsPassed);
    }
    EXPECT_EQ(factory.format.refs, 0);
    EXPECT_EQ(factory.addRefs, factory.releases);
}

// Failure flags make text format creation and geometry opening fail, while the geometry itself is
// still made. A default FactoryHandle holds no factory and also gives an empty text format.
TEST(FactoryHandle, FailedCreationsLeaveEmptyHandles)
{
    fake_drawing::Factory factory;
    factory.textFormatFails = true;
    factory.geometry.openFails = true;
    FactoryHandle handle(&factory);
    EXPECT_FALSE(handle.createTextFormat(10, "Sans"));
    PathGeometryHandle geometry = handle.createPathGeometry();
    ASSERT_TRUE(geometry);
    EXPECT_FALSE(geometry.open());
    EXPECT_FALSE(FactoryHandle().createTextFormat(10, "Sans"));
}

TEST(PathGeometryHandle, OpenGivesAnOwnedSink)
{
    fake_drawing::Factory factory;
    {
        // The temporary FactoryHandle is destroyed at the end of this statement, and the geometry
        // still opens afterwards.
        PathGeometryHandle geometry = FactoryHandle(&factory).createPathGeometry();
        ApiHandle<IMpGeometrySink> sink = geometry.open();
        ASSERT_TRUE(sink);
        EXPECT_EQ(sink->close(), 0);
    }
    // The geometry and the sink it opened are both back at 0 once their holders leave the scope.
    EXPECT_EQ(factory.geometry.refs, 0);
    EXPECT_EQ(factory.geometry.sink.refs, 0);
}

TEST(ContextHandle, AsksForTheDeviceContextAndMakesBrushesAndFactories)
{
    fake_drawing::Factory factory;
    Context context;
    context.factory = &factory;
    {
        // Passed as its base face; ContextHandle asks it for IMpDeviceContext, which this context
        // answers with itself.
        ContextHandle handle(static_cast<vexa::IMpUnknown*>(&context));
        ASSERT_TRUE(handle);
        {
            ApiHandle<IMpSolidColorBrush> brush =
                handle.createSolidColorBrush(MP1_COLOR{0.1f, 0.2f, 0.3f, 1.0f});
            ASSERT_TRUE(brush);
            // Green comes back as 0.2, showing that the colour went through createSolidColorBrush
            // to setColor.
            EXPECT_EQ(brush->getColor().g, 0.2f);
        }
        EXPECT_EQ(context.brush.refs, 0);
        FactoryHandle fromContext = handle.getFactory();
        EXPECT_EQ(fromContext.get(), static_cast<IMpFactory*>(&factory));
    }
    // The reference FactoryHandle added for getFactory is released with fromContext, so the
    // tallies match.
    EXPECT_EQ(factory.addRefs, factory.releases);
}

TEST(ApiHandle, MovingTransfersTheReference)
{
    fake_drawing::TextFormat format;
    ApiHandle<IMpTextFormat> first(&format);
    // Moving leaves first empty, so only second releases the format; assigning an empty handle
    // releases it at once.
    ApiHandle<IMpTextFormat> second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), &format);
    second = ApiHandle<IMpTextFormat>();
    EXPECT_EQ(format.refs, 0);
}

} // namespace
