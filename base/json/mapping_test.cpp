// Typed records read from text and from a Value: the forms each accepts,
// the refusal texts, where the text reader reports them, and what differs
// between the two sources.
#include "base/json/mapping.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json/json.hpp"
#include "base/json/value_path.hpp"
#include "fuzz/copied_buffers.hpp"

namespace fixture {

// Point3 has the plainest mapping here: three required doubles without flags. The defaulted ==
// compares member by member, so a point with a NaN coordinate is not equal even to itself.
struct Point3 {
  double x = 0, y = 0, z = 0;
  friend bool operator==(const Point3&, const Point3&) = default;
};

using Expr = std::variant<double, std::string>;

// value is an untagged enum inside a record, while unit and min carry a skip flag. One type thus
// covers both where a refusal without a position of its own is reported and which members drop out
// of the written text.
struct Parameter {
  std::string name;
  Expr value;
  std::optional<std::string> unit;
  std::optional<double> min;
};

struct Args {
  std::string model_id;
  std::optional<std::uint32_t> count;
  std::optional<vantorel::base::json::Usize> max_items;
  bool dry_run = false;
};

struct Add {
  std::uint32_t id = 0;
};
struct Rename {
  std::string name;
  std::optional<double> scale;
};
// Rebuild and Noop are both empty structs, and only their descriptions set them apart. Rebuild is
// a struct variant whose record denies unknown members, so {"op":"rebuild","x":1} is refused. Noop
// is a unit variant, and {"op":"noop","x":[1]} reads.
struct Rebuild {};
struct Noop {};
using Op = std::variant<Add, Rename, Rebuild, Noop>;

// Rect has no ==, so round trips that contain one are compared by their written text. The same
// record appears under several tags: rect in Shape and in Tagged, arc in Segment.
struct Rect {
  double w = 0, h = 0;
};
using Shape = std::variant<vantorel::base::json::Unit, double, std::tuple<double, double>, Rect>;

// The texts of Logical and Side come from the name tables in their mappings, not from the
// enumerators. Renaming kTrue leaves the JSON as it is; changing the string "True" changes what is
// read and written.
enum class Logical { kFalse, kUnknown, kTrue };
enum class Side { kLeft, kRight };

// Draw is the payload of the internally tagged Edit, so its members are read from a buffer and not
// straight from the text. It nests an externally tagged enum, an internally tagged one and a unit
// enum to show what that buffered reading accepts in addition.
struct Draw {
  std::vector<Shape> shapes;
  std::optional<Op> inner;
  std::optional<Side> side;
};
using Edit = std::variant<Draw>;

using Segment = std::variant<Rect, double, vantorel::base::json::Unit>;

struct Pair2 {
  double a = 0;
  std::string b;
};

// A default Holder holds Add with id 0, because Add is the first alternative of Op. With op and
// shapes mapped as kDefault and logical optional, an input may name just the member a case is
// about.
struct Holder {
  Op op;
  std::vector<Shape> shapes;
  std::optional<Logical> logical;
};

}  // namespace fixture

