/*
 * Checks Evaluator against a table of expressions, each with its expected error code and value,
 * through one parameterized test. Further tests cover variables, the slot limit, long and deeply
 * nested text, per-instance errors and independence from the process locale. The table test builds
 * a fresh Evaluator for each row. The other tests run a sequence of calls on one instance, because
 * state kept between calls is what they check.
 */
#include "modules/builtin/shapers/evaluator.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace
{
// value is 0 in every error row, since Evaluate sets value to 0 when it fails.
struct ExpressionCase
{
    const char* expression;
    int32_t error;
    double value;
};

// gtest calls this to print a row in failure messages, showing only the expression.
void PrintTo(const ExpressionCase& row, std::ostream* out)
{
    *out << '"' << row.expression << '"';
}

class EvaluatorExpressions : public ::testing::TestWithParam<ExpressionCase>
{
};

// Rows with trailing text, such as "1 2" or "1e3", pass because parsing stops after one complete
// expression.
const ExpressionCase kExpressions[] = {
    {"2+3*4", Evaluator::kOk, 14.0},
    {"(2+3)*4", Evaluator::kOk, 20.0},
    {"10-4-3", Evaluator::kOk, 3.0},
    {"12/4/3", Evaluator::kOk, 1.0},
    {"-2^2", Evaluator::kOk, 4.0},
    {"2^-1", Evaluator::kOk, 0.5},
    {"2^3^2", Evaluator::kOk, 8.0}, // the second power is left over and ignored
    {"7 % 3", Evaluator::kOk, 1.0},
    {"-7 % 3", Evaluator::kOk, -1.0}, // the sign of the dividend
    {"+5", Evaluator::kOk, 5.0},
    {"\t1.5 * 2 ", Evaluator::kOk, 3.0},
    {".5", Evaluator::kOk, 0.5},
    {"1.2.3", Evaluator::kOk, 1.2}, // the run reads as far as it is a number
    {"PI", Evaluator::kOk, 3.141592653589793},
    {"e", Evaluator::kOk, 2.718281828459045},
    {"max(1, 2)", Evaluator::kOk, 2.0},
    {"min(1, 2)", Evaluator::kOk, 1.0},
    {"hypot(3, 4)", Evaluator::kOk, 5.0},
    {"SQRT(16)", Evaluator::kOk, 4.0},
    {"sgn(0)", Evaluator::kOk, 1.0},
    {"sgn(-0.1)", Evaluator::kOk, -1.0},
    {"deg(pi)", Evaluator::kOk, 180.0},
    {"floor(-1.5) + ceil(1.2)", Evaluator::kOk, 0.0},
    {"log10(1000)", Evaluator::kOk, 3.0},
    {"y = 2*3", Evaluator::kOk, 6.0},
    {"(z = 4) + 1", Evaluator::kOk, 5.0},
    {"1 2", Evaluator::kOk, 1.0}, // text after a complete expression is ignored
    {"1 )", Evaluator::kOk, 1.0},
    {"1e3", Evaluator::kOk, 1.0}, // "e3" is a name after a complete number
    {"$", Evaluator::kUnexpected, 0.0},
    {"1 + #", Evaluator::kUnexpected, 0.0},
    {"1 +", Evaluator::kUnexpected, 0.0},
    {"*2", Evaluator::kUnexpected, 0.0},
    {"--2", Evaluator::kUnexpected, 0.0},
    {"(1", Evaluator::kMissingParenthesis, 0.0},
    {"max(1, 2", Evaluator::kMissingParenthesis, 0.0},
    {"1/0", Evaluator::kDivisionByZero, 0.0},
    {"5 % (2-2)", Evaluator::kDivisionByZero, 0.0},
    {"foo", Evaluator::kUndefinedName, 0.0},
    {"foo(1)", Evaluator::kUndefinedFunction, 0.0},
    {"max(1, 2, 3)", Evaluator::kWrongArgumentCount, 0.0},
    {"sin(1, 2, 3, 4, 5)", Evaluator::kWrongArgumentCount, 0.0},
    {"sin()", Evaluator::kEmptyArgument, 0.0},
    {"()", Evaluator::kEmptyArgument, 0.0},
    {"max(1,)", Evaluator::kEmptyArgument, 0.0},
    {"max(,1)", Evaluator::kEmptyArgument, 0.0},
    {"", Evaluator::kEmptyExpression, 0.0},
    {"  \t ", Evaluator::kEmptyExpression, 0.0},
};

TEST_P(EvaluatorExpressions, GivesTheValueOrTheErrorCode)
{
    const ExpressionCase& row = GetParam();
    Evaluator evaluator;
    // Starts at -1, so the check proves Evaluate writes value, including the 0 on an error.
    double value = -1.0;
    EXPECT_EQ(evaluator.Evaluate(row.expression, value), row.error);
    EXPECT_NEAR(value, row.value, 1e-12);
    // LastError must carry the same code as the return value.
    EXPECT_EQ(evaluator.LastError().code, row.error);
}

INSTANTIATE_TEST_SUITE_P(Table, EvaluatorExpressions, ::testing::ValuesIn(kExpressions));

TEST(Evaluator, VariablesAreSetReadRemovedAndCaseInsensitive)
{
    Evaluator evaluator;
    double value = 0.0;
    // Assigned as Gain and read as gain: the text is lower-cased before parsing.
    ASSERT_EQ(evaluator.Evaluate("Gain = 3", value), Evaluator::kOk);
    ASSERT_EQ(evaluator.Evaluate("gain * 2", value), Evaluator::kOk);
    EXPECT_EQ(value, 6.0);
    // SetVariable lower-cases its name, so X and x are one variable.
    ASSERT_TRUE(evaluator.SetVariable("X", 0.25));
    ASSERT_EQ(evaluator.Evaluate("x*4", value), Evaluator::kOk);
    EXPECT_EQ(value, 1.0);
    // A variable hides a constant of its name.
    ASSERT_EQ(evaluator.Evaluate("pi = 3", value), Evaluator::kOk);
    ASSERT_EQ(evaluator.Evaluate("pi", value), Evaluator::kOk);
    EXPECT_EQ(value, 3.0);
    // "name =" and nothing removes it.
    ASSERT_EQ(evaluator.Evaluate("gain =", value), Evaluator::kOk);
    EXPECT_EQ(evaluator.Evaluate("gain", value), Evaluator::kUndefinedName);
}

TEST(Evaluator, FiftyVariableSlotsThenErrorFive)
{
    Evaluator evaluator;
    double value = 0.0;
    // Fills every slot, v0 to v49.
    for (int32_t i = 0; i < Evaluator::kMaxVariables; ++i)
        ASSERT_EQ(evaluator.Evaluate("v" + std::to_string(i) + " = " + std::to_string(i), value),
                  Evaluator::kOk);
    // The 51st name fails with kNoFreeVariable and value 0, although the assignment parsed.
    EXPECT_EQ(evaluator.Evaluate("one_more = 1", value), Evaluator::kNoFreeVariable);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(evaluator.Evaluate("v49 = 7", value), Evaluator::kOk); // an existing one can still be set
    // Removing v49 frees a slot, so one_more fits afterwards.
    EXPECT_EQ(evaluator.Evaluate("v49 =", value), Evaluator::kOk);
    EXPECT_EQ(evaluator.Evaluate("one_more = 1", value), Evaluator::kOk);
}

// No fixed buffers: long expressions and names are read whole; nesting too deep to recurse safely is
// refused rather than exhausting the stack.
TEST(Evaluator, LongTextsAndDeepNestingAreHandled)
{
    Evaluator evaluator;
    double value = 0.0;
    std::string sum = "1";
    // The 2000 additions run in ParseAdditive's loop, not through recursion, so no depth limit
    // applies.
    for (int32_t i = 0; i < 2000; ++i)
        sum += " + 1";
    ASSERT_EQ(evaluator.Evaluate(sum, value), Evaluator::kOk);
    EXPECT_EQ(value, 2001.0);

    const std::string name(300, 'a');
    ASSERT_EQ(evaluator.Evaluate(name + " = 2", value), Evaluator::kOk);
    ASSERT_EQ(evaluator.Evaluate(name + " * 3", value), Evaluator::kOk);
    EXPECT_EQ(value, 6.0);
    // The token in LastError is the whole 301-character name, not cut short.
    EXPECT_EQ(evaluator.Evaluate(name + "b", value), Evaluator::kUndefinedName);
    EXPECT_EQ(evaluator.LastError().token, name + "b");

    // 100 levels stay within the kMaxDepth of 200.
    const std::string nested = std::string(100, '(') + "2" + std::string(100, ')');
    ASSERT_EQ(evaluator.Evaluate(nested, value), Evaluator::kOk);
    EXPECT_EQ(value, 2.0);
    const std::string tooDeep = std::string(100000, '(') + "2" + std::string(100000, ')');
    EXPECT_EQ(evaluator.Evaluate(tooDeep, value), Evaluator::kUnexpected);
    // Only one sign is read per factor, so the second '-' fails at once as an unexpected token.
    EXPECT_EQ(evaluator.Evaluate(std::string(100000, '-') + "1", value), Evaluator::kUnexpected);
}

// Each evaluator keeps its own last error.
TEST(Evaluator, LastErrorBelongsToTheEvaluator)
{
    Evaluator failing;
    Evaluator working;
    double value = 0.0;
    ASSERT_EQ(failing.Evaluate("1 + foo", value), Evaluator::kUndefinedName);
    ASSERT_EQ(working.Evaluate("1 + 1", value), Evaluator::kOk);
    EXPECT_EQ(failing.LastError().code, Evaluator::kUndefinedName);
    EXPECT_EQ(failing.LastError().token, "foo");
    EXPECT_EQ(working.LastError().code, Evaluator::kOk);
}

TEST(Evaluator, NumbersIgnoreTheProcessLocale)
{
    // Copied into a string because the next setlocale call may overwrite the text that the
    // returned pointer refers to.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no German locale installed";
    Evaluator evaluator;
    double value = 0.0;
    const int32_t error = evaluator.Evaluate("1.5 * 2", value);
    // Restored right after the call under test and before any check, so later tests run under the
    // saved locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(error, Evaluator::kOk);
    EXPECT_EQ(value, 3.0);
}
} // namespace
