// The JSON reader and the typed mappings under mutated texts.
//
// Checks for every input:
//   * reading never throws; a refusal's position lies inside the text;
//   * parse() and the Value mapping over the general text source agree;
//   * a text that reads into a Value writes (compact and pretty) to a text
//     that reads back to an equal Value;
//   * a text that reads into the typed fixture writes to a text that reads
//     into it again and writes to the same text; mapping the parsed Value
//     instead never throws either;
//   * the typed reading with the buffered forms collected as copies has the
//     same outcome, refusal position included.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "base/json/json.hpp"
#include "fuzz/copied_buffers.hpp"
#include "fuzz/harness.hpp"

namespace fixture {

using Expr = std::variant<double, std::string>;
// Its mapping refuses unknown keys, which neither Rename, Noop, Rect nor Doc asks for, so strict
// and lenient records are both exercised inside one Op.
struct Add {
  std::uint32_t id = 0;
};
struct Rename {
  std::string name;
  std::optional<double> scale;
};
struct Noop {};
using Op = std::variant<Add, Rename, Noop>;
struct Rect {
  double w = 0, h = 0;
};
using Shape = std::variant<vantorel::base::json::Unit, double, std::tuple<double, std::int64_t>, Rect>;
enum class Side { kLeft, kRight };
// Nests the other fixture types, so one text can pass through untagged, internally tagged and
// externally tagged enums. None of the fixture types defines equality, which is why the checks
// below compare written texts instead of records.
struct Doc {
  std::string name;
  Expr value;
  std::vector<Shape> shapes;
  std::optional<Side> side;
  std::optional<std::vector<Op>> ops;
};
// Whatever the input's top level is, one of these reads it.
using Any = std::variant<Doc, std::vector<Op>, Op>;

}  // namespace fixture

namespace vantorel::base::json {

using namespace fixture;

// These specialisations must be declared before anything instantiates the mapping of their type,
// so they stand ahead of the reads in one().
template <>
struct Mapping<Expr> : EnumMapping<Expr> {
  static const Enum<Expr>& description() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid;
    // the other mappings do the same. The names follow the order of the std::variant alternatives:
    // Number for double, Text for std::string.
    static const Enum<Expr> e("Expr", untagged(), {newtype_variant("Number"), newtype_variant("Text")});
    return e;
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
    static const auto r =
        Record<Rename>("Rename").field("name", &Rename::name).field("scale", &Rename::scale, kSkipIfNone);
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
    // The tag sits among the record's own keys, as in {"op":"rename","name":"a"}.
    static const Enum<Op> e("Op", internally_tagged("op"),
                            {struct_variant("add"), struct_variant("rename"), unit_variant("noop")});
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
    // Here the variant name wraps its content, as in {"circle":2.5} or {"segment":[1.5,2]}.
    static const Enum<Shape> e("Shape", externally_tagged(),
                               {unit_variant("empty"), newtype_variant("circle"), tuple_variant("segment"),
                                struct_variant("rect")});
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
struct Mapping<Doc> : RecordMapping<Doc> {
  static const Record<Doc>& record() {
    // The fields cover each combination of flags: none for name and value, kDefault for shapes,
    // kSkipIfNone for side, and both for ops.
    static const auto r = Record<Doc>("Doc")
                              .field("name", &Doc::name)
                              .field("value", &Doc::value)
                              .field("shapes", &Doc::shapes, kDefault)
                              .field("side", &Doc::side, kSkipIfNone)
                              .field("ops", &Doc::ops, kDefault | kSkipIfNone);
    return r;
  }
};
template <>
struct Mapping<Any> : EnumMapping<Any> {
  static const Enum<Any>& description() {
    // No tag tells the three apart, so the content decides. Doc and Op hold further enums, which
    // puts tagged and untagged forms inside an untagged one.
    static const Enum<Any> e("Any", untagged(),
                             {newtype_variant("Doc"), newtype_variant("Ops"), newtype_variant("Op")});
    return e;
  }
};

}  // namespace vantorel::base::json

namespace {

namespace json = vantorel::base::json;
// Set at the start of one() so that check() can report the input without being handed it. It is a
// view, not a copy.
std::span<const std::uint8_t> g_input;

// Callers use a result's value right after checking has_value(), so they rely on fail() not
// returning.
void check(bool ok, const char* what) {
  if (!ok) vantorel::fuzz::fail(what, g_input);
}

void check_position(const json::Error& e, std::string_view text) {
  const auto lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  check(e.line <= lines && e.column <= text.size(), "refusal position outside the text");
  check(!e.message.empty(), "refusal without a sentence");
}

void one(std::span<const std::uint8_t> data) {
  g_input = data;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());

  auto value = json::parse(text);
  auto mapped_value = json::from_text<json::Value>(text);
  // Comparing has_value() first makes the second half legal, since both sides then hold a value or
  // both hold an error. Refusals must match as whole errors, not just in being refusals.
  check(value.has_value() == mapped_value.has_value() &&
            (value ? value.value() == mapped_value.value() : value.error() == mapped_value.error()),
        "parse and the Value mapping disagree");
  if (!value) {
    check_position(value.error(), text);
  } else {
    for (bool pretty : {false, true}) {
      const std::string written = json::to_text(value.value(), json::WriteOptions{pretty, nullptr});
      auto again = json::parse(written);
      check(again.has_value(), "written Value text does not read back");
      check(again.value() == value.value(), "written Value text reads back to another Value");
    }
    // The fixture may refuse a valid Value, and that is no failure in itself; the outcome is kept
    // for the comparison with the key-order read.
    auto mapped = json::from_value<fixture::Any>(value.value());
    if (mapped) {
      auto again = json::from_text<fixture::Any>(json::to_text(mapped.value()));
      check(again.has_value(), "written record from a Value does not read back");
    }
    auto in_order = json::from_text_in_key_order<fixture::Any>(text);
    // Both must succeed with the same written text or both refuse with equal errors. The test sits
    // in this branch because without a parsed Value there is no mapped outcome to compare.
    check(mapped ? in_order && json::to_text(in_order.value()) == json::to_text(mapped.value())
                 : !in_order && in_order.error() == mapped.error(),
          "the text read in key order reads otherwise than its Value");
  }
  // Runs for refused texts too, so the key-order reader must also give the same error as parse().
  auto in_order_value = json::from_text_in_key_order<json::Value>(text);
  check(value ? in_order_value && in_order_value.value() == value.value()
              : !in_order_value && in_order_value.error() == value.error(),
        "the text read in key order builds another Value than parse");

  // Reads straight from the text whether or not parse() accepted it.
  auto typed = json::from_text<fixture::Any>(text);
  auto copied = vantorel::fuzz::from_text_copying<fixture::Any>(text);
  check(typed ? copied && json::to_text(copied.value()) == json::to_text(typed.value())
              : !copied && copied.error() == typed.error(),
        "the buffered forms read their views otherwise than copies");
  if (!typed) {
    check_position(typed.error(), text);
    return;
  }
  const std::string written = json::to_text(typed.value());
  auto again = json::from_text<fixture::Any>(written);
  check(again.has_value(), "written record text does not read back");
  // Compares the second writing with the first, not with the input, whose spacing may differ from
  // what the writer produces.
  check(json::to_text(again.value()) == written, "written record text is not stable");
}

}  // namespace

VANTOREL_FUZZ_MAIN(json) { return vantorel::fuzz::run(argc, argv, "json", one); }