namespace vantorel::base::json {

using namespace fixture;

template <>
struct Mapping<Point3> : RecordMapping<Point3> {
  static const Record<Point3>& record() {
    // The description is built on the first call and the same object is returned from then on, so
    // the reference stays valid for later callers. The order of the field calls sets the array
    // form, the order of writing and the list in the "expected one of" refusals: [1,2,3] gives
    // x=1, y=2, z=3.
    static const auto r =
        Record<Point3>("Point3").field("x", &Point3::x).field("y", &Point3::y).field("z", &Point3::z).deny_unknown();
    return r;
  }
};

template <>
struct Mapping<Expr> : EnumMapping<Expr> {
  static const Enum<Expr>& description() {
    // Untagged variants are tried by shape and their names stay out of the text. null fits neither
    // a double nor a string, and the refusal then names just the enum Expr.
    static const Enum<Expr> e("Expr", untagged(), {newtype_variant("Number"), newtype_variant("Text")});
    return e;
  }
};

template <>
struct Mapping<Parameter> : RecordMapping<Parameter> {
  static const Record<Parameter>& record() {
    // name and value are required. unit and min may be absent when reading and are left out when
    // empty on writing, so a Parameter with neither is written with two members.
    static const auto r = Record<Parameter>("Parameter")
                              .field("name", &Parameter::name)
                              .field("value", &Parameter::value)
                              .field("unit", &Parameter::unit, kDefault | kSkipIfNone)
                              .field("min", &Parameter::min, kDefault | kSkipIfNone);
    return r;
  }
};

template <>
struct Mapping<Args> : RecordMapping<Args> {
  static const Record<Args>& record() {
    // count has no flag although it is optional, and that shows in the array form. ["m",null]
    // reads, with max_items and dry_run falling back to their defaults, while ["m"] is refused
    // with length 1 because the slot for count is missing. In an object count may simply be left
    // out.
    static const auto r = Record<Args>("Args")
                              .field("model_id", &Args::model_id, kRequired, {"modelId"})
                              .field("count", &Args::count)
                              .field("max_items", &Args::max_items, kDefault, {"maxItems"})
                              .field("dry_run", &Args::dry_run, kDefault, {"dryRun"})
                              .deny_unknown();
    return r;
  }
};

template <>
struct Mapping<Add> : RecordMapping<Add> {
  static const Record<Add>& record() {
    static const auto r = Record<Add>("Add").field("id", &Add::id).deny_unknown();
    return r;
  }
};
template <>
struct Mapping<Rename> : RecordMapping<Rename> {
  static const Record<Rename>& record() {
    // Without deny_unknown, members that Rename does not know are not refused. scale is optional
    // but has no skip flag, so an empty one is written as null.
    static const auto r = Record<Rename>("Rename").field("name", &Rename::name).field("scale", &Rename::scale);
    return r;
  }
};
template <>
struct Mapping<Rebuild> : RecordMapping<Rebuild> {
  static const Record<Rebuild>& record() {
    static const auto r = Record<Rebuild>("Rebuild").deny_unknown();
    return r;
  }
};
template <>
struct Mapping<Noop> : RecordMapping<Noop> {
  static const Record<Noop>& record() {
    static const auto r = Record<Noop>("Noop");
    return r;
  }
};
template <>
struct Mapping<Op> : EnumMapping<Op> {
  static const Enum<Op>& description() {
    // Variants stand in the order of the alternatives of Op: add is index 0, rename 1, rebuild 2
    // and noop 3. Tests rely on these positions, both for op.index() and for the numeric tag 0
    // accepted in buffered input, so reordering one list means reordering the other.
    static const Enum<Op> e("Op", internally_tagged("op"),
                            {struct_variant("add"), struct_variant("rename"), struct_variant("rebuild"),
                             unit_variant("noop")});
    return e;
  }
};

template <>
struct Mapping<Rect> : RecordMapping<Rect> {
  static const Record<Rect>& record() {
    static const auto r = Record<Rect>("Rect").field("w", &Rect::w).field("h", &Rect::h);
    return r;
  }
};
template <>
struct Mapping<Shape> : EnumMapping<Shape> {
  static const Enum<Shape>& description() {
    // Each alternative of Shape uses another payload kind: none, a single value, a fixed-length
    // array and a record. The helper chosen here decides the wording of refusals, such as
    // "expected newtype variant" for a bare "circle".
    static const Enum<Shape> e("Shape", externally_tagged(),
                               {unit_variant("empty"), newtype_variant("circle"), tuple_variant("segment"),
                                struct_variant("rect")});
    return e;
  }
};

template <>
struct Mapping<Logical> : UnitEnumMapping<Logical> {
  static const UnitEnum<Logical>& description() {
    static const UnitEnum<Logical> e(
        "Logical", {{"False", Logical::kFalse}, {"Unknown", Logical::kUnknown}, {"True", Logical::kTrue}});
    return e;
  }
};
template <>
struct Mapping<Side> : UnitEnumMapping<Side> {
  static const UnitEnum<Side>& description() {
    static const UnitEnum<Side> e("Side", {{"left", Side::kLeft}, {"right", Side::kRight}});
    return e;
  }
};

template <>
struct Mapping<Draw> : RecordMapping<Draw> {
  static const Record<Draw>& record() {
    // All three members may be absent, so {"edit":"draw"} with a single further member is enough
    // to reach the nested enum a case is after.
    static const auto r = Record<Draw>("Draw")
                              .field("shapes", &Draw::shapes, kDefault)
                              .field("inner", &Draw::inner, kDefault)
                              .field("side", &Draw::side, kDefault);
    return r;
  }
};
template <>
struct Mapping<Edit> : EnumMapping<Edit> {
  static const Enum<Edit>& description() {
    static const Enum<Edit> e("Edit", internally_tagged("edit"), {struct_variant("draw")});
    return e;
  }
};

template <>
struct Mapping<Segment> : EnumMapping<Segment> {
  static const Enum<Segment>& description() {
    // The tag is read from "t" and the payload from "c". A unit variant needs no "c", whereas line
    // without one is refused as missing field `c`.
    static const Enum<Segment> e("Segment", adjacently_tagged("t", "c"),
                                 {struct_variant("arc"), newtype_variant("line"), unit_variant("none")});
    return e;
  }
};
template <>
struct Mapping<Pair2> : TupleRecordMapping<Pair2> {
  static const TupleRecord<Pair2>& record() {
    // Elements are matched by position, so the order of these calls is the array layout: [1,"x"]
    // puts 1 in a and "x" in b. The member names never appear in the text.
    static const auto r = TupleRecord<Pair2>("Pair2").element(&Pair2::a).element(&Pair2::b);
    return r;
  }
};

template <>
struct Mapping<Holder> : RecordMapping<Holder> {
  static const Record<Holder>& record() {
    // Declaration order gives op index 0, shapes 1 and logical 2 in the array form. A path such as
    // "[1][0].rect" therefore points into shapes.
    static const auto r = Record<Holder>("Holder")
                              .field("op", &Holder::op, kDefault)
                              .field("shapes", &Holder::shapes, kDefault)
                              .field("logical", &Holder::logical);
    return r;
  }
};

namespace {

// "ok" or the refusal text, reading `input` as T from text ("text") and,
// when it parses, from the Value it parses to ("value").
template <class T>
std::string from_text_outcome(const std::string& input) {
  auto r = from_text<T>(input);
  return r ? "ok" : r.error().text();
}
template <class T>
std::string from_value_outcome(const std::string& input) {
  // Syntax errors are marked "unparsable: " so that a case can tell input that never became a
  // Value from a Value the type refused.
  auto v = parse(input);
  if (!v) return "unparsable: " + v.error().text();
  auto r = from_value<T>(v.value());
  return r ? "ok" : r.error().text();
}

// The text read in key order reads what its Value reads: the same
// outcome (parse's refusal where it does not parse) and the same record.
template <class T>
void expect_key_order_reads_as_value(const std::string& input) {
  auto in_order = from_text_in_key_order<T>(input);
  auto v = parse(input);
  // Where the input is no JSON at all, the key-order reader must give parse's own refusal,
  // position included. There is no Value to compare with, so the check ends here.
  if (!v) {
    EXPECT_EQ(in_order ? "ok" : in_order.error().text(), v.error().text()) << "in key order: " << input;
    return;
  }
  auto from_tree = from_value<T>(v.value());
  // The refusals compared here carry no position, since a Value has none to give. ASSERT leaves
  // this helper alone; the calling loop goes on with its next case.
  ASSERT_EQ(in_order ? "ok" : in_order.error().text(), from_tree ? "ok" : from_tree.error().text())
      << "in key order: " << input;
  if (in_order) {
    // The two records are compared by their written text, so T needs no == but must be writable as
    // well as readable.
    EXPECT_EQ(to_text(in_order.value()), to_text(from_tree.value())) << "in key order: " << input;
  }
}

// text holds the position suffix where the text reader gives one, and value holds the refusal
// without it. "=" therefore suits accepted input and refusals that carry no position even from
// text.
struct Case {
  std::string input;
  std::string text;   // outcome from text
  std::string value;  // outcome from the parsed Value ("=" : same as text)
};

template <class T>
void check_cases(std::initializer_list<Case> cases) {
  // Every case runs through four readings: from text, from text with copied buffers, from the
  // parsed Value and in key order. The copied reading must match text exactly, column included.
  for (const Case& c : cases) {
    EXPECT_EQ(from_text_outcome<T>(c.input), c.text) << "text: " << c.input;
    // The views of the buffered forms read as copied trees do.
    const auto copied = fuzz::from_text_copying<T>(c.input);
    EXPECT_EQ(copied ? "ok" : copied.error().text(), c.text) << "copied: " << c.input;
    EXPECT_EQ(from_value_outcome<T>(c.input), c.value == "=" ? c.text : c.value) << "value: " << c.input;
    expect_key_order_reads_as_value<T>(c.input);
  }
}

TEST(RecordMapping, ReadsObjectsAndArraysAndRefusesWithFoundValues) {
  // Columns count from 1 and name the last character taken. A missing field is noticed at the
  // closing brace, so {"x":1,"y":2} gives 13, while a wrong scalar gives its own end. A wrong
  // array or map is refused before its bracket is taken: {"x":[1]} gives 5, the colon. A repeated
  // key is refused from text, but the parsed Value holds one member per key and reads. For
  // [1,2,3,4] the text reader stops at the fourth element, whereas the Value knows its length.
  check_cases<Point3>({
      {R"({"z":3,"y":2,"x":1})", "ok", "="},
      {"[1,2,3]", "ok", "="},
      {R"({"x":1,"y":2})", "missing field `z` at line 1 column 13", "missing field `z`"},
      {R"({"x":1,"x":2,"y":2,"z":3})", "duplicate field `x` at line 1 column 10", "ok"},
      {R"({"w":1})", "unknown field `w`, expected one of `x`, `y`, `z` at line 1 column 4",
       "unknown field `w`, expected one of `x`, `y`, `z`"},
      {"[1,2]", "invalid length 2, expected struct Point3 with 3 elements at line 1 column 5",
       "invalid length 2, expected struct Point3 with 3 elements"},
      {"[1,2,3,4]", "trailing characters at line 1 column 8", "invalid length 4, expected fewer elements in array"},
      {R"("p")", "invalid type: string \"p\", expected struct Point3 at line 1 column 3",
       "invalid type: string \"p\", expected struct Point3"},
      {R"({"x":"1"})", "invalid type: string \"1\", expected f64 at line 1 column 8",
       "invalid type: string \"1\", expected f64"},
      {R"({"x":true})", "invalid type: boolean `true`, expected f64 at line 1 column 9",
       "invalid type: boolean `true`, expected f64"},
      {R"({"x":null})", "invalid type: null, expected f64 at line 1 column 9", "invalid type: null, expected f64"},
      {R"({"x":[1]})", "invalid type: sequence, expected f64 at line 1 column 5",
       "invalid type: sequence, expected f64"},
      {R"({"x":{}})", "invalid type: map, expected f64 at line 1 column 5", "invalid type: map, expected f64"},
      {"{\n\"x\": 1,\n\"y\": 2\n}", "missing field `z` at line 4 column 1", "missing field `z`"},
      {"7", "invalid type: integer `7`, expected struct Point3 at line 1 column 1",
       "invalid type: integer `7`, expected struct Point3"},
  });
}

TEST(RecordMapping, IntegerTargetsAreRangeChecked) {
  check_cases<std::uint32_t>({
      {"4294967295", "ok", "="},
      {"4294967296", "invalid value: integer `4294967296`, expected u32 at line 1 column 10",
       "invalid value: integer `4294967296`, expected u32"},
      {"-1", "invalid value: integer `-1`, expected u32 at line 1 column 2", "invalid value: integer `-1`, expected u32"},
      {"1.5", "invalid type: floating point `1.5`, expected u32 at line 1 column 3",
       "invalid type: floating point `1.5`, expected u32"},
      {"3.0", "invalid type: floating point `3.0`, expected u32 at line 1 column 3",
       "invalid type: floating point `3.0`, expected u32"},
      {"\"a\\\"b\\n\\u0001\xC3\xA9\\u200b\"",
       "invalid type: string \"a\\\"b\\n\\u{1}\xC3\xA9\\u{200b}\", expected u32 at line 1 column 22",
       "invalid type: string \"a\\\"b\\n\\u{1}\xC3\xA9\\u{200b}\", expected u32"},
  });
  // 18446744073709551616 is 2^64, one more than a u64 holds. It is parsed as a float, so the
  // refusal speaks of a type and shows the shortest digits, 18446744073709552000.0.
  check_cases<std::uint64_t>({
      {"18446744073709551615", "ok", "="},
      {"18446744073709551616", "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 20",
       "invalid type: floating point `18446744073709552000.0`, expected u64"},
  });
  // 9223372036854775808 is 2^63, one above the i64 maximum but still within u64. It stays an
  // integer and is refused as a value, unlike 2^64 above.
  check_cases<std::int64_t>({
      {"-9223372036854775808", "ok", "="},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19",
       "invalid value: integer `9223372036854775808`, expected i64"},
  });
  check_cases<Usize>({
      {"-3", "invalid value: integer `-3`, expected usize at line 1 column 2",
       "invalid value: integer `-3`, expected usize"},
      {"16.0", "invalid type: floating point `16.0`, expected usize at line 1 column 4",
       "invalid type: floating point `16.0`, expected usize"},
  });
  // A double takes integers of either sign. A number inside a string is never converted.
  check_cases<double>({
      {"7", "ok", "="},
      {"-7", "ok", "="},
      {"\"0.01\"", "invalid type: string \"0.01\", expected f64 at line 1 column 6",
       "invalid type: string \"0.01\", expected f64"},
  });
  // check_cases looks at the outcome and not at the number read, so the values at the limits are
  // checked here.
  EXPECT_EQ(from_text<double>("-7").value(), -7.0);
  EXPECT_EQ(from_text<std::int64_t>("-9223372036854775808").value(), INT64_MIN);
  EXPECT_EQ(from_text<std::uint64_t>("18446744073709551615").value(), UINT64_MAX);
}

TEST(RecordMapping, ContainersNameWhatTheyExpect) {
  // Column 0 for {} is the same rule as for nested containers: the refusal comes before the
  // opening brace is taken, and nothing precedes it.
  check_cases<std::vector<bool>>({
      {"[true,false]", "ok", "="},
      {"{}", "invalid type: map, expected a sequence at line 1 column 0", "invalid type: map, expected a sequence"},
      {"[1]", "invalid type: integer `1`, expected a boolean at line 1 column 2",
       "invalid type: integer `1`, expected a boolean"},
  });
  // Too few elements are counted at the closing bracket, column 5 of [1,2]. Too many end the text
  // reading at the first surplus element, column 8 of [1,2,3,4], before a total is known.
  check_cases<std::array<double, 3>>({
      {"[1,2]", "invalid length 2, expected an array of length 3 at line 1 column 5",
       "invalid length 2, expected an array of length 3"},
      {"[1,2,3,4]", "trailing characters at line 1 column 8", "invalid length 4, expected fewer elements in array"},
      {"10", "invalid type: integer `10`, expected an array of length 3 at line 1 column 2",
       "invalid type: integer `10`, expected an array of length 3"},
  });
  check_cases<std::pair<std::string, double>>({
      {"[\"a\"]", "invalid length 1, expected a tuple of size 2 at line 1 column 5",
       "invalid length 1, expected a tuple of size 2"},
  });
  // A map accepts a repeated key, unlike a record. The later entry wins, as the lookup of "a"
  // giving "2" shows.
  check_cases<std::map<std::string, std::string>>({
      {R"({"a":"1","a":"2"})", "ok", "="},
      {"[]", "invalid type: sequence, expected a map at line 1 column 0", "invalid type: sequence, expected a map"},
  });
  EXPECT_EQ((from_text<std::map<std::string, std::string>>(R"({"a":"1","a":"2"})").value().at("a")), "2");
  check_cases<std::optional<std::string>>({{"null", "ok", "="}, {"5", "invalid type: integer `5`, expected a string at line 1 column 1", "invalid type: integer `5`, expected a string"}});
}

TEST(RecordMapping, OptionalDefaultedAndAliasedFields) {
  // model_id and modelId are two keys in a Value but one field of the record, so using both is a
  // duplicate from either source. That differs from a key repeated literally, which a Value has
  // already merged. The refusal for an unknown field lists aliases along with the field names.
  check_cases<Args>({
      {R"({"model_id":"m"})", "ok", "="},
      {R"({"modelId":"m","count":null,"dryRun":true})", "ok", "="},
      {"{}", "missing field `model_id` at line 1 column 2", "missing field `model_id`"},
      {R"({"model_id":"a","modelId":"b"})", "duplicate field `model_id` at line 1 column 25",
       "duplicate field `model_id`"},
      {R"({"model_id":7})", "invalid type: integer `7`, expected a string at line 1 column 13",
       "invalid type: integer `7`, expected a string"},
      {R"({"model_id":"m","extra":1})",
       "unknown field `extra`, expected one of `modelId`, `model_id`, `count`, `maxItems`, `max_items`, `dryRun`, "
       "`dry_run` at line 1 column 23",
       "unknown field `extra`, expected one of `modelId`, `model_id`, `count`, `maxItems`, `max_items`, `dryRun`, "
       "`dry_run`"},
      {R"(["m"])", "invalid length 1, expected struct Args with 4 elements at line 1 column 5",
       "invalid length 1, expected struct Args with 4 elements"},
      {R"(["m",null])", "ok", "="},
      {R"({"model_id":"m","count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 26",
       "invalid value: integer `-1`, expected u32"},
  });
  // Members are visited in text order from text and in key order from a
  // Value, so with two bad members each source names another.
  EXPECT_EQ(from_text_outcome<Args>(R"({"model_id":1,"count":"x"})"),
            "invalid type: integer `1`, expected a string at line 1 column 13");
  // "count" sorts before "model_id", so the Value reading meets the bad count first and never gets
  // to model_id.
  EXPECT_EQ(from_value_outcome<Args>(R"({"model_id":1,"count":"x"})"),
            "invalid type: string \"x\", expected u32");
  // The aliases must fill the same members as the main names, which an "ok" alone would not show.
  const Args a = from_text<Args>(R"({"modelId":"m","dryRun":true})").value();
  EXPECT_EQ(a.model_id, "m");
  EXPECT_TRUE(a.dry_run);
  EXPECT_FALSE(a.count.has_value());
}

TEST(EnumMapping, UntaggedTriesEachFormAndReportsAtTheEnclosingValue) {
  // The untagged refusal has no position and takes one from the record around it. In
  // {"name":"a","value":null} the closing brace follows and gives column 25. In
  // {"value":null,"name":5} a comma follows, which is not taken, so the column stays at the end of
  // null, 13. The Value reading goes by key and meets the bad name first.
  check_cases<Parameter>({
      {R"({"name":"a","value":2})", "ok", "="},
      {R"({"name":"a","value":"w*2"})", "ok", "="},
      {R"({"name":"a","value":null})", "data did not match any variant of untagged enum Expr at line 1 column 25",
       "data did not match any variant of untagged enum Expr"},
      {R"({"value":null,"name":5})", "data did not match any variant of untagged enum Expr at line 1 column 13",
       "invalid type: integer `5`, expected a string"},
      {R"(["a"])", "invalid length 1, expected struct Parameter with 4 elements at line 1 column 5",
       "invalid length 1, expected struct Parameter with 4 elements"},
      {R"(["a",1])", "ok", "="},
  });
  // At the top level nothing surrounds the enum, so the refusal stays without a position and text
  // and value agree.
  check_cases<Expr>({{"true", "data did not match any variant of untagged enum Expr", "="}});
  // A syntax error met while the value is being buffered is reported as such, at its own column
  // 11. It does not turn into "did not match any variant".
  check_cases<std::vector<Expr>>({
      {"[1, null]", "data did not match any variant of untagged enum Expr at line 1 column 9",
       "data did not match any variant of untagged enum Expr"},
      {"[1, [2, 3,]]", "trailing comma at line 1 column 11", "unparsable: trailing comma at line 1 column 11"},
  });
  // The alternative chosen matters here: "w*2" must land in the string and 3, an integer in the
  // text, in the double.
  EXPECT_EQ(std::get<std::string>(from_text<Expr>("\"w*2\"").value()), "w*2");
  EXPECT_EQ(std::get<double>(from_text<Expr>("3").value()), 3.0);
}

TEST(PlacedValueRead, NamesTheMembersAndElementsDownToTheRefusedValue) {
  // The path of a refusal at the top is empty. Members are joined with dots and elements stand in
  // brackets, without a dot before the bracket.
  struct PlacedCase {
    const char* input;
    const char* path;
  };
  // Externally tagged variants are steps of their own; a value read whole
  // first (an internally tagged or untagged enum) ends its path.
  const PlacedCase holders[] = {
      {R"(7)", ""},
      {R"({"shapes": "x"})", "shapes"},
      {R"({"shapes": [{"empty": null}, 2]})", "shapes[1]"},
      {R"({"shapes": [{"empty": null}, {"rect": {"w": "x", "h": 1}}]})", "shapes[1].rect.w"},
      {R"({"shapes": [{"circle": 1}, {"segment": [1]}]})", "shapes[1].segment"},
      {R"({"shapes": [{"empty": 3}]})", "shapes[0].empty"},
      {R"({"shapes": [[{"rect": [1, 2]}]]})", "shapes[0]"},
      {R"({"op": {"op": "add", "id": "7"}, "shapes": 1})", "op"},
      {R"({"logical": "Maybe"})", "logical"},
      {R"([{"op": "noop"}, [{"rect": {"w": 1}}]])", "[1][0].rect"},
  };
  // A missing field belongs to the record that lacks it, so {"rect": {"w": 1}} ends at rect, while
  // a wrong w goes one step further to rect.w. A Holder given as an array yields indexes in place
  // of names. In the case with both a bad op and bad shapes, op comes first by key, and its path
  // stops there because the value is read whole.
  for (const PlacedCase& c : holders) {
    SCOPED_TRACE(c.input);
    const Value value = parse(c.input).value();
    auto placed = from_value_placed<Holder>(value);
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error().path, c.path);
    // Adding the path must not change the refusal: the error equals the one from_value gives for
    // the same input.
    EXPECT_EQ(placed.error().error, from_value<Holder>(value).error());
  }
  // The path ends at value and not at value.x, because an untagged enum tries its forms on the
  // whole value.
  auto parameter = from_value_placed<Parameter>(parse(R"({"name": "a", "value": {"x": 1}})").value());
  ASSERT_FALSE(parameter);
  EXPECT_EQ(parameter.error().path, "value");
  EXPECT_EQ(parameter.error().error.message, "data did not match any variant of untagged enum Expr");
  EXPECT_TRUE(from_value_placed<Holder>(parse(R"({"shapes": [{"rect": {"w": 1, "h": 2}}], "logical": null})").value()));
}

