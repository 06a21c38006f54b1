/*
 * Converts the five attribute tables of a solid to and from JSON. The levels with fixed member
 * names are described by records, while the table of values has a mapping of its own because its
 * keys are numbers written as strings. Reading descends from the solid's record through the
 * attribute names to one tagged value for each identifier, and writing takes the same path back.
 * The position of a kind in the list of value names is also its index in the value variant, and
 * both directions depend on that.
 */
#include "kernel/adapter/bodies/body_attributes_json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "kernel/adapter/bodies/body_geometry_json.hpp"
#include "kernel/adapter/bodies/body_json_values.hpp"

namespace vantorel::base::json {

namespace topo = kernel::topology;
using kernel::adapter::bodies::write_number;

namespace body_detail {

// The element identifiers of one attribute.
struct ValueTable {
  // Wrapping the map gives it a type of its own for the visitor that parses keys. The map's own
  // mapping reads into this wrapper and then moves the result out.
  std::map<std::uint64_t, topo::AttributeValue> values;
};

}  // namespace body_detail

template <>
struct Mapping<topo::AttributeValue> {
  static void read(Deserializer& d, topo::AttributeValue& out);
  static void write(Writer& w, const topo::AttributeValue& v);
};

template <>
struct Mapping<body_detail::ValueTable> {
  static void read(Deserializer& d, body_detail::ValueTable& out);
  static void write(Writer& w, const body_detail::ValueTable& t);
};

template <>
struct Mapping<topo::Attribute> : RecordMapping<topo::Attribute> {
  static const Record<topo::Attribute>& record() {
    // The record is built on the first call and never freed, so it stays usable even while static
    // objects are being destroyed at exit.
    static const Record<topo::Attribute>& r = *new Record<topo::Attribute>(Record<topo::Attribute>("Attribute").field("values", &topo::Attribute::values));
    return r;
  }
};

template <>
struct Mapping<std::map<std::uint64_t, topo::AttributeValue>> {
  using M = std::map<std::uint64_t, topo::AttributeValue>;
  static void read(Deserializer& d, M& out) {
    body_detail::ValueTable t;
    Mapping<body_detail::ValueTable>::read(d, t);
    // The assignment replaces whatever the caller's map held; old entries are not merged with the
    // ones read.
    out = std::move(t.values);
  }
  static void write(Writer& w, const M& m) {
    w.begin_object();
    // The map is keyed by number, so 9 comes before 10 here, although the text "10" would sort
    // before "9".
    for (const auto& [id, value] : m) {
      w.key(std::to_string(id));
      Mapping<topo::AttributeValue>::write(w, value);
    }
    w.end_object();
  }
};

template <>
struct Mapping<topo::ElementAttributes> : RecordMapping<topo::ElementAttributes> {
  static const Record<topo::ElementAttributes>& record() {
    static const Record<topo::ElementAttributes>& r = *new Record<topo::ElementAttributes>(
        Record<topo::ElementAttributes>("ElementAttributes").field("attrs", &topo::ElementAttributes::attrs));
    return r;
  }
};

namespace {

// The order of the fields is the order in which the tables are written, and also the order in
// which they are expected when the text uses an array instead of an object.
const Record<topo::SolidAttributes>& solid_attributes_record() {
  using A = topo::SolidAttributes;
  static const Record<A>& r = *new Record<A>(Record<A>("SolidAttributes")
                                 .field("vertices", &A::vertices)
                                 .field("edges", &A::edges)
                                 .field("faces", &A::faces)
                                 .field("trim_curves", &A::trim_curves)
                                 .field("iso_parameters", &A::iso_parameters));
  return r;
}

// Each name stands at the index of its alternative in the variant: write looks names up by
// index(), and read uses the same number to choose the alternative. Reordering one without the
// other would attach payloads to the wrong kind.
constexpr std::array<std::string_view, 7> kValueNames = {"F32", "F64", "Vec3", "Color", "Bool", "String", "IdSet"};
constexpr std::array<std::size_t, 7> kValueKinds = {0, 1, 2, 3, 4, 5, 6};

// An identifier in decimal: digits only, no sign, no leading zero but for 0
// itself, at most 2^64 − 1.
std::optional<std::uint64_t> parse_identifier(std::string_view key) {
  // The number parser below would take "007" as 7, so leading zeros are turned away here;
  // otherwise one identifier could have several spellings.
  if (key.empty() || (key.size() > 1 && key[0] == '0')) return std::nullopt;
  std::uint64_t id = 0;
  const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
  // Parsing stops without an error at the first character that is not a digit, so "1e0" gives 1
  // with the end at the "e", and only the comparison of the end refuses it. A sign, or a value of
  // 2^64, is reported through the error code instead.
  if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
  return id;
}

// The nearest single-precision value, refused beyond the float range (the
// halfway point above the largest float rounds to infinity).
float single_from(double v) {
  constexpr double kOverflow = 340282356779733661637539395458142568448.0;  // 2^128 − 2^103
  // The bound itself is refused because the tie rounds to infinity. 3.4028235e38 lies slightly
  // above the largest float but below the bound, so it passes and becomes that float; 1e39 is
  // refused.
  if (std::fabs(v) >= kOverflow) refuse_invalid_value(Unexpected::floating(v), "f32");
  return static_cast<float>(v);
}

float read_single(Deserializer& d) {
  // The number is read in double precision first so that the range check sees its true size; once
  // narrowed, 1e39 could no longer be told from infinity.
  double v = 0.0;
  Mapping<double>::read(d, v);
  return single_from(v);
}

// A float in its own shortest digits; a body text holds no non-finite number.
void write_single(Writer& w, float f) {
  if (!std::isfinite(f)) throw kernel::adapter::bodies::NonFiniteNumber{static_cast<double>(f)};
  w.f32(f);
}

}  // namespace

void Mapping<topo::SolidAttributes>::read(Deserializer& d, topo::SolidAttributes& out) {
  solid_attributes_record().read(d, out);
}

void Mapping<topo::SolidAttributes>::write(Writer& w, const topo::SolidAttributes& a) {
  solid_attributes_record().write(w, a);
}

void Mapping<body_detail::ValueTable>::read(Deserializer& d, body_detail::ValueTable& out) {
  struct V final : Visitor {
    body_detail::ValueTable& out;
    explicit V(body_detail::ValueTable& o) : out(o) {}
    std::string expecting() const override { return "a map"; }
    void visit_map(MapAccess& m) override {
      std::uint64_t id = 0;
      // The key is parsed inside the callback, before its value is read, so a malformed identifier
      // is refused first. The result is kept in id until the value is complete.
      while (m.next_key([&](std::string_view key) {
        const auto parsed = parse_identifier(key);
        if (!parsed) refuse_invalid_value(Unexpected::string(key), "an element identifier (a decimal u64)");
        id = *parsed;
      })) {
        topo::AttributeValue value;
        m.next_value([&](Deserializer& e) { Mapping<topo::AttributeValue>::read(e, value); });
        // Assigning on a repeat makes the later entry win: with "7" given as 1 and then as 2, the
        // table keeps 2. A plain insert would keep the first.
        out.values.insert_or_assign(id, std::move(value));
      }
    }
  } v(out);
  d.map(v);
}

void Mapping<body_detail::ValueTable>::write(Writer& w, const body_detail::ValueTable& t) {
  // Writing goes from the wrapper to the map, the opposite of reading, so the two mappings do not
  // call each other in a circle.
  Mapping<std::map<std::uint64_t, topo::AttributeValue>>::write(w, t.values);
}

void Mapping<topo::AttributeValue>::read(Deserializer& d, topo::AttributeValue& out) {
  body_detail::read_tagged(d, "enum AttributeValue", kValueNames, kValueKinds, [&](std::size_t k, EnumAccess& a) {
    a.newtype_variant([&](Deserializer& p) {
      // k is the index of the variant alternative. Emplacing switches the variant to that
      // alternative and returns a reference to it, so most payloads are read straight into place.
      switch (k) {
        case 0: out.emplace<0>(read_single(p)); return;
        case 1: Mapping<double>::read(p, out.emplace<1>()); return;
        case 2: Mapping<std::array<double, 3>>::read(p, out.emplace<2>()); return;
        case 3: {
          // All four components are read as doubles so that each passes the single-precision range
          // check before it is stored as a float.
          std::array<double, 4> wide{};
          Mapping<std::array<double, 4>>::read(p, wide);
          auto& color = out.emplace<3>();
          for (std::size_t i = 0; i < 4; ++i) color[i] = single_from(wide[i]);
          return;
        }
        case 4: Mapping<bool>::read(p, out.emplace<4>()); return;
        case 5: Mapping<std::string>::read(p, out.emplace<5>()); return;
        // This is index 6, the identifier list. It is a plain vector, so order and repeats
        // survive: 3, 1, 3 stays 3, 1, 3.
        default: Mapping<std::vector<std::uint64_t>>::read(p, out.emplace<6>()); return;
      }
    });
  });
}

// A value becomes an object with one member, such as {"F64":0.1}. The cases must follow the same
// index order as the reader's.
void Mapping<topo::AttributeValue>::write(Writer& w, const topo::AttributeValue& v) {
  w.begin_object();
  w.key(kValueNames[v.index()]);
  switch (v.index()) {
    case 0: write_single(w, std::get<0>(v)); break;
    case 1: write_number(w, std::get<1>(v)); break;
    case 2:
      w.begin_array();
      for (double x : std::get<2>(v)) write_number(w, x);
      w.end_array();
      break;
    case 3:
      w.begin_array();
      for (float x : std::get<3>(v)) write_single(w, x);
      w.end_array();
      break;
    case 4: w.boolean(std::get<4>(v)); break;
    case 5: w.string(std::get<5>(v)); break;
    default:
      w.begin_array();
      for (std::uint64_t id : std::get<6>(v)) w.u64(id);
      w.end_array();
      break;
  }
  w.end_object();
}

}  // namespace vantorel::base::json
