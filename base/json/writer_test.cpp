// The writer's spellings and layouts; records and enums written back in the
// forms their readers accept.
#include "base/json/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "base/json/spelling.hpp"

namespace vantorel::base::json {
namespace {

// With no container open the writer adds no comma or indent, so the text is the number's spelling
// alone.
std::string float_text(double v) {
  Writer w;
  w.f64(v);
  return w.text();
}

TEST(Writer, FloatsInShortestDigitsWithTheLayoutByMagnitude) {
  struct Case {
    double value;
    const char* text;
  };
  // The neighbours of each switch of layout matter most: 9999999999999998.0 is still written out
  // while 1e16 takes an exponent, and 1e-5 is written out while 1e-7 is not.
  const Case cases[] = {
      {1.0, "1.0"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},
      {1.5e17, "1.5e17"},
      {123456789012345680.0, "1.2345678901234568e17"},
      {1e-5, "0.00001"},
      {1.5e-5, "0.000015"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      // An exact tie between two shortest digit strings goes to even.
      {1.0 + std::ldexp(1.0, -17), "1.0000076293945312"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(float_text(c.value), c.text) << c.value;
}

TEST(Writer, SingleFloatsInTheirOwnShortestDigits) {
  struct Case {
    float value;
    const char* text;     // the default spelling
    const char* integer;  // under the integer rule
  };
  // The limits differ from those of doubles: a single float goes over to an exponent at 1e13
  // already, while 9999999000000 is still written out. The integer rule has its own limits, so
  // 1e13f gets all its digits there.
  const Case cases[] = {
      {0.1f, "0.1", "0.1"},
      {-2.5f, "-2.5", "-2.5"},
      {1.0f, "1.0", "1"},
      {0.0f, "0.0", "0"},
      {-0.0f, "-0.0", "0"},
      {16777216.0f, "16777216.0", "16777216"},
      {9999999000000.0f, "9999999000000.0", "9999999000000"},
      {1e13f, "1e13", "10000000000000"},
      {1e15f, "1e15", "1000000000000000"},
      {3.4028235e38f, "3.4028235e38", "3.4028235e+38"},
      {1e-6f, "0.000001", "1e-6"},
      {1.5e-7f, "1.5e-7", "1.5e-7"},
      {1e-45f, "1e-45", "1e-45"},
      {std::numeric_limits<float>::quiet_NaN(), "null", "null"},
      {-std::numeric_limits<float>::infinity(), "null", "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_text(c.value), c.text) << c.value;
    // With a spelling set, the float first becomes the double its own shortest digits read to.
    // Widening it directly would spell 0.1f as 0.10000000149011612.
    EXPECT_EQ(to_text(c.value, WriteOptions{false, &append_integer_rule_float}), c.integer) << c.value;
    // The text reads back to the same float.
    if (std::isfinite(c.value)) {
      // Float equality takes -0.0 and 0.0 as equal, so the sign of zero is checked only by the
      // text comparison above.
      EXPECT_EQ(from_text<float>(c.text).value(), c.value) << c.text;
    }
  }
  EXPECT_EQ(to_text(std::vector<float>{0.2f, 0.3f}), "[0.2,0.3]");
}

TEST(Writer, OtherFloatSpellingsGoThroughThePolicy) {
  const FloatSpelling plus_exponent = [](std::string& out, double v) {
    // The spelling is made in a string of its own because `out` already holds the text written so
    // far. At 2.5 it holds "[1e+16,", and a search there would find the earlier exponent and give
    // it a second plus.
    std::string s;
    append_json_float(s, v);
    const auto e = s.find('e');
    if (e != std::string::npos && s[e + 1] != '-') s.insert(e + 1, "+");
    out += s;
  };
  Writer w(WriteOptions{false, plus_exponent});
  w.begin_array();
  w.f64(1e16);
  w.f64(2.5);
  // Integers never pass through the float policy.
  w.u64(7);
  w.end_array();
  EXPECT_EQ(w.text(), "[1e+16,2.5,7]");
}

TEST(Writer, IntegerAndPlainRuleSpellings) {
  struct Case {
    double value;
    const char* integer_rule;
    const char* plain_rule;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The integer rule drops ".0" from whole numbers below 9e15 in magnitude, so 8999999999999999 is
  // bare and 9e15 is not; it also loses the sign of -0.0. The plain rule keeps ".0" and the sign.
  // From 1e16 on both write an exponent with a plus.
  const Case cases[] = {
      {5.0, "5", "5.0"},
      {-3.0, "-3", "-3.0"},
      {2.5, "2.5", "2.5"},
      {-0.0, "0", "-0.0"},
      {0.0, "0", "0.0"},
      {0.1, "0.1", "0.1"},
      {8999999999999999.0, "8999999999999999", "8999999999999999.0"},
      {-8999999999999999.0, "-8999999999999999", "-8999999999999999.0"},
      {9e15, "9000000000000000.0", "9000000000000000.0"},
      {1e15, "1000000000000000", "1000000000000000.0"},
      {1e16, "1e+16", "1e+16"},
      {-1e16, "-1e+16", "-1e+16"},
      {1e-5, "0.00001", "0.00001"},
      {1e-6, "1e-6", "1e-6"},
      {1.5e-7, "1.5e-7", "1.5e-7"},
      {123456789012345678.0, "1.2345678901234568e+17", "1.2345678901234568e+17"},
      {1.2345678901234568e20, "1.2345678901234568e+20", "1.2345678901234568e+20"},
      {18446744073709551615.0, "1.8446744073709552e+19", "1.8446744073709552e+19"},
      {5e-324, "5e-324", "5e-324"},
      {nan, "null", "null"},
      {inf, "null", "null"},
      {-inf, "null", "null"},
  };
  for (const Case& c : cases) {
    std::string integer_rule;
    std::string plain_rule;
    // Both functions append, hence fresh strings for each case. Called directly they must give
    // "null" for NaN and infinities themselves; the writer below never passes them such values.
    append_integer_rule_float(integer_rule, c.value);
    append_plain_float(plain_rule, c.value);
    EXPECT_EQ(integer_rule, c.integer_rule) << c.value;
    EXPECT_EQ(plain_rule, c.plain_rule) << c.value;
    Writer w;  // the per-value spelling goes through the writer's null rule too
    w.f64(c.value, &append_integer_rule_float);
    EXPECT_EQ(w.text(), c.integer_rule) << c.value;
  }
}

TEST(Writer, OneValueOrOneScopeInAnotherSpellingLeavesTheRestAlone) {
  // The text already in the buffer does not count as an element: commas follow the open
  // containers, so none is put after "x=".
  Writer w(WriteOptions{false, &append_plain_float}, "x=");
  w.begin_array();
  w.f64(10.0);
  w.f64(10.0, &append_integer_rule_float);
  {
    FloatSpellingScope scope(w, &append_integer_rule_float);
    w.f64(10.0);
    EXPECT_EQ(w.float_spelling(), &append_integer_rule_float);
  }
  w.f64(10.0);
  // A null spelling means the default one, not the writer's current policy, which would give
  // "1e+16".
  w.f64(1e16, nullptr);
  w.end_array();
  EXPECT_EQ(w.text(), "x=[10.0,10,10,10.0,1e16]");
}

TEST(Writer, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  Writer w;
  // The length is given because the string holds a NUL, which would otherwise end it. The slash,
  // 0x7f and the two bytes of the accented letter must come through unchanged.
  w.string(std::string("a\"b\\c/\n\r\t\b\f\x01\x1f\x7f\0z\xC3\xA9", 18));
  EXPECT_EQ(w.text(), "\"a\\\"b\\\\c/\\n\\r\\t\\b\\f\\u0001\\u001f\x7f\\u0000z\xC3\xA9\"");
}

TEST(Writer, PrettyLayoutIndentsByTwoAndKeepsEmptyContainersShort) {
  // The keys are given out of order; the parsed object sorts them, so both layouts start with "a".
  // Indent is two spaces for each open container: "k" lies in three, hence six.
  const Value v = parse(R"({"b":{},"a":[1,[],{"k":null}],"c":"x"})").value();
  EXPECT_EQ(to_text(v, WriteOptions{true, nullptr}),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    [],\n"
            "    {\n"
            "      \"k\": null\n"
            "    }\n"
            "  ],\n"
            "  \"b\": {},\n"
            "  \"c\": \"x\"\n"
            "}");
  EXPECT_EQ(to_text(v), R"({"a":[1,[],{"k":null}],"b":{},"c":"x"})");
  EXPECT_EQ(to_text(Value(Value::Array{}), WriteOptions{true, nullptr}), "[]");
}

TEST(Writer, WrittenTextReadsBackToAnEqualValue) {
  const char* texts[] = {
      R"({"n":[0,18446744073709551615,-9223372036854775808,-0.0,1e300,5e-324,0.30000000000000004]})",
      R"(["\u0000\u001f\"\\", "é😀", {"": {"": []}}])",
      "[1.0, 1e16, 1.5e-7, 123.456, -1e-5]",
  };
  for (const char* t : texts) {
    const Value v = parse(t).value();
    // Equality tells integers from floats, so 1.0 must be written with its ".0": as "1" it would
    // read back as an integer and differ.
    EXPECT_EQ(parse(to_text(v)).value(), v) << t;
    EXPECT_EQ(parse(to_text(v, WriteOptions{true, nullptr})).value(), v) << t;
  }
}

// Everything a streamed writer may do, done once into text and once into a
// value builder: the built value is what reading the text gives, kind for
// kind (an integer-rule float 5.0 is the integer 5, a single float keeps its
// own digits, a non-finite float is null, a repeated key keeps the last).
void write_everything(Writer& w) {
  w.begin_object();
  // The comma operator runs the calls from left to right, the order the writer needs. The lowest
  // signed value is built by a subtraction because its digits alone do not fit a signed literal.
  // The 7 written as signed must equal the unsigned 7 the reader makes.
  w.key("ints"), w.begin_array(), w.u64(0), w.u64(18446744073709551615ull), w.i64(-9223372036854775807ll - 1),
      w.i64(7), w.end_array();
  w.key("floats"), w.begin_array(), w.f64(-0.0), w.f64(1e16), w.f64(0.1 + 0.2), w.f64(5e-324), w.f64(NAN),
      w.f64(-INFINITY), w.f32(0.1f), w.f32(3.4028235e38f), w.end_array();
  w.key("spelled"), w.begin_array(), w.f64(5.0, append_integer_rule_float), w.f64(-0.0, append_integer_rule_float),
      w.f64(2.5, append_integer_rule_float), w.f64(9e15, append_integer_rule_float), w.f64(1e300, append_plain_float);
  {
    FloatSpellingScope scope(w, append_integer_rule_float);
    w.f64(-3.0);
    w.f32(2.0f);
    // Under a set spelling a builder walks the value instead of taking it over whole, so 4.0 turns
    // into the integer 4 and -0.0 into 0, as in text, while 4.5 stays a float.
    w.value(parse(R"({"x":[4.0,4.5,-0.0],"y":1})").value());
  }
  w.end_array();
  w.key("strings"), w.begin_array(), w.string(std::string_view("\0\x1f\"\\é", 6)), w.string(""), w.end_array();
  w.key("b"), w.boolean(true);
  w.key("a"), w.null();
  // "z" comes before the empty key, so this small object needs reordering too.
  w.key("nested"), w.begin_object(), w.key("z"), w.begin_array(), w.end_array(), w.key(""), w.begin_object(),
      w.end_object(), w.end_object();
  // Replaces the "b" written above; the key-ordered writer has to drop the earlier member's text
  // as well.
  w.key("b"), w.boolean(false);
  w.key("copied"), w.value(parse(R"({"k":[1,-2,3.25,null,"s",{}]})").value());
  w.end_object();
}

TEST(Writer, AValueBuilderBuildsWhatReadingTheTextGives) {
  Writer text;
  write_everything(text);
  Writer builder = Writer::value_builder();
  write_everything(builder);
  ASSERT_TRUE(builder.building());
  const Value built = std::move(builder).value();
  const Value read = parse(text.text()).value();
  EXPECT_EQ(built, read);
  // Text equality also tells -0.0 from 0.0 and an integer from a float.
  EXPECT_EQ(to_text(built), to_text(read));

  Writer scalar = Writer::value_builder();
  scalar.f64(12.0);
  EXPECT_EQ(to_text(std::move(scalar).value()), "12.0");
  // A builder that got no value gives null.
  EXPECT_TRUE(Writer::value_builder().value().is_null());
}

// An object of more members than a short sort takes, in falling key order,
// keys that escape among them (ordered by their bytes, not their escapes),
// one key repeated, objects inside arrays inside objects.
void write_wide(Writer& w) {
  w.begin_object();
  // Forty members exceed the 16 up to which the key-ordered writer uses its insertion sort, so
  // this object takes the stable sort and the two-member ones inside take the short one. By bytes
  // "m10" comes before "m2".
  for (int k = 40; k > 0; --k) {
    w.key("m" + std::to_string(k));
    w.begin_array();
    w.begin_object(), w.key("y"), w.u64(static_cast<std::uint64_t>(k)), w.key("x"), w.f64(k / 8.0),
        w.end_object();
    w.end_array();
  }
  // Only a stable sort leaves this member behind the earlier "m7", and the last of equal keys is
  // the one kept.
  w.key("m7"), w.string("again");
  // By raw bytes the order is a\x01, a!, a"b (0x01, 0x21, 0x22). Sorted by their escaped text,
  // "a!" would come first, since both escapes begin with a backslash (0x5c).
  w.key("a\"b"), w.u64(1);
  w.key("a!"), w.u64(2);
  w.key(std::string_view("a\x01", 2)), w.u64(3);
  w.end_object();
}

TEST(Writer, AKeyOrderedWriterWritesTheTextOfTheValueItsTextReadsTo) {
  for (const FloatSpelling spelling :
       {FloatSpelling{nullptr}, &append_integer_rule_float, &append_plain_float}) {
    for (void (*write)(Writer&) : {&write_everything, &write_wide}) {
      Writer text(WriteOptions{false, spelling});
      write(text);
      Writer ordered = Writer::in_key_order(spelling);
      write(ordered);
      // The expected text is in the default spelling whatever `spelling` is: 1e16 under the
      // integer rule is first "1e+16", reads as a float and ends as "1e16".
      EXPECT_EQ(ordered.text(), to_text(parse(text.text()).value())) << text.text();
    }
  }
  // Outside an object there is nothing to sort, but the number still takes both steps: 12.0 is
  // spelled "12", which reads as an integer and so gets no ".0" back.
  Writer scalar = Writer::in_key_order(&append_integer_rule_float);
  scalar.f64(12.0);
  EXPECT_EQ(scalar.text(), "12");
}

}  // namespace
}  // namespace vantorel::base::json
