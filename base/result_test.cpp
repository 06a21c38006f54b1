/*
 * Exercises Result from construction to the chained calls, for plain, same-typed, move-only and
 * void values. Most cases start from parse_digit, which yields either side on demand, and a call
 * counter shows whether a step ran at all.
 */
#include "base/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vantorel::base {
namespace {

using Parsed = Result<int, std::string>;

// Both returns rely on the implicit constructors: Err<std::string> fills the error side, the int
// the value side.
Parsed parse_digit(char c) {
  if (c < '0' || c > '9') return Err(std::string("not a digit: ") + c);
  return c - '0';
}

TEST(Result, HoldsEitherSideThroughEveryConstruction) {
  const Parsed seven = parse_digit('7');
  const Parsed bad = parse_digit('x');
  ASSERT_TRUE(seven.has_value());
  ASSERT_TRUE(static_cast<bool>(seven));
  EXPECT_EQ(seven.value(), 7);
  EXPECT_EQ(*seven, 7);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "not a digit: x");

  EXPECT_EQ(Parsed::ok(3), Parsed(3));
  // Err("e") deduces a const char*, which the converting constructor turns into the std::string
  // error.
  EXPECT_EQ(Parsed::err("e"), Parsed(Err("e")));
  EXPECT_NE(Parsed::ok(3), Parsed::err("3"));
}

// With the same type on both sides the side is kept apart, not the value.
TEST(Result, SameTypeOnBothSidesKeepsTheSide) {
  using Text = Result<std::string, std::string>;
  // The variant is built and compared by index, so equal texts on different sides stay unequal.
  const Text value = Text::ok("a");
  const Text error = Text::err("a");
  EXPECT_TRUE(value.has_value());
  EXPECT_FALSE(error.has_value());
  EXPECT_NE(value, error);
  EXPECT_EQ(error.value_or("fallback"), "fallback");
}

TEST(Result, AskingForTheMissingSidePanicsWithAClearText) {
  const Parsed bad = parse_digit('?');
  try {
    (void)bad.value();
    FAIL() << "value() of an error returned";
  } catch (const KernelPanic& stop) {
    // The error converts to std::string_view, so its text is appended to the message; Code below
    // does not, and gives the bare message.
    EXPECT_STREQ(stop.what(),
                 "Result::value() called on an error: not a digit: ?");
  }
  EXPECT_THROW((void)parse_digit('1').error(), KernelPanic);

  struct Code {
    int number;
  };
  const Result<int, Code> coded = Err(Code{4});
  try {
    (void)coded.value();
    FAIL() << "value() of an error returned";
  } catch (const KernelPanic& stop) {
    EXPECT_STREQ(stop.what(), "Result::value() called on an error");
  }
}

TEST(Result, ValueOrMapAndThenPassErrorsThrough) {
  EXPECT_EQ(parse_digit('4').value_or(-1), 4);
  EXPECT_EQ(parse_digit('z').value_or(-1), -1);

  const auto twice = [](int v) { return 2.5 * v; };
  // map takes its value type from the function: 2.5 · 2 makes a Result<double, ...> out of an int.
  const Result<double, std::string> mapped = parse_digit('2').map(twice);
  EXPECT_EQ(mapped.value(), 5.0);
  EXPECT_EQ(parse_digit('z').map(twice).error(), "not a digit: z");

  const auto tagged = parse_digit('z').map_error(
      [](const std::string& e) { return e.size(); });
  // map_error changes the error type in the same way, here to the text's length, 14.
  EXPECT_EQ(tagged.error(), std::string("not a digit: z").size());

  // The return type is spelled out because the two returns have different types, which deduction
  // would reject.
  const auto at_most_five = [](int v) -> Parsed {
    if (v > 5) return Err("too big");
    return v;
  };
  EXPECT_EQ(parse_digit('3').and_then(at_most_five).value(), 3);
  // 9 parses, then fails in the second step; 'x' fails in the first, and its error passes by
  // without the second being called.
  EXPECT_EQ(parse_digit('9').and_then(at_most_five).error(), "too big");
  EXPECT_EQ(parse_digit('x').and_then(at_most_five).error(), "not a digit: x");
}

TEST(Result, MoveOnlyValuesLeaveByValue) {
  using Owned = Result<std::unique_ptr<int>, std::string>;
  Owned owned = std::make_unique<int>(11);
  // std::move selects the overload that returns by value, which moves the pointer out. owned still
  // counts as holding a value, but a null one.
  std::unique_ptr<int> taken = std::move(owned).value();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 11);

  const auto make = [] { return Owned(std::make_unique<int>(12)); };
  EXPECT_EQ(*make().value(), 12);
  // operator-> has no ref qualifier, so it works on a temporary, which lives until the full
  // expression ends.
  EXPECT_EQ(make()->get() != nullptr, true);
}

TEST(Result, VoidValueCarriesOnlySuccessOrError) {
  using Done = Result<void, std::string>;
  const Done ok;
  const Done failed = Err("disk full");
  EXPECT_TRUE(ok.has_value());
  EXPECT_NO_THROW(ok.value());
  EXPECT_EQ(Done::ok(), ok);
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.error(), "disk full");
  EXPECT_THROW(failed.value(), KernelPanic);
  EXPECT_THROW((void)ok.error(), KernelPanic);

  int calls = 0;
  // For a void Result the function is called without an argument.
  const Result<int, std::string> counted = ok.map([&] { return ++calls; });
  EXPECT_EQ(counted.value(), 1);
  // The function must not run on an error, so the counter stays at 1.
  EXPECT_FALSE(failed.map([&] { return ++calls; }));
  EXPECT_EQ(calls, 1);

  // A function returning void turns Result<int, ...> into Result<void, ...>; the counter goes from
  // 1 to 1 + 5 = 6.
  const Done chained = parse_digit('5').map([&](int v) { calls += v; });
  EXPECT_TRUE(chained);
  EXPECT_EQ(calls, 6);
}

}  // namespace
}  // namespace vantorel::base
