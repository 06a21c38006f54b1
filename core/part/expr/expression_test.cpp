/*
 * Checks expression parsing and evaluation from the text to the final value or error sentence. Two
 * tables drive most of it through evaluate, which parses, then evaluates with a fixed lookup, and
 * returns the first error of either stage. The remaining tests call the parser and the name
 * collector directly, or feed in generated texts of up to 100,000 repeated pieces to probe the
 * nesting limit. One test repeats the deepest accepted shapes on a thread with a small stack,
 * where an overflow would end the process and not just fail an assertion.
 */
#include "core/part/expr/expression.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <string>
#include <vector>

namespace vantorel::core::part {
namespace {

// w and h as parameters; every other name is unknown.
std::optional<double> lookup(const std::string& name) {
  if (name == "w") return 12.5;
  if (name == "h") return 7.25;
  // Differs from the real constant, so an evaluator that asked the lookup for pi would return 3
  // and fail the tests that expect 3.141592653589793.
  if (name == "pi") return 3.0;  // never consulted
  return std::nullopt;
}

base::Result<double, std::string> evaluate(const std::string& text) {
  auto tree = parse_expression(text);
  if (!tree) return base::Err(tree.error());
  return call_expression_function(tree.value(), lookup);
}

struct ValueCase {
  const char* text;
  double value;
};

// Expected values computed with python3's math module, the same formulas
// (degrees through 0.017453292519943295 and 57.29577951308232).
constexpr ValueCase kValues[] = {
    {"8-3-2", 3.0},
    {"8/4/2", 1.0},
    {"2^3^2", 512.0},
    {"-2^2", -4.0},
    {"2^-1", 0.5},
    {"--3", 3.0},
    {"+-+3", -3.0},
    {"2*-3", -6.0},
    {"2--3", 5.0},
    {"(1+1)^2", 4.0},
    {"sqrt(2)^2", 2.0000000000000004},
    {"2e3", 2000.0},
    {"2E+3", 2000.0},
    {".5", 0.5},
    {"5.", 5.0},
    {"1.e5", 100000.0},
    {"1e-400", 0.0},
    {"1e-310", 1e-310},
    {" \t\n\f\r3 ", 3.0},
    {"w/2 + 3", 9.25},
    {"atan2(h, w)", 30.113733150982437},
    {"atan2 (1, 1)", 45.0},
    {"atan2(1, -1)", 135.0},
    {"acos(-1)", 180.0},
    {"asin(0.5)", 30.000000000000004},
    {"atan(1)", 45.0},
    {"sin(30)", 0.49999999999999994},
    {"cos(60)", 0.5000000000000001},
    {"tan(45)", 0.9999999999999999},
    {"tan(90)", 1.633123935319537e+16},
    {"sin(w) * cos(h) + tan(w - h)", 0.3065962600012676},
    {"round(2.5)", 3.0},
    {"round(-2.5)", -3.0},
    {"round(0.49999999999999994)", 0.0},
    {"floor(-1.5)", -2.0},
    {"ceil(-1.5)", -1.0},
    {"min(3, 1, 2)", 1.0},
    {"max(-1)", -1.0},
    {"abs(-w)", 12.5},
    {"sqrt(w*h)", 9.519716382329886},
    {"sqrt(-0)", 0.0},
    {"pi", 3.141592653589793},
    {"2*pi", 6.283185307179586},
    {"w ^ 0.5 / h", 0.4876598490941707},
    {"0.1 + 0.2", 0.30000000000000004},
    {"1 - 1e-17", 1.0},
};

// The comparison is exact, with no tolerance, so a change in the order of floating-point
// operations can fail a row. It cannot see the sign of a zero, because -0.0 == 0.0.
TEST(Expression, EvaluatesLikeTheMathOracle) {
  for (const ValueCase& c : kValues) {
    auto value = evaluate(c.text);
    ASSERT_TRUE(value) << c.text << ": " << value.error();
    EXPECT_EQ(value.value(), c.value) << c.text;
  }
}

TEST(Expression, NegatingZeroGivesNegativeZero) {
  auto value = evaluate("-0");
  ASSERT_TRUE(value);
  EXPECT_TRUE(std::signbit(value.value()));
}

struct ErrorCase {
  const char* text;
  const char* message;
};

// Several rows pin which error wins. "foo(" reports the unknown function and not the missing
// argument, and "1/0 + q" stops at the division before q is reported. Others pin the scanner:
// "1e5.5" splits into 1e5 and .5, so the leftover is number 0.5, and "2 3.50" shows that a number
// is printed from its value and not from its spelling.
constexpr ErrorCase kErrors[] = {
    // scanning
    {"", "empty expression"},
    {"  \t", "empty expression"},
    {"#", "unexpected character '#'"},
    {"2 \xC3\x97 3", "unexpected character '\xC3\x97'"},
    {"1 + \xF0\x9F\x99\x82", "unexpected character '\xF0\x9F\x99\x82'"},
    {"1 + \xC3", "unexpected character '\xEF\xBF\xBD'"},
    {".", "unexpected character '.'"},
    {"1 +\v2", "unexpected character '\v'"},
    {"1.2.3", "invalid number '1.2.3'"},
    {"1..", "invalid number '1..'"},
    // parsing
    {"2 *", "unexpected end of expression"},
    {"-", "unexpected end of expression"},
    {"* 2", "unexpected '*'"},
    {"()", "unexpected ')'"},
    {"(1+2", "missing ')'"},
    {"1)", "unexpected ')'"},
    {"1 2", "unexpected number 2"},
    {"2 3.50", "unexpected number 3.5"},
    {"1e5.5", "unexpected number 0.5"},
    {"1 1e30", "unexpected number 1000000000000000000000000000000"},
    {"a b", "unexpected name 'b'"},
    {"2x", "unexpected name 'x'"},
    {"2e", "unexpected name 'e'"},
    {"2e+", "unexpected name 'e'"},
    {"min()", "min() needs at least one argument"},
    {"sin()", "sin() takes 1 argument(s), got 0"},
    {"sin(1, 2)", "sin() takes 1 argument(s), got 2"},
    {"atan2(1)", "atan2() takes 2 argument(s), got 1"},
    {"min(1,", "unexpected end of expression"},
    {"min(1", "expected ',' or ')' in call to min"},
    {"min(1 2)", "expected ',' or ')' in call to min"},
    {"min(1,)", "unexpected ')'"},
    {"foo(1)", "unknown function 'foo'"},
    {"foo(", "unknown function 'foo'"},
    {"pi(1)", "unknown function 'pi'"},
    {"SIN(1)", "unknown function 'SIN'"},
    // evaluation
    {"asin(2)", "asin() argument out of range"},
    {"acos(-1.5)", "acos() argument out of range"},
    {"sqrt(-1)", "sqrt() argument out of range"},
    {"1/0", "division by zero"},
    {"1/-0", "division by zero"},
    {"0/0", "division by zero"},
    {"1e999", "result is not a finite number"},
    {"0^-1", "result is not a finite number"},
    {"(-8)^(1/3)", "result is not a finite number"},
    {"1e308 * 10 - 1e308 * 10", "result is not a finite number"},
    {"w + q", "unknown name 'q'"},
    {"PI", "unknown name 'PI'"},
    {"1/0 + q", "division by zero"},
};

TEST(Expression, RefusesWithItsSentence) {
  for (const ErrorCase& c : kErrors) {
    auto value = evaluate(c.text);
    ASSERT_FALSE(value) << c.text;
    EXPECT_EQ(value.error(), c.message) << c.text;
  }
}

TEST(Expression, PiIgnoresTheLookup) {
  auto value = evaluate("pi");
  ASSERT_TRUE(value);
  EXPECT_EQ(value.value(), 3.141592653589793);
  auto tree = parse_expression("w");
  ASSERT_TRUE(tree);
  // With an empty lookup w is reported as unknown, so a caller may evaluate without supplying any
  // names.
  auto missing = call_expression_function(tree.value(), {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "unknown name 'w'");
}

TEST(Expression, CollectsNamesInOrderOfFirstAppearance) {
  struct Case {
    const char* text;
    std::vector<std::string> given;
    std::vector<std::string> names;
  };
  // Names from the given list keep their places and are not added twice: with {b, c} given, a + d
  // + b appends just a and d. pi and function names are left out, while a function's arguments are
  // collected, and b and B count as different names.
  const Case cases[] = {
      {"a + b*a + pi + sin(c) + B", {}, {"a", "b", "c", "B"}},
      {"2*pi", {}, {}},
      {"-(x ^ y) / max(z, x)", {}, {"x", "y", "z"}},
      {"a + d + b", {"b", "c"}, {"b", "c", "a", "d"}},
  };
  for (const Case& c : cases) {
    auto tree = parse_expression(c.text);
    ASSERT_TRUE(tree) << c.text;
    std::vector<std::string> names = c.given;
    collect_expression_names(tree.value(), names);
    EXPECT_EQ(names, c.names) << c.text;
  }
}

std::string repeated(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// A sum of `terms` ones: a left chain of terms - 1 operators.
std::string long_sum(int terms) { return "1" + repeated("+1", terms - 1); }

// Parentheses, minus signs, powers, calls and left-leaning sums are each held to the limit.
// long_sum(1001) has 1000 operators and passes; long_sum(1002) has 1001 and fails. The 100,000
// unclosed parentheses must give the depth error and not a missing ')', so the depth check comes
// first.
TEST(Expression, RefusesTreesNestedPastTheLimit) {
  const std::string too_deep = "expression is nested too deeply (more than 1000 levels)";
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {repeated("(", 1000) + "1" + repeated(")", 1000), true},
      {repeated("(", 1001) + "1" + repeated(")", 1001), false},
      {repeated("(", 100000), false},
      {repeated("-", 1000) + "1", true},
      {repeated("-", 1001) + "1", false},
      {repeated("-", 100000) + "1", false},
      {repeated("1^", 1000) + "2", true},
      {repeated("1^", 1001) + "2", false},
      {repeated("sin(", 1001) + "1" + repeated(")", 1001), false},
      {long_sum(1001), true},
      {long_sum(1002), false},
      {long_sum(100000), false},
      {"1" + repeated("*1", 100000), false},
      // many leading plus signs are skipped, not nested
      {repeated("+", 100000) + "1", true},
  };
  for (const Case& c : cases) {
    auto value = evaluate(c.text);
    if (c.accepted) {
      EXPECT_TRUE(value) << c.text.substr(0, 40) << ": " << value.error();
    } else {
      // The texts run to 100,000 characters and more, so a failure prints just the first 40.
      ASSERT_FALSE(value) << c.text.substr(0, 40);
      EXPECT_EQ(value.error(), too_deep) << c.text.substr(0, 40);
    }
  }
}

// The deepest accepted trees parse and evaluate on a thread with a 2 MB
// stack (half of a pool worker's), even with the sanitizers' larger frames.
TEST(Expression, DeepestTreesFitAWorkerThreadStack) {
  // Static, because pthread_create takes a plain function pointer and so the lambda cannot
  // capture; statics are reachable without a capture. The last text has 500 parentheses around 499
  // operators, 999 levels if the two add up.
  static const std::string kTexts[] = {
      repeated("(", 1000) + "1" + repeated(")", 1000),
      repeated("-", 1000) + "1",
      repeated("sin(", 1000) + "1" + repeated(")", 1000),
      repeated("1^", 1000) + "2",
      repeated("(", 500) + long_sum(500) + repeated(")", 500),
  };
  static int evaluated = 0;
  // The initializer above runs once per process, so a repeated run of the test needs this reset.
  evaluated = 0;
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 2 << 20), 0);
  pthread_t thread;
  auto run = [](void*) -> void* {
    for (const std::string& text : kTexts) {
      if (evaluate(text)) ++evaluated;
    }
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, nullptr), 0);
  // evaluated is a plain int written by the thread; joining first keeps the read below from racing
  // with it.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  // Must equal the number of texts above.
  EXPECT_EQ(evaluated, 5);
}

TEST(Expression, ManyArgumentsStayOneLevel) {
  std::string text = "max(0";
  // Adds 19,999 arguments whose names cycle through a1 to a4999 and a0. a0 first appears at i =
  // 5000, so a1 leads the 5000 distinct names.
  for (int i = 1; i < 20000; ++i) text += ", a" + std::to_string(i % 5000);
  text += ")";
  auto tree = parse_expression(text);
  ASSERT_TRUE(tree);
  std::vector<std::string> names;
  collect_expression_names(tree.value(), names);
  EXPECT_EQ(names.size(), 5000u);
  EXPECT_EQ(names.front(), "a1");
}

}  // namespace
}  // namespace vantorel::core::part
