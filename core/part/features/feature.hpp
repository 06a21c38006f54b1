#pragma once
// One entry of a part's feature list: a header (id, display name,
// suppressed flag) and the body of one of 24 kinds, side by side in one flat
// JSON object whose "type" names the kind.
//
// Reading refuses with one sentence: the header's own ("feature id must be
// a string, got 42"), then the kind's and the body's, which carry the prefix
// "feature '<id>': " when the id is not empty. The body is read from the
// object's members less the header keys and "type", buffered, so the body
// records see neither.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/json/mapping.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/part/features/extrude.hpp"
#include "core/part/features/face_edits.hpp"
#include "core/part/features/fillet.hpp"
#include "core/part/features/hole.hpp"
#include "core/part/features/import.hpp"
#include "core/part/features/loft.hpp"
#include "core/part/features/patterns.hpp"
#include "core/part/features/plane_feature.hpp"
#include "core/part/features/primitives.hpp"
#include "core/part/features/revolve.hpp"
#include "core/part/features/shell_draft.hpp"
#include "core/part/features/sweep.hpp"
#include "core/part/features/thread.hpp"
#include "core/part/sketch/sketch.hpp"
#include "core/part/styles/deep_box.hpp"

namespace vantorel::core::part {

// The 24 kinds in the order of their names in refusals. The six largest
// bodies (each 600 bytes or more) are held on the heap, so that a feature
// costs what its own kind needs: a document of many small features no longer
// pays the size of a hole for each. Reach a body through feature_body.
using FeatureKind =
    std::variant<DeepBox<Sketch>, Extrude, Revolve, BoxFeature, Cylinder, Sphere, DeepBox<Hole>,
                 Fillet, Chamfer, LinearPattern, CircularPattern, DeepBox<Mirror>, Loft,
                 DeepBox<Sweep>, Shell, Draft, DeepBox<PlaneFeature>, DeepBox<ImportFeature>,
                 DeleteFace, OffsetFace, MoveFace, ResizeHole, Thread, Boundary>;

namespace feature_detail {

template <class K, class Alternative>
struct Holds : std::is_same<K, Alternative> {};
template <class K>
struct Holds<K, DeepBox<K>> : std::true_type {};

template <class K, class... Alternatives>
constexpr std::size_t index_of(std::variant<Alternatives...>*) {
  constexpr bool matches[] = {Holds<K, Alternatives>::value...};
  for (std::size_t i = 0; i < sizeof...(Alternatives); ++i)
    if (matches[i]) return i;
  return sizeof...(Alternatives);
}

template <class T>
T& unboxed(T& body) {
  return body;
}
template <class T>
T& unboxed(DeepBox<T>& body) {
  return *body;
}
template <class T>
const T& unboxed(const DeepBox<T>& body) {
  return *body;
}

}  // namespace feature_detail

// The position of the body kind K in FeatureKind, boxed or not.
template <class K>
inline constexpr std::size_t kFeatureKindIndex =
    feature_detail::index_of<K>(static_cast<FeatureKind*>(nullptr));

// The body of kind K, or nullptr when the feature is of another kind.
template <class K>
K* feature_body(FeatureKind& kind) {
  auto* held = std::get_if<kFeatureKindIndex<K>>(&kind);
  return held == nullptr ? nullptr : &feature_detail::unboxed(*held);
}
template <class K>
const K* feature_body(const FeatureKind& kind) {
  const auto* held = std::get_if<kFeatureKindIndex<K>>(&kind);
  return held == nullptr ? nullptr : &feature_detail::unboxed(*held);
}

// The "type" text of a kind: "sketch", "extrude", ..., "boundary".
std::string_view feature_kind_name(const FeatureKind& kind);

struct Feature {
  std::string id;                   // empty: none given (validation judges the syntax)
  std::optional<std::string> name;  // an empty text stays an empty name
  bool suppressed = false;          // kept in the list, skipped by regeneration
  FeatureKind kind;

  // The feature's JSON value: always an object, the header members and the
  // body's, in name order; regeneration hashes its compact text.
  base::json::Value to_value() const;

  bool operator==(const Feature&) const = default;
};

// One feature from a parsed JSON value, or the refusal's sentence.
base::Result<Feature, std::string> read_feature(const base::json::Value& value);

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::Feature> {
  static void read(Deserializer& d, core::part::Feature& out);
  // "id", "name" when set, "suppressed" only when true, "type", then the
  // body's members.
  static void write(Writer& w, const core::part::Feature& v);
  // The members as write writes them.
  static void visit_fields(FieldVisitor& f, const core::part::Feature& v);
};

}  // namespace vantorel::base::json