TEST(EnumMapping, InternallyTaggedReadsTheTagFirstAndTheRestBuffered) {
  // Members other than the tag are buffered, so refusals about them carry no position at the top
  // level. The buffer keeps repeated keys: {"op":"add","id":1,"id":2} is a duplicate from text but
  // reads from a Value. In the array form the tag is not counted, so ["add"] has length 0 and
  // ["add",1,2] has length 2. A repeated op is caught while looking for the tag; in a Value one op
  // is left, and the missing id is what remains to refuse.
  check_cases<Op>({
      {R"({"op":"add","id":3})", "ok", "="},
      {R"({"id":3,"op":"add"})", "ok", "="},
      {R"({"op":"noop","x":[1]})", "ok", "="},
      {R"({"op":"rename","name":"n","scale":null})", "ok", "="},
      {R"({"op":"bad"})", "unknown variant `bad`, expected one of `add`, `rename`, `rebuild`, `noop` at line 1 column 11",
       "unknown variant `bad`, expected one of `add`, `rename`, `rebuild`, `noop`"},
      {R"({"op":1})", "invalid type: integer `1`, expected variant identifier at line 1 column 7",
       "invalid type: integer `1`, expected variant identifier"},
      {R"({"id":3})", "missing field `op` at line 1 column 8", "missing field `op`"},
      {R"({"op":"add","op":"add"})", "duplicate field `op` at line 1 column 16", "missing field `id`"},
      {R"({"op":"add"})", "missing field `id`", "="},
      {R"({"op":"add","id":-1})", "invalid value: integer `-1`, expected u32", "="},
      {R"({"op":"add","id":1,"id":2})", "duplicate field `id`", "ok"},
      {R"({"op":"rebuild","x":1})", "unknown field `x`, there are no fields", "="},
      {R"({"op":"add","x":1})", "unknown field `x`, expected `id`", "="},
      {R"(["add",5])", "ok", "="},
      {R"(["add"])", "invalid length 0, expected struct variant Op::add with 1 element", "="},
      {R"(["add",1,2])", "invalid length 2, expected 1 element in sequence", "="},
      {R"(["rename"])", "invalid length 0, expected struct variant Op::rename with 2 elements", "="},
      {"[]", "missing field `op` at line 1 column 2", "missing field `op`"},
      {R"("add")", "invalid type: string \"add\", expected internally tagged enum Op at line 1 column 5",
       "invalid type: string \"add\", expected internally tagged enum Op"},
      {"[2]", "invalid type: integer `2`, expected variant identifier at line 1 column 2",
       "invalid type: integer `2`, expected variant identifier"},
  });
  // Inside a list the refusal of a buffered variant takes the position
  // where the list's reading stopped: past the comma, at the next element.
  EXPECT_EQ(from_text_outcome<std::vector<Op>>(R"([{"op":"add"}, 1])"), "missing field `id` at line 1 column 15");
  // Two braces close this input. The refusal about id is reported at column 28, the brace of the
  // outer record, since the buffered variant has no position to offer.
  EXPECT_EQ(from_text_outcome<Holder>(R"({"op":{"op":"add","id":"x"}})"),
            "invalid type: string \"x\", expected u32 at line 1 column 28");
  // "rename" must select the second alternative; index 1 ties the tag to the order of the variant
  // list.
  const Op op = from_text<Op>(R"({"op":"rename","name":"n","scale":2})").value();
  ASSERT_EQ(op.index(), 1u);
  EXPECT_EQ(std::get<Rename>(op).scale, 2.0);
}

