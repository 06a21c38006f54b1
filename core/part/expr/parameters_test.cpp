/*
 * Checks how a list of parameters becomes a scope of values and errors, and how single fields are
 * then evaluated against such a scope. The small cases flatten the scope into one map of strings,
 * so a whole result is compared at once. Generated lists of 100,000 parameters cover long chains
 * and loops, where a recursive walk could overflow the stack and a quadratic one would take far
 * too long. One test calls order_parameters name by name with shared marks and scope, as
 * resolve_parameters does inside.
 */
#include "core/part/expr/parameters.hpp"

#include "base/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace vantorel::core::part {
namespace {

Parameter param(std::string name, Expr value) {
  Parameter p;
  p.name = std::move(name);
  p.value = std::move(value);
  return p;
}

// A scope written out: values, then errors, in name order.
using Outcome = std::map<std::string, std::string>;

// Without the check, a name in both maps would go unnoticed, because the error would overwrite the
// value. std::to_string keeps six decimals, so 2 becomes "= 2.000000" and smaller differences are
// not seen here.
Outcome outcome(const ParameterScope& scope) {
  Outcome out;
  for (const auto& [name, value] : scope.values) out[name] = "= " + std::to_string(value);
  for (const auto& [name, error] : scope.errors) {
    EXPECT_FALSE(out.contains(name)) << name << " has a value and an error";
    out[name] = error;
  }
  return out;
}

// Must format as outcome does, or no expected value would match.
std::string is(double v) { return "= " + std::to_string(v); }

TEST(ParameterOrdering, ResolvesEachParameterWithItsValueOrReason) {
  struct Case {
    const char* what;
    std::vector<Parameter> parameters;
    Outcome expected;
  };
  // In the loop entered from outside, the path is d, a, b, c when c names a again. The message
  // starts at a's index 1, so a, b and c get it, and d, still without an error, ends as a
  // dependant of a. In max(x, q) the error of x is found before evaluation, so the unknown q is
  // never reported. A duplicate gets its error before the walk starts, so d has no value, not even
  // the first one.
  const Case cases[] = {
      {"empty list", {}, {}},
      {"forward reference", {param("b", "a * 3"), param("a", 2)}, {{"a", is(2)}, {"b", is(6)}}},
      {"self reference", {param("a", "a + 1")}, {{"a", "cycle: a -> a"}}},
      {"loop of three",
       {param("a", "b"), param("b", "c"), param("c", "a")},
       {{"a", "cycle: a -> b -> c -> a"},
        {"b", "cycle: a -> b -> c -> a"},
        {"c", "cycle: a -> b -> c -> a"}}},
      {"loop entered from outside",
       {param("d", "a + 1"), param("a", "b"), param("b", "c"), param("c", "a")},
       {{"a", "cycle: a -> b -> c -> a"},
        {"b", "cycle: a -> b -> c -> a"},
        {"c", "cycle: a -> b -> c -> a"},
        {"d", "depends on invalid parameter 'a'"}}},
      {"two-way loop and a dependant",
       {param("a", "b"), param("b", "a"), param("c", "a")},
       {{"a", "cycle: a -> b -> a"},
        {"b", "cycle: a -> b -> a"},
        {"c", "depends on invalid parameter 'a'"}}},
      {"first invalid name decides",
       {param("x", "1/0"), param("y", "x + 1"), param("z", "max(x, q)")},
       {{"x", "division by zero"},
        {"y", "depends on invalid parameter 'x'"},
        {"z", "depends on invalid parameter 'x'"}}},
      {"syntax error", {param("x", "2 +")}, {{"x", "syntax error in \"2 +\": unexpected end of expression"}}},
      {"unknown name", {param("z", "w + 1")}, {{"z", "unknown name 'w'"}}},
      {"duplicate name",
       {param("d", 5), param("e", "d"), param("d", 6)},
       {{"d", "duplicate parameter name"}, {"e", "depends on invalid parameter 'd'"}}},
      {"pi is no parameter", {param("p", "2*pi")}, {{"p", is(6.283185307179586)}}},
      {"a number needs no parsing", {param("n", 7)}, {{"n", is(7)}}},
      {"names are case-sensitive", {param("W", 1), param("w", "W + 1")}, {{"W", is(1)}, {"w", is(2)}}},
      {"too deep", {param("t", std::string(1001, '-') + "1")},
       {{"t", "syntax error in \"" + std::string(1001, '-') +
                  "1\": expression is nested too deeply (more than 1000 levels)"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(resolve_parameters(c.parameters)), c.expected) << c.what;
  }
}

// Compares the doubles themselves, since the text form used above rounds to six decimals.
TEST(ParameterOrdering, KeepsExactValues) {
  const ParameterScope scope = resolve_parameters({param("p", "2*pi"), param("q", "p / 3")});
  EXPECT_EQ(scope.values.at("p"), 6.283185307179586);
  EXPECT_EQ(scope.values.at("q"), 6.283185307179586 / 3);
}

// p0 = p1 + 1, p1 = p2 + 1, ..., the last = 0: resolved without recursion.
std::vector<Parameter> chain(int count, bool closed) {
  std::vector<Parameter> parameters;
  for (int i = 0; i < count; ++i) {
    // The last link of a closed chain wraps to p0: chain(3, true) gives p0 = p1 + 1, p1 = p2 + 1,
    // p2 = p0 + 1. In an open chain the last name goes unused, because that parameter is the
    // number 0.
    const std::string next = "p" + std::to_string(i + 1 == count && closed ? 0 : i + 1);
    if (i + 1 == count && !closed) {
      parameters.push_back(param("p" + std::to_string(i), 0));
    } else {
      parameters.push_back(param("p" + std::to_string(i), next + " + 1"));
    }
  }
  return parameters;
}

TEST(ParameterOrdering, ResolvesALongChainWithoutRecursion) {
  const ParameterScope scope = resolve_parameters(chain(100000, false));
  EXPECT_TRUE(scope.errors.empty());
  // 99,999 links each add 1 to the 0 at the end.
  EXPECT_EQ(scope.values.at("p0"), 99999.0);
  EXPECT_EQ(scope.values.at("p99999"), 0.0);
}

TEST(ParameterOrdering, ShortensTheMessageOfAVeryLongLoop) {
  const ParameterScope scope = resolve_parameters(chain(100000, true));
  ASSERT_EQ(scope.errors.size(), 100000u);
  std::string expected = "cycle: ";
  for (int i = 0; i < 100; ++i) expected += "p" + std::to_string(i) + " -> ";
  expected += "... (99900 more) -> p0";
  EXPECT_EQ(scope.errors.at("p0"), expected);
  // p77777 is not among the 100 listed names, yet as a member of the loop it carries the same
  // message.
  EXPECT_EQ(scope.errors.at("p77777"), expected);
  // a loop of 100 is listed whole
  const ParameterScope short_loop = resolve_parameters(chain(100, true));
  EXPECT_EQ(short_loop.errors.at("p5").find("..."), std::string::npos);
}

// Every link of a long chain also names the chain's head: 100,000 loops
// through one path, each reported in time proportional to what it marks.
TEST(ParameterOrdering, ManyLoopsThroughALongPathStayLinear) {
  std::vector<Parameter> parameters;
  const int count = 100000;
  for (int i = 0; i < count; ++i) {
    // The next link is named before p0, so the walk reaches p99999 before it meets any loop. That
    // loop gives every name its message; each of the other 99,999 then finds no name on the path
    // without one and returns before building any text.
    const std::string next = i + 1 < count ? "p" + std::to_string(i + 1) + " + " : "";
    parameters.push_back(param("p" + std::to_string(i), next + "p0"));
  }
  const ParameterScope scope = resolve_parameters(parameters);
  ASSERT_EQ(scope.errors.size(), static_cast<std::size_t>(count));
  // The deepest link closes the first loop, which reaches back to p0 and
  // marks the whole path.
  std::string expected = "cycle: ";
  for (int i = 0; i < 100; ++i) expected += "p" + std::to_string(i) + " -> ";
  expected += "... (99900 more) -> p0";
  EXPECT_EQ(scope.errors.at("p0"), expected);
  EXPECT_EQ(scope.errors.at("p99999"), expected);
}

TEST(ParameterOrdering, StepsCanBeDrivenOneNameAtATime) {
  ParsedParameters parsed;
  parsed.emplace("a", parse_expression("b + 1").value());
  parsed.emplace("b", parse_expression("2").value());
  parsed.emplace("bad", std::string("syntax error in \"(\": unexpected end of expression"));
  ParameterMarks marks;
  ParameterScope scope;
  std::vector<std::string> path;
  order_parameters("a", parsed, marks, path, scope);
  // Each finished frame takes its name off the path again, so the same vector serves the next
  // call.
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(scope.values.at("a"), 3.0);
  EXPECT_EQ(scope.values.at("b"), 2.0);
  order_parameters("nobody", parsed, marks, path, scope);
  // A name that is not in the parsed map gets no mark, value or error; whoever refers to it
  // reports it as unknown.
  EXPECT_FALSE(marks.contains("nobody"));
  order_parameters("bad", parsed, marks, path, scope);
  EXPECT_EQ(scope.errors.at("bad"), "syntax error in \"(\": unexpected end of expression");
  EXPECT_EQ(marks.at("bad"), ParameterMark::kDone);
}

TEST(EvaluateExpr, WrapsEachFailureForItsField) {
  const ParameterScope scope = resolve_parameters(
      {param("w", 4), param("d", 1), param("d", 2), param("x", "1/0")});
  struct Case {
    Expr expr;
    std::string result;  // a value as text, or the message
  };
  // Invalid parameters are looked for in the whole expression before it is evaluated, so "q + x"
  // blames x although the unknown q comes first. The ten million characters are cut to 120 and an
  // ellipsis in both places where the text appears.
  const Case cases[] = {
      {Expr(2.5), "2.5"},
      {Expr("w * 2"), "8"},
      {Expr(std::numeric_limits<double>::infinity()), "inf is not a finite number"},
      {Expr(-std::numeric_limits<double>::infinity()), "-inf is not a finite number"},
      {Expr(std::nan("")), "NaN is not a finite number"},
      {Expr("2 +"), "in expression \"2 +\": unexpected end of expression"},
      {Expr("d * 2"), "parameter 'd' is invalid: duplicate parameter name"},
      {Expr("q + x"), "parameter 'x' is invalid: division by zero"},
      {Expr("q"), "in expression \"q\": unknown name 'q'"},
      {Expr("w / 0"), "in expression \"w / 0\": division by zero"},
      // A long input is quoted by its head, in the text and in the reason.
      {Expr(std::string(10'000'000, 'q')), "in expression \"" + std::string(120, 'q') +
                                               "\u2026\": unknown name '" + std::string(120, 'q') +
                                               "\u2026'"},
  };
  for (const Case& c : cases) {
    auto value = evaluate_expr(scope, c.expr);
    const std::string got = value ? base::plain_number(value.value()) : value.error();
    EXPECT_EQ(got, c.result);
  }
}

TEST(EvaluateExpr, FeatureFieldsNameTheFieldAndMember) {
  const ParameterScope scope = resolve_parameters({param("r", 3)});
  auto radius = evaluate_feature_expr(scope, Expr("r * 2"), "radius");
  ASSERT_TRUE(radius);
  EXPECT_EQ(radius.value(), 6.0);
  auto bad = evaluate_feature_expr(scope, Expr("r / 0"), "radius");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "radius: in expression \"r / 0\": division by zero");

  auto pair = evaluate_feature_pair(scope, {Expr("r"), Expr(-1)}, "axis.origin");
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair.value()[0], 3.0);
  EXPECT_EQ(pair.value()[1], -1.0);
  // Both members are unknown, but the pair stops at the first failure, so [0] alone is reported.
  auto first = evaluate_feature_pair(scope, {Expr("s"), Expr("t")}, "axis.direction");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "axis.direction[0]: in expression \"s\": unknown name 's'");
  auto second = evaluate_feature_pair(scope, {Expr(1), Expr("t")}, "axis.direction");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "axis.direction[1]: in expression \"t\": unknown name 't'");
}

}  // namespace
}  // namespace vantorel::core::part
