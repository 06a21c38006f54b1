#pragma once
// A mate reference resolved to one primitive in its component's own frame,
// with the label that says what it came from ("datum", "point", "vertex",
// or the face and edge labels "plane", "cylinder", "sphere", "line",
// "circle", "arc"). Labels feed the report words only; equations never read
// them.
//
// The references that need no body (datum axes and planes, points) are
// resolved here; face, edge and vertex keys need a body of the component's
// loaded source, which the caller resolves and hands in as a callable.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/records/mate_ref.hpp"
#include "core/assembly/solver/mate_geometry.hpp"
#include "core/part/expr/parameters.hpp"

namespace vantorel::core::assembly::refs {

using solver::MateGeometry;

// A face picked by a point that no longer lies on the face it now selects:
// the point ("(12, 0, 10)") and where it lands ("5 mm off it, on face 4, a
// plane through (12, 0, 10) with normal (0, 0, 1)"), for the sentence of a
// mate that cannot use that face. `picked` is the face the pick recorded
// (its kind and size, "a cylinder of radius 5"): such a pick breaks its
// mate whatever it lands on, since any other face is not the one it meant.
struct MovedPick {
  std::string point;
  std::string landing;
  std::optional<std::string> picked = std::nullopt;

  friend bool operator==(const MovedPick&, const MovedPick&) = default;
};

struct ResolvedRef {
  MateGeometry geometry;
  std::string_view label;  // static text
  std::optional<MovedPick> moved_pick = std::nullopt;

  friend bool operator==(const ResolvedRef&, const ResolvedRef&) = default;
};

using ResolvedOrError = base::Result<ResolvedRef, std::string>;

// Resolves a reference whose key is face, edge or vertex against the
// component's loaded source (body choice and face and edge resolution).
using BodyReferenceResolver = std::function<ResolvedOrError(const MateRef&)>;

// One reference: exactly one geometry key; datums and points directly, the
// other keys through `on_body`. Refusals: "the reference needs one of face,
// edge, vertex, point, axis, plane", "give only one of face, edge, vertex,
// point, axis, plane in a reference", "point must be [x, y, z] or "origin"
// (got "<text>")", "point: <evaluation error>".
ResolvedOrError parse_mate_point(const MateRef& reference, const part::ParameterScope& parameters,
                                 const BodyReferenceResolver& on_body);

// The datum axis (through the origin along X, Y or Z) or plane (XY: +Z,
// XZ: −Y, YZ: +X), label "datum".
ResolvedRef datum_axis(part::AxisName axis);
ResolvedRef datum_plane(part::BasePlane plane);

// The report word of a resolved reference: "datum plane", "cylinder",
// "vertex", "arc", ...
std::string describe_reference(const MateGeometry& geometry, std::string_view label);
void describe_references(const std::vector<ResolvedRef>& references, std::vector<std::string>& out);

}  // namespace vantorel::core::assembly::refs