TEST(EnumMapping, ExternallyTaggedFormsAndPayloadKinds) {
  // A bare string names a variant without payload, so it reads for empty and is refused for the
  // other three. Both sources refuse most bad input alike but differ in detail: {"rect":[1,2]}
  // reads from text and is refused from a Value, and a wrong payload for segment names
  // Shape::segment from text alone. An object must hold exactly one member. The text reader
  // notices a second one after the first payload, at column 13, while the Value reading checks the
  // count up front.
  check_cases<Shape>({
      {R"("empty")", "ok", "="},
      {R"({"empty":null})", "ok", "="},
      {R"({"empty":{}})", "invalid type: map, expected unit at line 1 column 9", "invalid type: map, expected unit"},
      {R"({"empty":1})", "invalid type: integer `1`, expected unit at line 1 column 10",
       "invalid type: integer `1`, expected unit"},
      {R"("circle")", "invalid type: unit variant, expected newtype variant", "="},
      {R"("segment")", "invalid type: unit variant, expected tuple variant", "="},
      {R"("rect")", "invalid type: unit variant, expected struct variant", "="},
      {R"({"circle":2})", "ok", "="},
      {R"({"circle":"x"})", "invalid type: string \"x\", expected f64 at line 1 column 13",
       "invalid type: string \"x\", expected f64"},
      {R"({"segment":[1,2]})", "ok", "="},
      {R"({"segment":[1]})", "invalid length 1, expected tuple variant Shape::segment with 2 elements at line 1 column 14",
       "invalid length 1, expected tuple variant Shape::segment with 2 elements"},
      {R"({"segment":5})", "invalid type: integer `5`, expected tuple variant Shape::segment at line 1 column 12",
       "invalid type: integer `5`, expected tuple variant"},
      {R"({"rect":{"w":1}})", "missing field `h` at line 1 column 15", "missing field `h`"},
      {R"({"rect":[1,2]})", "ok", "invalid type: sequence, expected struct variant"},
      {R"({"bad":1})", "unknown variant `bad`, expected one of `empty`, `circle`, `segment`, `rect` at line 1 column 6",
       "unknown variant `bad`, expected one of `empty`, `circle`, `segment`, `rect`"},
      {"{}", "expected value at line 1 column 2", "invalid value: map, expected map with a single key"},
      {R"({"empty":null,"rect":1})", "expected value at line 1 column 13",
       "invalid value: map, expected map with a single key"},
      {"5", "expected value at line 1 column 1", "invalid type: integer `5`, expected string or map"},
      {"[\"empty\"]", "expected value at line 1 column 1", "invalid type: sequence, expected string or map"},
  });
  // A refusal without position inside a record takes the record's end.
  EXPECT_EQ(from_text_outcome<Holder>(R"({"shapes":["circle"]})"),
            "invalid type: unit variant, expected newtype variant at line 1 column 20");
}

