// Transform lists as the art writes them.
#include "platform/svg/transform.h"

#include <gtest/gtest.h>

namespace platform::svg {
namespace {

TEST(Transform, ParsesTranslateAndScaleLists) {
    struct Case {
        const char* text;
        double a, d, e, f;
    };
    // The leftmost transform is outermost: in "scale(2) translate(10 0)" the offset is doubled to
    // 20, but "translate(1,2) scale(3)" keeps 1 and 2. In "1-2" the minus sign alone starts a
    // second number. A half turn counts as a scale by -1, even if its computed sine is not exactly
    // zero.
    const Case cases[] = {
        {"", 1, 1, 0, 0},
        {"translate(450 120)", 1, 1, 450, 120},
        {"translate(10)", 1, 1, 10, 0},
        {" translate( -1.5e1 , +2 ) ", 1, 1, -15, 2},
        {"scale(2)", 2, 2, 0, 0},
        {"scale(2,3)", 2, 3, 0, 0},
        {"translate(1,2) scale(3)", 3, 3, 1, 2},
        {"scale(2) translate(10 0)", 2, 2, 20, 0},
        {"matrix(2 0 0 3 4 5)", 2, 3, 4, 5},
        {"rotate(180)", -1, -1, 0, 0},
        {"translate(1-2)", 1, 1, 1, -2},
    };
    for (const Case& c : cases) {
        auto t = parse_transform(c.text);
        // Asserted, not expected, because the lines below dereference the result.
        ASSERT_TRUE(t) << c.text;
        EXPECT_TRUE(t->is_translate_scale()) << c.text;
        EXPECT_NEAR(t->a, c.a, 1e-12) << c.text;
        EXPECT_NEAR(t->d, c.d, 1e-12) << c.text;
        EXPECT_NEAR(t->e, c.e, 1e-12) << c.text;
        EXPECT_NEAR(t->f, c.f, 1e-12) << c.text;
    }
}

// These lists parse successfully; it is is_translate_scale that turns them down.
TEST(Transform, RotationAndSkewAreNotTranslateScale) {
    for (const char* text :
         {"rotate(90)", "rotate(30 5 5)", "skewX(10)", "skewY(10)", "matrix(1 0.5 0 1 0 0)"}) {
        auto t = parse_transform(text);
        ASSERT_TRUE(t) << text;
        EXPECT_FALSE(t->is_translate_scale()) << text;
    }
}

TEST(Transform, MalformedListsAreRefused) {
    // Among these, rotate takes one or three numbers, so two are refused, and 1e999 overflows a
    // double.
    for (const char* text : {"translate(", "translate(1 2", "foo(1)", "translate(1 2 3)", "scale()",
                             "translate 1 2", "rotate(1 2)", "translate(1e999)", "(1 2)"}) {
        EXPECT_FALSE(parse_transform(text)) << text;
    }
}

TEST(Transform, InverseUndoesTranslateScale) {
    const Affine m = *parse_transform("translate(450 120) scale(1.5 -2)");
    // The inverse is applied first, then m. For x, the inverse has offset -300, and 1.5 * -300 +
    // 450 = 0; for y it has 60, and -2 * 60 + 120 = 0.
    const Affine id = m * m.inverse_translate_scale();
    EXPECT_NEAR(id.a, 1, 1e-12);
    EXPECT_NEAR(id.d, 1, 1e-12);
    EXPECT_NEAR(id.e, 0, 1e-12);
    EXPECT_NEAR(id.f, 0, 1e-12);
}

}  // namespace
}  // namespace platform::svg
