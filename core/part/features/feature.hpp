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

namespace vantorel::core::part {

// The 24 kinds in the order of their names in refusals.
using FeatureKind =
    std::variant<Sketch, Extrude, Revolve, BoxFeature, Cylinder, Sphere, Hole, Fillet, Chamfer,
                 LinearPattern, CircularPattern, Mirror, Loft, Sweep, Shell, Draft, PlaneFeature,
                 ImportFeature, DeleteFace, OffsetFace, MoveFace, ResizeHole, Thread, Boundary>;

// The "type" text of a kind: "sketch", "extrude", ..., "boundary".
std::string_view feature_kind_name(const FeatureKind& kind);

struct Feature {
  std::string id;                   // empty: none given (validation judges the syntax)
  std::optional<std::string> name;  // an empty text stays an empty name
  bool suppressed = false;          // kept in the list, skipped by regeneration
  FeatureKind kind;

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
};

}  // namespace vantorel::base::json