TEST(EnumMapping, AdjacentlyTaggedTakesTagAndPayloadInEitherOrder) {
  // The payload may come before its tag and is then buffered, which costs it its position. With
  // the tag first the bad "x" is reported at its own end, column 19; with the payload first at the
  // closing brace, column 20. For a repeated t the Value keeps the last one, so the payload 1 is
  // held against none, which takes no payload. Members other than t and c are skipped.
  check_cases<Segment>({
      {R"({"t":"line","c":2})", "ok", "="},
      {R"({"c":2,"x":[],"t":"line"})", "ok", "="},
      {R"({"t":"none"})", "ok", "="},
      {R"({"t":"arc","c":{"w":1,"h":2}})", "ok", "="},
      {R"(["line",3])", "ok", "="},
      {R"({"t":"line"})", "missing field `c` at line 1 column 12", "missing field `c`"},
      {"{}", "missing field `t` at line 1 column 2", "missing field `t`"},
      {R"({"t":"line","c":"x"})", "invalid type: string \"x\", expected f64 at line 1 column 19",
       "invalid type: string \"x\", expected f64"},
      {R"({"c":"x","t":"line"})", "invalid type: string \"x\", expected f64 at line 1 column 20",
       "invalid type: string \"x\", expected f64"},
      {R"({"t":"line","c":1,"t":"none"})", "duplicate field `t` at line 1 column 21",
       "invalid type: integer `1`, expected unit variant Segment::none"},
      {R"(["line"])", "invalid length 1, expected adjacently tagged enum Segment at line 1 column 8",
       "invalid length 1, expected adjacently tagged enum Segment"},
      {R"("line")", "invalid type: string \"line\", expected adjacently tagged enum Segment at line 1 column 6",
       "invalid type: string \"line\", expected adjacently tagged enum Segment"},
  });
  // Written output puts the tag ahead of the payload and leaves "c" out for the unit variant. The
  // expected text also shows doubles keeping ".0" under the default rule.
  const std::vector<Segment> segments = {2.0, Unit{}, Rect{1, 2}};
  EXPECT_EQ(to_text(segments), R"([{"t":"line","c":2.0},{"t":"none"},{"t":"arc","c":{"w":1.0,"h":2.0}}])");
  EXPECT_EQ(to_text(from_text<std::vector<Segment>>(to_text(segments)).value()), to_text(segments));
}

TEST(RecordMapping, TupleRecordsReadFromArraysOnly) {
  // An object is refused even when empty, because the elements have no names to be found by. As
  // with other containers, the column is 0, before the brace is taken.
  check_cases<Pair2>({
      {R"([1,"x"])", "ok", "="},
      {"[1]", "invalid length 1, expected tuple struct Pair2 with 2 elements at line 1 column 3",
       "invalid length 1, expected tuple struct Pair2 with 2 elements"},
      {"{}", "invalid type: map, expected tuple struct Pair2 at line 1 column 0",
       "invalid type: map, expected tuple struct Pair2"},
  });
  EXPECT_EQ(to_text(Pair2{1.5, "x"}), R"([1.5,"x"])");
}

TEST(EnumMapping, BufferedValuesAcceptAnEmptyObjectAsUnitAndIndexTags) {
  // Inside an internally tagged variant the payload is buffered: there a
  // unit variant accepts {}, a tag may be a variant index, and a sequence
  // longer than its record is refused by count.
  check_cases<Edit>({
      {R"({"edit":"draw","shapes":[{"empty":{}}]})", "ok", "="},
      {R"({"edit":"draw","inner":{"op":0,"id":3}})", "ok", "="},
      {R"({"edit":"draw","inner":{"op":9}})", "invalid value: integer `9`, expected variant index 0 <= i < 4", "="},
      {R"({"edit":"draw","shapes":[{"segment":[1,2,3]}]})", "invalid length 3, expected 2 elements in sequence", "="},
      {R"(["draw",[],null,null,5])", "invalid length 4, expected 3 elements in sequence", "="},
      {R"({"edit":"draw","side":"up"})", "unknown variant `up`, expected `left` or `right`", "="},
  });
  // Read directly and not from a buffer, a unit enum accepts its name or an object with that name
  // and null. Anything else is "expected value" from text, while the Value reading can say what it
  // found.
  check_cases<Side>({{R"("up")", "unknown variant `up`, expected `left` or `right` at line 1 column 4",
                      "unknown variant `up`, expected `left` or `right`"},
                     {R"({"left":null})", "ok", "="},
                     {"true", "expected value at line 1 column 1", "invalid type: boolean `true`, expected string or map"}});
  // The list of names is worded by its length: two are joined with "or", as for Side, and three or
  // more follow "expected one of".
  check_cases<Logical>({{R"("Maybe")", "unknown variant `Maybe`, expected one of `False`, `Unknown`, `True` at line 1 column 7",
                         "unknown variant `Maybe`, expected one of `False`, `Unknown`, `True`"}});
  const Edit e = from_text<Edit>(R"({"edit":"draw","inner":{"op":0,"id":3},"side":"right"})").value();
  const Draw& d = std::get<Draw>(e);
  // The tag 0 must have selected add by position, and the id next to it must have reached that
  // record.
  EXPECT_EQ(std::get<Add>(d.inner.value()).id, 3u);
  EXPECT_EQ(d.side, Side::kRight);
}

}  // namespace
}  // namespace vantorel::base::json

namespace vantorel::base::json {
namespace {

TEST(RecordWriting, MembersInDeclarationOrderAndTheEnumFormsReadBack) {
  Parameter p;
  p.name = "w";
  p.value = 2.0;
  // min is empty and carries kSkipIfNone, so it leaves no trace, and unit does the same until it
  // is set below.
  EXPECT_EQ(to_text(p), R"({"name":"w","value":2.0})");
  p.unit = "mm";
  p.value = std::string("d*2");
  EXPECT_EQ(to_text(p), R"({"name":"w","value":"d*2","unit":"mm"})");

  Args a;
  a.model_id = "m";
  // Optionals without a skip flag are written as null, and the main names are used, never the
  // aliases.
  EXPECT_EQ(to_text(a), R"({"model_id":"m","count":null,"max_items":null,"dry_run":false})");

  // One value per payload kind: the unit variant becomes a bare string and the others an object
  // with the tag as its single key. Reading the text back and writing it again must give the same
  // text.
  const std::vector<Shape> shapes = {Unit{}, 2.5, std::tuple<double, double>{1, 2}, Rect{3, 4}};
  const std::string shapes_text = to_text(shapes);
  EXPECT_EQ(shapes_text, R"(["empty",{"circle":2.5},{"segment":[1.0,2.0]},{"rect":{"w":3.0,"h":4.0}}])");
  EXPECT_EQ(to_text(from_text<std::vector<Shape>>(shapes_text).value()), shapes_text);

  // The tag goes in front of the record's own members, and a variant without members is written as
  // the tag alone. scale stays as null because Rename sets no skip flag.
  const std::vector<Op> ops = {Add{7}, Rename{"n", std::nullopt}, Rebuild{}, Noop{}};
  const std::string ops_text = to_text(ops);
  EXPECT_EQ(ops_text,
            R"([{"op":"add","id":7},{"op":"rename","name":"n","scale":null},{"op":"rebuild"},{"op":"noop"}])");
  EXPECT_EQ(to_text(from_text<std::vector<Op>>(ops_text).value()), ops_text);

  EXPECT_EQ(to_text(std::vector<Expr>{1.5, std::string("x")}), R"([1.5,"x"])");
  EXPECT_EQ(to_text(std::vector<Logical>{Logical::kTrue}), R"(["True"])");
  EXPECT_EQ(to_pretty_text(Point3{1, 2, 3}), "{\n  \"x\": 1.0,\n  \"y\": 2.0,\n  \"z\": 3.0\n}");
  // JSON has no NaN, so the text holds null. Such a text does not read back into a Point3, whose
  // doubles refuse null.
  const Value v = to_value(Point3{1, 2, std::nan("")});
  EXPECT_EQ(to_text(v), R"({"x":1.0,"y":2.0,"z":null})");
}

}  // namespace
}  // namespace vantorel::base::json

