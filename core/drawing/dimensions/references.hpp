#pragma once
// References from dimensions and annotations to the projected edges of one
// view: an edge id ("b0:e12", "b0:s3", "pin1/b0:e4", "s1/pin2.b0:e7"),
// optionally followed by a point suffix (".start", ".end", ".mid",
// ".center" or ".centre"). Ids compare as exact bytes; only white space
// around the whole reference is ignored.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"
#include "core/drawing/layout/plane_point.hpp"

namespace vantorel::core::drawing {

enum class PointSuffix : std::uint8_t { kNone, kStart, kEnd, kMid, kCenter };

// Shape of a projected edge, in the one-byte order the projection uses.
enum class RefEdgeShape : std::uint8_t { kLine, kCircle, kArc, kCurve, kPoint };

struct SplitReference {
  std::string_view base;  // slice of the trimmed reference
  PointSuffix suffix = PointSuffix::kNone;
};

// Trims the reference and takes off a suffix named after its last '.'.
SplitReference split_point_suffix(std::string_view reference);

struct RefPoint {
  PlanePoint p;
  friend bool operator==(const RefPoint&, const RefPoint&) = default;
};
struct RefSegment {
  PlanePoint a;
  PlanePoint b;
  friend bool operator==(const RefSegment&, const RefSegment&) = default;
};
struct RefCircle {
  PlanePoint center;
  double radius = 0.0;
  bool full = false;  // a whole circle, not an arc
  friend bool operator==(const RefCircle&, const RefCircle&) = default;
};
using RefGeometry = std::variant<RefPoint, RefSegment, RefCircle>;

// The parts of a projected edge that a reference reads, in view mm.
struct RefEdge {
  RefEdgeShape shape = RefEdgeShape::kLine;
  PlanePoint a;
  PlanePoint b;
  std::optional<PlanePoint> center;
  std::optional<double> radius;
};

// What the suffix asks of one edge found under `base`.
base::Result<RefGeometry, std::string> resolve_on_edge(const RefEdge& edge, PointSuffix suffix,
                                                       std::string_view base);

std::string no_edge_error(std::string_view base);

// Resolves a reference against the edges of one view, taking the first
// edge whose id equals the base. `Edges` is any sequence of projected edge
// records with members id, shape (one byte in RefEdgeShape's order), a, b
// (points with x and y), center (optional point) and radius (optional).
template <class Edges>
base::Result<RefGeometry, std::string> resolve_ref_point(const Edges& edges, std::string_view reference) {
  const SplitReference split = split_point_suffix(reference);
  for (const auto& edge : edges) {
    if (std::string_view(edge.id) != split.base) continue;
    RefEdge e;
    e.shape = static_cast<RefEdgeShape>(edge.shape);
    e.a = PlanePoint{edge.a.x, edge.a.y};
    e.b = PlanePoint{edge.b.x, edge.b.y};
    if (edge.center) e.center = PlanePoint{edge.center->x, edge.center->y};
    if (edge.radius) e.radius = static_cast<double>(*edge.radius);
    return resolve_on_edge(e, split.suffix, split.base);
  }
  return base::Err(no_edge_error(split.base));
}

// The view point a centreline or leader stands on: a point, a circle's
// centre, or the middle of a segment.
PlanePoint ref_anchor_point(const RefGeometry& geometry);

// The assembly component an edge id lies in, with '/' between levels
// ("s1/pin2.b0:e7" → "s1/pin2"), or none for an id without one.
std::optional<std::string> edge_component_path(std::string_view edge_id);

}  // namespace vantorel::core::drawing
