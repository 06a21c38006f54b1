/*
 * Writes a sketch as DXF text, built up group by group in one string. sketch_dxf_text takes the
 * solved or stored entities, turns the profiles into further entities through
 * profile_paths_to_entities, and hands the joined list to write_sketch_dxf. That function picks
 * one sampling tolerance for the list, writes the fixed header and layer table, then lets
 * write_entity append each record. Curves without a record of their own here are sampled and share
 * write_sketch_dxf_polyline.
 */
#include "core/exchange/dxf/sketch_dxf_writer.hpp"

#include <cmath>
#include <numbers>

#include "base/number_text.hpp"
#include "core/exchange/drawing/export_text.hpp"
#include "core/sketch/curves/curve_entities.hpp"
#include "core/sketch/curves/entity_curves.hpp"
#include "core/sketch/regions/profile_loops.hpp"
#include "core/sketch/solver/sketch_solver.hpp"
#include "core/sketch/text/text_outlines.hpp"

namespace vantorel::core::exchange {
namespace {

using sketch::Point2;

// Sampling tolerance: this fraction of the sketch's diagonal (at least 1 mm
// of diagonal), never finer than the floor; glyphs sample at a fraction of
// their height.
constexpr double kSketchSampling = 0.00001;
constexpr double kSketchSamplingFloor = 0.0001;
constexpr double kGlyphSampling = 0.001;
// Three arc points with a smaller doubled determinant are collinear.
constexpr double kCollinearArcPoints = 1e-14;
// Scaling by this before rounding leaves six decimals.
constexpr double kMicro = 1000000.0;

// atan2 answers from -180 to 180 degrees, so negative angles gain a full turn: the direction (0,
// -5) gives -90 and is written as 270.
std::string direction_degrees(double dx, double dy) {
  double a = std::fmod(std::atan2(dy, dx) * 180.0 / std::numbers::pi, 360.0);
  if (a < 0.0) a += 360.0;
  return format_sketch_dxf_number(a);
}

// The generic visitor compiles only while every entity alternative has a construction member.
bool is_construction(const part::SketchEntity& e) {
  return std::visit([](const auto& x) { return x.construction; }, e);
}

void group(std::string& out, std::int32_t code, std::string_view value) { write_dxf_group(out, code, value); }
void number(std::string& out, std::int32_t code, double value) {
  write_dxf_group(out, code, format_sketch_dxf_number(value));
}

std::vector<Point2> samples(const sketch::Curve2d& c, double tol) {
  std::vector<Point2> out;
  for (const sketch::CurveSample& s : c.tessellate(tol)) out.push_back(s.point);
  return out;
}

// Appends the records of one entity. If its curves cannot be built it returns before writing a
// group, so no half record is left in the output.
void write_entity(std::string& out, const part::SketchEntity& entity, double tol) {
  const std::string_view layer = is_construction(entity) ? "CONSTRUCTION" : "SKETCH";
  if (const auto* p = std::get_if<part::PointEntity>(&entity)) {
    group(out, 0, "POINT");
    group(out, 8, layer);
    number(out, 10, p->at[0]);
    number(out, 20, p->at[1]);
    group(out, 30, "0");
  } else if (const auto* l = std::get_if<part::LineEntity>(&entity)) {
    group(out, 0, "LINE");
    group(out, 8, layer);
    number(out, 10, l->start[0]);
    number(out, 20, l->start[1]);
    group(out, 30, "0");
    number(out, 11, l->end[0]);
    number(out, 21, l->end[1]);
    group(out, 31, "0");
  } else if (const auto* a = std::get_if<part::ArcEntity>(&entity)) {
    // The radius comes from the start point alone; the end point adds only its angle. DXF arcs run
    // counter-clockwise from code 50 to code 51, so the entity's ends must already be in that
    // order.
    const double sx = a->start[0] - a->center[0], sy = a->start[1] - a->center[1];
    group(out, 0, "ARC");
    group(out, 8, layer);
    number(out, 10, a->center[0]);
    number(out, 20, a->center[1]);
    group(out, 30, "0");
    number(out, 40, std::hypot(sx, sy));
    group(out, 50, direction_degrees(sx, sy));
    group(out, 51, direction_degrees(a->end[0] - a->center[0], a->end[1] - a->center[1]));
  } else if (const auto* c = std::get_if<part::CircleEntity>(&entity)) {
    group(out, 0, "CIRCLE");
    group(out, 8, layer);
    number(out, 10, c->center[0]);
    number(out, 20, c->center[1]);
    group(out, 30, "0");
    number(out, 40, c->radius);
  } else if (std::holds_alternative<part::SlotEntity>(entity) || std::holds_alternative<part::ArcSlotEntity>(entity)) {
    const auto outline = sketch::slot_outline_curves(entity);
    if (!outline) return;
    std::vector<Point2> joined;
    for (const sketch::Curve2d& curve : outline.value()) {
      const std::vector<Point2> pts = samples(curve, tol);
      if (joined.empty()) {
        joined = pts;
      } else if (pts.size() >= 2) {
        // Each later curve starts where the one before it ended, so its first point is skipped to
        // avoid a doubled vertex.
        joined.insert(joined.end(), pts.begin() + 1, pts.end());
      }
    }
    // The outline ends on its own first point. The closed flag draws that last edge, so the
    // repeated point is dropped.
    if (!joined.empty()) joined.pop_back();
    write_sketch_dxf_polyline(out, layer, joined, true);
  } else if (const auto* t = std::get_if<part::TextEntity>(&entity)) {
    const auto glyphs = sketch::text_entity_outlines(*t);
    if (!glyphs) return;
    // A height of 5 samples at 0.005; heights below 0.1 get the floor.
    const double glyph_tol = std::max(t->height * kGlyphSampling, kSketchSamplingFloor);
    for (const sketch::Curve2d& curve : glyphs.value().curves) {
      std::vector<Point2> pts = samples(curve, glyph_tol);
      if (!pts.empty()) pts.pop_back();
      write_sketch_dxf_polyline(out, layer, pts, true);
    }
  } else {
    const auto curve = sketch::sketch_entity_curve(entity);
    // Both a failed build and a successful one that holds no curve are skipped.
    if (!curve || !curve.value()) return;
    const bool closed = sketch::curve_is_closed(*curve.value());
    std::vector<Point2> pts = samples(*curve.value(), tol);
    // An open curve keeps its last sample, which is its true end point.
    if (closed && !pts.empty()) pts.pop_back();
    write_sketch_dxf_polyline(out, layer, pts, closed);
  }
}

part::SketchPoint sp(Point2 p) { return {p.x, p.y}; }

}  // namespace

std::string format_sketch_dxf_number(double value) {
  // Beyond about 1e302 the scaled value overflows; such a number is already
  // far coarser than a micrometre and is written as it is.
  const double scaled = std::round(value * kMicro);
  // Infinity and NaN take the first branch and pass through unchanged. Only a finite value whose
  // scaled form overflows is written unrounded. As an ordinary case, 1/3 scales and rounds to
  // 333333 and comes back as 0.333333.
  const double rounded = std::isfinite(scaled) || !std::isfinite(value) ? scaled / kMicro : value;
  // Negative zero compares equal too, so -0.0000001, which rounds to it, does not come out as
  // "-0".
  if (rounded == 0.0) return "0";
  return base::plain_number(rounded);
}

void write_sketch_dxf_polyline(std::string& out, std::string_view layer, const std::vector<Point2>& points,
                               bool closed) {
  if (points.size() < 2) return;
  group(out, 0, "POLYLINE");
  group(out, 8, layer);
  // Tells the reader that VERTEX records follow, up to SEQEND.
  group(out, 66, "1");
  group(out, 10, "0");
  group(out, 20, "0");
  group(out, 30, "0");
  group(out, 70, closed ? "1" : "0");
  for (const Point2& p : points) {
    group(out, 0, "VERTEX");
    group(out, 8, layer);
    number(out, 10, p.x);
    number(out, 20, p.y);
    group(out, 30, "0");
  }
  group(out, 0, "SEQEND");
  group(out, 8, layer);
}

std::string write_sketch_dxf(const std::vector<part::SketchEntity>& entities) {
  const double diagonal = sketch::curves_bounding_box(entities);
  // A diagonal of 1000 gives 0.01, while the floor decides for every diagonal up to 10.
  const double tol = std::max(std::max(diagonal, 1.0) * kSketchSampling, kSketchSamplingFloor);
  std::string out;
  out.reserve(512 + 120 * entities.size());
  // The fixed frame up to the opening of ENTITIES. The layer names must match those write_entity
  // chooses, and the 70 of "2" under the table name matches the two layer records, so a further
  // layer changes both. $INSUNITS 4 means millimetres.
  for (const auto& [code, value] : std::initializer_list<std::pair<std::int32_t, std::string_view>>{
           {0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1009"}, {9, "$INSUNITS"}, {70, "4"},
           {0, "ENDSEC"}, {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}, {70, "2"},
           {0, "LAYER"}, {2, "SKETCH"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"},
           {0, "LAYER"}, {2, "CONSTRUCTION"}, {70, "0"}, {62, "8"}, {6, "CONTINUOUS"},
           {0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) {
    group(out, code, value);
  }
  for (const part::SketchEntity& e : entities) write_entity(out, e, tol);
  group(out, 0, "ENDSEC");
  group(out, 0, "EOF");
  return out;
}

// Walks each chain with `s` as the current point, because a segment stores only where it goes and
// not where it begins.
std::vector<part::SketchEntity> profile_paths_to_entities(const std::vector<sketch::RegionLoop>& paths) {
  std::vector<part::SketchEntity> out;
  // The id comes from the current size of the list, so it has to be taken once per entity, before
  // that entity is pushed.
  const auto next_id = [&out] { return "p" + std::to_string(out.size() + 1); };
  for (const sketch::RegionLoop& loop : paths) {
    if (const auto* circle = std::get_if<sketch::RegionLoop::Circle>(&loop.kind)) {
      out.push_back(part::CircleEntity{next_id(), sp(circle->center), circle->radius, false, std::nullopt});
      continue;
    }
    const auto& chain = std::get<sketch::RegionLoop::Chain>(loop.kind);
    Point2 s = chain.start;
    for (const sketch::PathSegment& seg : chain.segments) {
      if (const auto* line = std::get_if<sketch::PathSegment::Line>(&seg.kind)) {
        out.push_back(part::LineEntity{next_id(), sp(s), sp(line->to), false, std::nullopt});
        s = line->to;
      } else if (const auto* arc = std::get_if<sketch::PathSegment::Arc>(&seg.kind)) {
        const Point2 m = arc->through, e = arc->to;
        // Denominator of the circumcentre formula for start, through and end point, which nears
        // zero as they line up. For (10,0), (5,5), (0,0) it is 100.
        const double w = 2.0 * (e.x * (s.y - m.y) + m.x * (e.y - s.y) + s.x * (m.y - e.y));
        // Written as a negated >= so that a NaN also takes the line branch instead of reaching the
        // divisions.
        if (!(std::abs(w) >= kCollinearArcPoints)) {
          out.push_back(part::LineEntity{next_id(), sp(s), sp(e), false, std::nullopt});
        } else {
          const double ss = s.x * s.x + s.y * s.y, mm = m.x * m.x + m.y * m.y, ee = e.x * e.x + e.y * e.y;
          // With the same points ss is 100, mm 50 and ee 0, which puts the centre at (500/100,
          // 0/100) = (5, 0).
          const Point2 c{(ss * (m.y - e.y) + mm * (e.y - s.y) + ee * (s.y - m.y)) / w,
                         (ss * (e.x - m.x) + mm * (s.x - e.x) + ee * (m.x - s.x)) / w};
          // Cross product of the steps start to through and through to end; positive is a left
          // turn. The example gives 25 + 25 = 50, so its ends stay in place. Through (5,-5) it
          // would be -50 and the ends swap.
          const double turn = (m.x - s.x) * (e.y - m.y) - (m.y - s.y) * (e.x - m.x);
          const bool ccw = turn > 0.0;
          out.push_back(part::ArcEntity{next_id(), sp(c), sp(ccw ? s : e), sp(ccw ? e : s), false, std::nullopt});
        }
        // The walk goes on from the path's own end, even when the stored arc had its ends swapped.
        s = e;
      } else {
        const auto& cubic = std::get<sketch::PathSegment::Cubic>(seg.kind);
        part::SplineEntity spline;
        spline.id = next_id();
        spline.kind = part::SplineKind::kControl;
        spline.degree = 3;
        // The current point is the first of the four control points, as the segment holds only the
        // other three.
        spline.points = {sp(s), sp(cubic.c1), sp(cubic.c2), sp(cubic.to)};
        out.push_back(std::move(spline));
        s = cubic.to;
      }
    }
  }
  return out;
}

base::Result<std::string, std::string> sketch_dxf_text(const part::Sketch& sketch, std::string_view sketch_id,
                                                       const sketch::DimensionValueFn& values) {
  std::vector<part::SketchEntity> entities = sketch.entities;
  if (!entities.empty()) {
    // A sketch that does not solve is written as stored, without a word.
    auto solved = sketch::SketchSolver::solve(sketch, values);
    // A solve can return normally and still report that it did not succeed, so both are checked
    // before the stored entities are replaced.
    if (solved && solved.value().solved) entities = std::move(solved.value().entities);
  }
  std::vector<sketch::RegionLoop> paths;
  for (std::size_t i = 0; i < sketch.profiles.size(); ++i) {
    auto loop = sketch::profile_curves(sketch.profiles[i], i, values);
    // One bad profile refuses the whole export, unlike an entity that cannot be built, which is
    // just left out.
    if (!loop) return base::Err("sketch '" + std::string(sketch_id) + "': " + loop.error());
    paths.push_back(std::move(loop.value()));
  }
  // Joined before writing, so that profiles count towards the sampling tolerance as well.
  for (part::SketchEntity& e : profile_paths_to_entities(paths)) entities.push_back(std::move(e));
  // Tested after the profiles are added, since a sketch may consist of profiles alone.
  if (entities.empty()) return base::Err(std::string("the sketch has no geometry to export"));
  return write_sketch_dxf(entities);
}

}  // namespace vantorel::core::exchange