namespace fixture {

// Most members carry a different rule for writing, so a default Styled and a filled one together
// show which members drop out. opacity starts at 1.0 and not at zero, which makes "skip if
// default" different from "skip if zero".
struct Styled {
  std::string id;
  std::optional<double> min;
  std::vector<std::string> tags;
  bool hidden = false;
  double opacity = 1.0;
  std::array<double, 2> at{};
  std::vector<double> raw;
  std::optional<Side> side;
};
using Tagged = std::variant<Styled, Rect>;

}  // namespace fixture

namespace vantorel::base::json {

template <>
struct Mapping<Styled> : RecordMapping<Styled> {
  static const Record<Styled>& record() {
    // Where kDefault stands next to a skip flag, a member left out on writing can be absent on
    // reading and comes back at its initial value. kIntegerNumbers has no skip flag beside it, so
    // at is written even when it holds zeros.
    static const auto r = Record<Styled>("Styled")
                              .field("id", &Styled::id)
                              .field("min", &Styled::min, kDefault | kSkipIfNone | kPlainNumbers)
                              .field("tags", &Styled::tags, kDefault | kSkipIfEmpty)
                              .field("hidden", &Styled::hidden, kDefault | kSkipIfFalse)
                              .field("opacity", &Styled::opacity, kDefault | kSkipIfDefault | kPlainNumbers)
                              .field("at", &Styled::at, kIntegerNumbers)
                              .field("raw", &Styled::raw, kDefault)
                              .field("side", &Styled::side, kDefault | kSkipIfNone);
    return r;
  }
};
template <>
struct Mapping<Tagged> : EnumMapping<Tagged> {
  static const Enum<Tagged>& description() {
    static const Enum<Tagged> e("Tagged", internally_tagged("type"), {struct_variant("styled"), struct_variant("rect")});
    return e;
  }
};

namespace {

TEST(RecordWriting, SkipFlagsAndNumberRulesPerField) {
  Styled s;
  s.id = "a";
  // Everything at its default: only the fields without a skip flag.
  EXPECT_EQ(to_text(s), R"({"id":"a","at":[0,0],"raw":[]})");

  s.min = 10.0;
  s.tags = {"t"};
  s.hidden = true;
  s.opacity = 0.5;
  // Both numbers are under the integer rule: the whole 3.0 becomes 3, while 2.5 keeps its
  // fraction.
  s.at = {3.0, 2.5};
  s.raw = {1e16, 4.0};
  s.side = Side::kRight;
  // The field rules hold for their own value only; "raw" keeps the writer's.
  const std::string all = to_text(s);
  EXPECT_EQ(all,
            R"({"id":"a","min":10.0,"tags":["t"],"hidden":true,"opacity":0.5,"at":[3,2.5],"raw":[1e16,4.0],)"
            R"("side":"right"})");
  EXPECT_EQ(to_text(from_text<Styled>(all).value()), all);

  // "unless default" compares with ==: -0 equals 0, NaN is written.
  Styled z;
  // NaN compares unequal to the default 1.0, so opacity is not skipped and appears as null.
  z.opacity = std::nan("");
  EXPECT_EQ(to_text(z), R"({"id":"","opacity":null,"at":[0,0],"raw":[]})");
  z.opacity = 1.0;
  // The flag on min asks whether a value is present, not what it is. A negative zero is present,
  // so it is written, sign included.
  z.min = -0.0;
  EXPECT_EQ(to_text(z), R"({"id":"","min":-0.0,"at":[0,0],"raw":[]})");
}

TEST(RecordWriting, TaggedRecordsWriteTheTagFirstThenTheMembersUnderTheirFlags) {
  Styled s;
  s.id = "b";
  s.hidden = true;
  const std::vector<Tagged> items = {s, Rect{1, 2}};
  // The writer's own number rule applies to fields without one. Rect's 1.0 and 2.0 come out as 1
  // and 2 here, whereas the default rule writes 1.0 and 2.0.
  const std::string text = to_text(items, WriteOptions{false, &append_integer_rule_float});
  EXPECT_EQ(text, R"([{"type":"styled","id":"b","hidden":true,"at":[0,0],"raw":[]},{"type":"rect","w":1,"h":2}])");
  // opacity is absent from the text and must come back as 1.0. Any other value would be written
  // the second time and break the comparison.
  EXPECT_EQ(to_text(from_text<std::vector<Tagged>>(text).value(), WriteOptions{false, &append_integer_rule_float}),
            text);
}

}  // namespace
}  // namespace vantorel::base::json

namespace vantorel::base::json {
namespace {

// Every spelling of a found value, the same from a value, from text and
// below a tag (the buffered source). Strings are found where a u32 is read.
template <class T>
void expect_found(const std::string& input, const std::string& expected, const char* tagged_prefix) {
  // input must be valid JSON, since the parsed value is taken without a check. tagged_prefix has
  // to end where the value of a member with the same target type begins: {"op":"rename","name":
  // plus null plus } makes the whole object.
  EXPECT_EQ(from_value<T>(parse(input).value()).error().text(), expected) << input;
  const auto text = from_text<T>(input);
  ASSERT_FALSE(text) << input;
  // message is compared and not text(), which would add the line and column.
  EXPECT_EQ(text.error().message, expected) << input;
  EXPECT_EQ(from_value<Op>(parse(tagged_prefix + input + "}").value()).error().text(), expected) << input;
}

TEST(RecordMapping, FoundValuesAreSpelledAlikeInEveryMode) {
  struct Case {
    std::string input;
    std::string found;
  };
  const Case cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"5", "integer `5`"},
      {"-3", "integer `-3`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"-9223372036854775808", "integer `-9223372036854775808`"},
      // Floats: shortest digits, positional whatever the magnitude, ".0"
      // on whole numbers.
      {"18446744073709551616", "floating point `18446744073709552000.0`"},
      {"2.5", "floating point `2.5`"},
      {"2.0", "floating point `2.0`"},
      {"-0", "floating point `-0.0`"},
      {"1e19", "floating point `10000000000000000000.0`"},
      {"1e16", "floating point `10000000000000000.0`"},
      {"9999999999999998.0", "floating point `9999999999999998.0`"},
      {"-1.5e17", "floating point `-150000000000000000.0`"},
      {"1e-5", "floating point `0.00001`"},
      {"1.5e-7", "floating point `0.00000015`"},
      {"5e-324", "floating point `0." + std::string(323, '0') + "5`"},
      {"1e300", "floating point `1" + std::string(300, '0') + ".0`"},
      {"[1]", "sequence"},
      {"{\"k\":1}", "map"},
  };
  // A string target makes every input in the table a wrong type, numbers of any size included. For
  // -0 the result is a float, since an integer cannot keep the sign of zero.
  for (const Case& c : cases) {
    expect_found<std::string>(c.input, std::string("invalid type: ") + c.found + ", expected a string",
                              R"({"op":"rename","name":)");
  }
  expect_found<std::uint32_t>(R"("a\"b\\c\n\t")", R"(invalid type: string "a\"b\\c\n\t", expected u32)",
                              R"({"op":"add","id":)");
}

}  // namespace
}  // namespace vantorel::base::json

namespace fixture {

// One operation family per tagging form (Form tells the copies apart), its
// tags in snake_case and its variants named in CamelCase.
template <int Form>
struct AddFeature {
  std::string id;
  double depth = 0;
};
template <int Form>
struct MoveBody {
  std::string body;
};
// Form reaches the variant through AddFeature and MoveBody; the tuple and Unit are the same in
// each copy. Without it the copies would be one type, and one type can have just one Mapping.
template <int Form>
using Operation = std::variant<AddFeature<Form>, std::tuple<double, double>, vantorel::base::json::Unit,
                               MoveBody<Form>>;
// The internal form holds records only.
using InternalOperation = std::variant<AddFeature<1>, vantorel::base::json::Unit, MoveBody<1>>;
using PointOrName = std::variant<Point3, std::string>;
// The value 1 belongs to the internal form, where InternalOperation writes it out as a number.
constexpr int kExternal = 0;
constexpr int kAdjacent = 2;
constexpr int kUntagged = 3;

}  // namespace fixture

