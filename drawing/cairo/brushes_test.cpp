// Brushes own their Cairo pattern: releasing the last reference to a brush releases its pattern.

#include "drawing/cairo/brushes.h"

#include "drawing/cairo/factory.h"
#include "drawing/cairo/testing/drawing_test_setup.h"

#include <gtest/gtest.h>

TEST(Brushes, ReleasingABrushReleasesItsPattern)
{
    drawing_testing::useTestFonts();
    vexa::drawing::Factory factory;
    auto* brush = new vexa::drawing::SolidColorBrush(&factory, MP1_COLOR{1, 0, 0, 1}, false);
    cairo_pattern_t* pattern = cairo_pattern_reference(brush->pattern());
    EXPECT_EQ(cairo_pattern_get_reference_count(pattern), 2u);
    const MP1_COLOR blue{0, 0, 1, 1};
    brush->setColor(&blue); // the old pattern is let go at once
    EXPECT_EQ(cairo_pattern_get_reference_count(pattern), 1u);
    cairo_pattern_t* second = cairo_pattern_reference(brush->pattern());
    EXPECT_EQ(brush->release(), 0);
    EXPECT_EQ(cairo_pattern_get_reference_count(second), 1u);
    cairo_pattern_destroy(pattern);
    cairo_pattern_destroy(second);
}
