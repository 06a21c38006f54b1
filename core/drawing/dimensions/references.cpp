/*
 * Turns a text reference to a projected edge into a point, a segment or a circle. The text is
 * split into an edge id and a point suffix; the template in the header finds the edge with that id
 * and hands a copy of its geometry to `resolve_on_edge`, which picks the part the suffix asks for.
 * No state is kept between calls, but the split result points into the caller's text, so that text
 * must outlive it.
 */
#include "core/drawing/dimensions/references.hpp"

#include "core/part/material/white_space.hpp"

namespace vantorel::core::drawing {

SplitReference split_point_suffix(std::string_view reference) {
  const std::string_view trimmed = core::part::trim_white_space(reference);
  // The last dot is the one that counts, because component paths hold dots too:
  // "s1/pin2.b0:e7.mid" must lose only ".mid".
  const std::size_t dot = trimmed.rfind('.');
  if (dot == std::string_view::npos) return {trimmed, PointSuffix::kNone};
  const std::string_view word = trimmed.substr(dot + 1);
  PointSuffix suffix = PointSuffix::kNone;
  if (word == "start") {
    suffix = PointSuffix::kStart;
  } else if (word == "end") {
    suffix = PointSuffix::kEnd;
  } else if (word == "mid") {
    suffix = PointSuffix::kMid;
  } else if (word == "center" || word == "centre") {
    suffix = PointSuffix::kCenter;
  } else {
    // An unknown word stays part of the id, so "s1/pin2.b0:e7" survives whole although a dot
    // precedes "b0:e7".
    return {trimmed, PointSuffix::kNone};
  }
  return {trimmed.substr(0, dot), suffix};
}

std::string no_edge_error(std::string_view base) {
  return "no projected edge '" + std::string(base) + "' in this view";
}

namespace {

// The middle of an arc: half-way between its ends along the shorter way
// round, whichever way the arc was stored.
PlanePoint arc_middle(const RefEdge& e, PlanePoint c, double r) {
  const double alpha = std::atan2(e.a.y - c.y, e.a.x - c.x);
  const double beta = std::atan2(e.b.y - c.y, e.b.x - c.x);
  double delta = beta - alpha;
  // atan2 differences lie in [−2π, 2π], so one step of each loop suffices;
  // the loops only bound a non-finite input's work.
  for (int i = 0; i < 2 && delta <= -std::numbers::pi; ++i) delta += 2 * std::numbers::pi;
  // Together the loops bring the turn into (−π, π]: ends at 0° and 270° give atan2 angles 0 and
  // −π/2, hence a middle at −45°.
  for (int i = 0; i < 2 && delta > std::numbers::pi; ++i) delta -= 2 * std::numbers::pi;
  const double mid = alpha + delta / 2;
  return {c.x + r * std::cos(mid), c.y + r * std::sin(mid)};
}

}  // namespace

base::Result<RefGeometry, std::string> resolve_on_edge(const RefEdge& e, PointSuffix suffix, std::string_view base) {
  switch (suffix) {
    case PointSuffix::kStart:
      return RefGeometry{RefPoint{e.a}};
    case PointSuffix::kEnd:
      return RefGeometry{RefPoint{e.b}};
    case PointSuffix::kCenter:
      if (e.center) return RefGeometry{RefPoint{*e.center}};
      return base::Err("'" + std::string(base) + "' is not a circle or arc in this view, so it has no centre");
    case PointSuffix::kMid:
      if (e.shape == RefEdgeShape::kArc && e.center && e.radius) {
        return RefGeometry{RefPoint{arc_middle(e, *e.center, *e.radius)}};
      }
      // Also reached by an arc that lacks a centre or radius, which then gets the middle of its
      // chord.
      return RefGeometry{RefPoint{(e.a + e.b) * 0.5}};
    case PointSuffix::kNone:
      break;
  }
  switch (e.shape) {
    case RefEdgeShape::kCircle:
    case RefEdgeShape::kArc:
      // Missing values fall back to the edge's first point and radius 0, so an unsuffixed circle
      // or arc still resolves.
      return RefGeometry{RefCircle{e.center.value_or(e.a), e.radius.value_or(0.0), e.shape == RefEdgeShape::kCircle}};
    case RefEdgeShape::kPoint:
      return RefGeometry{RefPoint{e.a}};
    case RefEdgeShape::kLine:
    case RefEdgeShape::kCurve:
      break;
  }
  return RefGeometry{RefSegment{e.a, e.b}};
}

PlanePoint ref_anchor_point(const RefGeometry& geometry) {
  if (const auto* p = std::get_if<RefPoint>(&geometry)) return p->p;
  if (const auto* c = std::get_if<RefCircle>(&geometry)) return c->center;
  const auto& s = std::get<RefSegment>(geometry);
  return (s.a + s.b) * 0.5;
}

std::optional<std::string> edge_component_path(std::string_view edge_id) {
  // Without a ':' the whole id is the head, since `substr` clamps the npos length.
  const std::string_view head = edge_id.substr(0, edge_id.find(':'));
  const std::size_t slash = head.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string path(head.substr(0, slash));
  std::string_view rest = head.substr(slash + 1);
  // Every '.'-separated piece but the last (the body) is a component level.
  for (std::size_t dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
    path += '/';
    path.append(rest.substr(0, dot));
    rest = rest.substr(dot + 1);
  }
  return path;
}

}  // namespace vantorel::core::drawing