namespace vantorel::base::json {

template <int Form>
struct Mapping<AddFeature<Form>> : RecordMapping<AddFeature<Form>> {
  static const Record<AddFeature<Form>>& record() {
    static const auto r = Record<AddFeature<Form>>("AddFeature")
                              .field("id", &AddFeature<Form>::id)
                              .field("depth", &AddFeature<Form>::depth)
                              .deny_unknown();
    return r;
  }
};
template <int Form>
struct Mapping<MoveBody<Form>> : RecordMapping<MoveBody<Form>> {
  static const Record<MoveBody<Form>>& record() {
    static const auto r = Record<MoveBody<Form>>("MoveBody").field("body", &MoveBody<Form>::body).deny_unknown();
    return r;
  }
};

// Form is deduced from the alternatives of the variant, so this one specialization serves the
// external, adjacent and untagged copies.
template <int Form>
struct Mapping<fixture::Operation<Form>> : EnumMapping<fixture::Operation<Form>> {
  static const Enum<fixture::Operation<Form>>& description() {
    // The static is separate for each Form, so each copy keeps its own name and tagging. Any Form
    // other than kExternal and kAdjacent ends up untagged. Each variant takes two names: the tag
    // used in the text first, then the one shown in refusals.
    static const Enum<fixture::Operation<Form>> e(
        Form == kExternal ? "ExtOp" : Form == kAdjacent ? "AdjOp" : "UntOp",
        Form == kExternal ? externally_tagged() : Form == kAdjacent ? adjacently_tagged("t", "c") : untagged(),
        {struct_variant("add_feature", "AddFeature"), tuple_variant("scale_all", "ScaleAll"),
         unit_variant("rebuild", "Rebuild"), struct_variant("move_body", "MoveBody")});
    return e;
  }
};
template <>
struct Mapping<InternalOperation> : EnumMapping<InternalOperation> {
  static const Enum<InternalOperation>& description() {
    // move_body is a newtype variant here, not a struct variant. Its refusals therefore name the
    // record itself, "struct MoveBody with 1 element", where add_feature is called "struct variant
    // Op::AddFeature".
    static const Enum<InternalOperation> e("Op", internally_tagged("op"),
                                           {struct_variant("add_feature", "AddFeature"),
                                            unit_variant("rebuild"), newtype_variant("move_body", "MoveBody")});
    return e;
  }
};

template <>
struct Mapping<PointOrName> : EnumMapping<PointOrName> {
  static const Enum<PointOrName>& description() {
    static const Enum<PointOrName> e("PointOrName", untagged(), {newtype_variant("point"), newtype_variant("name")});
    return e;
  }
};

namespace {

using ExternalOp = fixture::Operation<kExternal>;
using AdjacentOp = fixture::Operation<kAdjacent>;
using UntaggedOp = fixture::Operation<kUntagged>;

TEST(EnumMapping, RefusalsNameVariantsByTheirDisplayNamesAndTextsHoldTheTags) {
  // Display names serve refusals and are not accepted as tags: {"op":"AddFeature"} is an unknown
  // variant, and the list offered in reply holds the tags.
  check_cases<InternalOperation>({
      {R"(["add_feature","f1"])", "invalid length 1, expected struct variant Op::AddFeature with 2 elements", "="},
      {R"(["add_feature"])", "invalid length 0, expected struct variant Op::AddFeature with 2 elements", "="},
      {R"(["move_body"])", "invalid length 0, expected struct MoveBody with 1 element", "="},
      {R"({"op":"AddFeature"})",
       "unknown variant `AddFeature`, expected one of `add_feature`, `rebuild`, `move_body` at line 1 column 18",
       "unknown variant `AddFeature`, expected one of `add_feature`, `rebuild`, `move_body`"},
      {R"(["rebuild",1])", "invalid length 1, expected 0 elements in sequence", "="},
  });
  // The text reader accepts the array form of a struct variant and so complains about its length,
  // 1 against 2. The Value reading refuses a sequence outright and leaves the variant's name out.
  check_cases<ExternalOp>({
      {R"({"add_feature":["f1"]})",
       "invalid length 1, expected struct variant ExtOp::AddFeature with 2 elements at line 1 column 21",
       "invalid type: sequence, expected struct variant"},
      {R"({"add_feature":5})", "invalid type: integer `5`, expected struct variant ExtOp::AddFeature at line 1 column 16",
       "invalid type: integer `5`, expected struct variant"},
      {R"({"scale_all":[1]})", "invalid length 1, expected tuple variant ExtOp::ScaleAll with 2 elements at line 1 column 16",
       "invalid length 1, expected tuple variant ExtOp::ScaleAll with 2 elements"},
      {R"({"scale_all":"x"})", "invalid type: string \"x\", expected tuple variant ExtOp::ScaleAll at line 1 column 16",
       "invalid type: string \"x\", expected tuple variant"},
  });
  // Here, unlike the external form, both sources name the variant. Position again depends on the
  // order: [2] ahead of its tag is reported at the closing brace, column 25, while body inside
  // ["move_body",{"body":1}] is read directly and keeps its own column 22.
  check_cases<AdjacentOp>({
      {R"({"t":"add_feature","c":5})", "invalid type: integer `5`, expected struct variant AdjOp::AddFeature at line 1 column 24",
       "invalid type: integer `5`, expected struct variant AdjOp::AddFeature"},
      {R"({"c":[2],"t":"scale_all"})", "invalid length 1, expected tuple variant AdjOp::ScaleAll with 2 elements at line 1 column 25",
       "invalid length 1, expected tuple variant AdjOp::ScaleAll with 2 elements"},
      {R"({"t":"rebuild","c":1})", "invalid type: integer `1`, expected unit variant AdjOp::Rebuild at line 1 column 20",
       "invalid type: integer `1`, expected unit variant AdjOp::Rebuild"},
      {R"(["move_body",{"body":1}])", "invalid type: integer `1`, expected a string at line 1 column 22",
       "invalid type: integer `1`, expected a string"},
  });
  // The untagged form shows no variant in its refusal, but reads by shape.
  check_cases<UntaggedOp>({{R"({"body":"b"})", "ok", "="}, {"[1,2]", "ok", "="}, {"null", "ok", "="}});
  // Written texts hold the tags.
  EXPECT_EQ(to_text(std::vector<ExternalOp>{AddFeature<kExternal>{"f", 2}, Unit{}}),
            R"([{"add_feature":{"id":"f","depth":2.0}},"rebuild"])");
  // The payload of a newtype variant is spread next to the tag and gets no object of its own.
  EXPECT_EQ(to_text(std::vector<InternalOperation>{MoveBody<1>{"b"}, Unit{}}),
            R"([{"op":"move_body","body":"b"},{"op":"rebuild"}])");
  EXPECT_EQ(to_text(AdjacentOp{std::tuple<double, double>{1, 2}}), R"({"t":"scale_all","c":[1.0,2.0]})");
}

TEST(EnumMapping, AdjacentAndUntaggedStructVariantsReadFromObjectsOnly) {
  // An array for a struct variant is refused after its bracket has been taken, so the column is
  // the bracket's own, 24 in the second case. For the empty object after rebuild the closing brace
  // is taken too, which gives 21. With the payload first, the column is again that of the outer
  // closing brace.
  check_cases<AdjacentOp>({
      {R"({"t":"add_feature","c":{"id":"f","depth":1}})", "ok", "="},
      {R"({"t":"add_feature","c":["f",1]})",
       "invalid type: sequence, expected struct variant AdjOp::AddFeature at line 1 column 24",
       "invalid type: sequence, expected struct variant AdjOp::AddFeature"},
      {R"({"c":["f",1],"t":"add_feature"})", "invalid type: sequence, expected struct variant AdjOp::AddFeature at line 1 column 31",
       "invalid type: sequence, expected struct variant AdjOp::AddFeature"},
      {R"(["add_feature",["f",1]])", "invalid type: sequence, expected struct variant AdjOp::AddFeature at line 1 column 16",
       "invalid type: sequence, expected struct variant AdjOp::AddFeature"},
      // A unit variant with content is refused as the variant, not as "unit".
      {R"({"t":"rebuild","c":null})", "ok", "="},
      {R"({"t":"rebuild","c":{}})", "invalid type: map, expected unit variant AdjOp::Rebuild at line 1 column 21",
       "invalid type: map, expected unit variant AdjOp::Rebuild"},
      {R"({"c":[],"t":"rebuild"})", "invalid type: sequence, expected unit variant AdjOp::Rebuild at line 1 column 22",
       "invalid type: sequence, expected unit variant AdjOp::Rebuild"},
      // Tuple variants keep their array.
      {R"({"t":"scale_all","c":[1,2]})", "ok", "="},
  });
  // ["f",1] fits nothing: the struct variants want an object and the tuple wants two numbers. The
  // unit variant takes null, which this is not.
  check_cases<UntaggedOp>({
      {R"({"id":"f","depth":1})", "ok", "="},
      {R"(["f",1])", "data did not match any variant of untagged enum UntOp", "="},
      {R"(["b"])", "data did not match any variant of untagged enum UntOp", "="},
  });
  // Newtype variants keep the array form of their record.
  check_cases<PointOrName>({{"[1,2,3]", "ok", "="}, {R"("p")", "ok", "="}});
  const UntaggedOp read = from_text<UntaggedOp>(R"({"id":"f","depth":1})").value();
  EXPECT_EQ(std::get<AddFeature<kUntagged>>(read).id, "f");
}

}  // namespace

// ---------------------------------------------------------------------------
// Field walks: the leaves of the written text, under its paths, in its order.

// "path=leaf" for each leaf a walk reports; a float that is not finite is
// the null the text holds.
namespace walk_fixture {

// marks_ is a stack of path lengths. member and element push the current length before they extend
// path_, and leave cuts back to the last one. From "shapes", element 1 pushes 6 and gives
// "shapes[1]", and leave restores "shapes". Calls must be paired, since leave on an empty stack
// has no length to go back to.
class FieldTrail final : public FieldVisitor {
 public:
  void member(std::string_view key) override {
    marks_.push_back(path_.size());
    if (!path_.empty()) path_ += '.';
    path_ += key;
  }
  void element(std::size_t index) override {
    marks_.push_back(path_.size());
    path_ += "[" + std::to_string(index) + "]";
  }
  void leave() override {
    path_.resize(marks_.back());
    marks_.pop_back();
  }
  void null() override { note("null"); }
  void boolean(bool v) override { note(v ? "true" : "false"); }
  // The letter in front keeps kinds apart: u for unsigned, i for signed, f for float and s for
  // string. Without it the string "5" and the number 5 would leave the same trail.
  void unsigned_integer(std::uint64_t v) override { note("u" + std::to_string(v)); }
  void signed_integer(std::int64_t v) override { note("i" + std::to_string(v)); }
  void number(double v) override { note(std::isfinite(v) ? "f" + std::to_string(v) : "null"); }
  void string(std::string_view v) override { note("s" + std::string(v)); }
  std::vector<std::string> trail;

 private:
  void note(const std::string& leaf) { trail.push_back(path_ + "=" + leaf); }
  std::string path_;
  std::vector<std::size_t> marks_;
};

// The same read from a written text.
class TextTrail final : public Visitor {
 public:
  explicit TextTrail(std::vector<std::string>& trail) : trail_(trail) {}
  std::string expecting() const override { return "any value"; }
  void visit_bool(bool v) override { note(v ? "true" : "false"); }
  void visit_u64(std::uint64_t v) override { note("u" + std::to_string(v)); }
  void visit_i64(std::int64_t v) override { note("i" + std::to_string(v)); }
  void visit_f64(double v) override { note("f" + std::to_string(v)); }
  void visit_str(std::string_view v) override { note("s" + std::string(v)); }
  void visit_unit() override { note("null"); }
  void visit_none() override { note("null"); }
  // An optional that is present adds no step to the path; its content is reported under the path
  // already reached.
  void visit_some(Deserializer& d) override { d.any(*this); }
  void visit_seq(SeqAccess& s) override {
    std::size_t index = 0;
    // The callback runs once per element, and index grows after it returns, so the path carries
    // the element's own number. path_ is cut back inside the callback because the whole element is
    // read there.
    while (s.next_element([&](Deserializer& d) {
      const std::size_t mark = path_.size();
      path_ += "[" + std::to_string(index) + "]";
      d.any(*this);
      path_.resize(mark);
    })) {
      ++index;
    }
  }
  void visit_map(MapAccess& m) override {
    // mark lives outside the loop because it is set in the key callback and needed after the value
    // has been read. Nested maps have their own mark in their own call. The key is copied into
    // path_ at once, so the view is not needed afterwards.
    std::size_t mark = path_.size();
    while (m.next_key([&](std::string_view key) {
      mark = path_.size();
      if (!path_.empty()) path_ += '.';
      path_ += key;
    })) {
      m.next_value([&](Deserializer& d) { d.any(*this); });
      path_.resize(mark);
    }
  }

 private:
  void note(const std::string& leaf) { trail_.push_back(path_ + "=" + leaf); }
  std::vector<std::string>& trail_;
  std::string path_;
};

// Gives from_text a type whose mapping passes the reader straight to TextTrail, so the text is
// walked as it stands and not through a record.
struct TrailProbe {
  std::vector<std::string> trail;
};
}  // namespace walk_fixture

template <>
struct Mapping<walk_fixture::TrailProbe> {
  static void read(Deserializer& d, walk_fixture::TrailProbe& out) {
    walk_fixture::TextTrail v(out.trail);
    d.any(v);
  }
};

// A mapping of its own, with neither a description nor a walk: walked over
// the value it writes.
namespace walk_fixture {
struct Opaque {
  double x = 0;
};
}  // namespace walk_fixture
template <>
struct Mapping<walk_fixture::Opaque> {
  // "z" is written before "a", so a walk that sorted the keys would leave a different trail than
  // the text.
  static void write(Writer& w, const walk_fixture::Opaque& v) {
    w.begin_object();
    w.key("z");
    w.f64(v.x);
    w.key("a");
    w.begin_array();
    w.null();
    w.string("q");
    w.end_array();
    w.end_object();
  }
};

namespace {

using namespace walk_fixture;

// T must be writable and walkable but need not be readable, since the text is read back as a
// TrailProbe. Empty trails would match each other, so the last check demands a leaf.
template <class T>
void expect_walk_follows_text(const T& value) {
  FieldTrail walk;
  visit_fields(walk, value);
  auto read = from_text<TrailProbe>(to_text(value));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(walk.trail, read.value().trail);
  EXPECT_FALSE(walk.trail.empty());
}

TEST(FieldWalk, EachFormReportsTheWrittenLeavesInOrder) {
  const double nan = std::nan("");
  // Among the expected leaves are op.op=srename, op.scale=null, shapes[0]=sempty,
  // shapes[1].circle=f2.500000 and shapes[3].rect.h=null. The tag counts as a leaf of its own, and
  // the NaN must be reported as null because that is what the text holds.
  expect_walk_follows_text(Holder{
      Rename{"r", std::nullopt},
      {Shape(Unit{}), Shape(2.5), Shape(std::tuple<double, double>(1, -2)), Shape(Rect{3, nan})},
      Logical::kTrue});
  // An empty list gives no leaf at all, whereas the absent logical is written as null and gives
  // one.
  expect_walk_follows_text(Holder{Add{7}, {}, std::nullopt});
  expect_walk_follows_text(Holder{Noop{}, {}, Logical::kUnknown});
  expect_walk_follows_text(Edit(Draw{{Shape(Rect{1, 2})}, Op(Rebuild{}), Side::kRight}));
  expect_walk_follows_text(
      std::vector<Segment>{Segment(Rect{1, 2}), Segment(4.0), Segment(Unit{})});
  expect_walk_follows_text(std::vector<Pair2>{{1.5, "b"}, {-0.0, ""}});
  // Members skipped on writing must be skipped by the walk as well: min in the first record and
  // unit in the second.
  expect_walk_follows_text(
      std::vector<Parameter>{{"w", Expr(2.0), "mm", std::nullopt}, {"h", Expr("w/2"), {}, 1.0}});
  expect_walk_follows_text(Args{"m", std::nullopt, Usize{9}, true});
  // The text 4 does not show that it came from a signed type, so the walk has to report it as it
  // would an unsigned 4. The map orders its keys, which puts "a" ahead of "b" whatever the order
  // given here.
  expect_walk_follows_text(
      std::map<std::string, std::pair<std::int64_t, bool>>{{"b", {-3, true}}, {"a", {4, false}}});
  // -1e300 * 1e300 overflows to negative infinity, so both kinds of number that JSON cannot hold
  // are covered, and each becomes null.
  expect_walk_follows_text(std::optional<std::array<double, 3>>({1, nan, -1e300 * 1e300}));
  expect_walk_follows_text(parse(R"({"k":[1,-2,2.5,null,"s",{"b":true}]})").value());
  expect_walk_follows_text(std::vector<Opaque>{{1.0}, {nan}});
}

}  // namespace
}  // namespace vantorel::base::json
