/*
 * Lets a test go from a fixture sketch to edited entities, then to a solved sketch and its
 * regions, and measure the loops that come out. Failures on the way are recorded without stopping
 * the test, and an empty result is handed back in place of the missing one. The area helper works
 * on the loops of the built regions, so a test can compare them with areas worked out by hand.
 */
#pragma once
// Test helpers of the edit folder: a batch run on a fixture sketch, then
// solved and built into regions, as an edited sketch is used.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/part/sketch/sketch.hpp"
#include "core/sketch/edit/edit_batch.hpp"
#include "core/sketch/regions/sketch_regions.hpp"
#include "core/sketch/solver/sketch_solver.hpp"

namespace vantorel::core::sketch::edit::testing {

inline part::SketchConstraint constraint(std::string id, part::ConstraintKind kind, std::vector<std::string> refs) {
  return part::SketchConstraint{std::move(id), kind, std::move(refs)};
}

inline part::SketchDimension dimension(std::string id, part::DimensionKind kind, std::vector<std::string> refs,
                                       double value) {
  part::SketchDimension d;
  d.id = std::move(id);
  d.type = kind;
  d.refs = std::move(refs);
  d.value = value;
  return d;
}

inline SketchEditBatch run_batch(const part::Sketch& sketch, const std::vector<SketchEdit>& edits) {
  auto batch = apply_sketch_edits(sketch.entities, sketch.constraints, sketch.dimensions, edits);
  // ADD_FAILURE does not return, so the test goes on with the empty batch from the next line.
  if (!batch) ADD_FAILURE() << batch.error();
  return batch ? std::move(batch.value()) : SketchEditBatch{};
}

// Solves the edited sketch (the solve must succeed) and builds its regions
// from the solved entities.
inline SketchRegions solved_regions(const SketchEditBatch& batch, SketchSolveResult* solve_out = nullptr) {
  part::Sketch edited;
  edited.entities = batch.entities;
  edited.constraints = batch.constraints;
  edited.dimensions = batch.dimensions;
  auto solved = SketchSolver::solve(edited, literal_dimension_values());
  if (!solved) {
    ADD_FAILURE() << "solve refused: " << solved.error();
    return {};
  }
  // A solve can return a result and still not be solved, so this is checked apart from the refusal
  // above.
  EXPECT_TRUE(solved.value().solved) << solved.value().message.value_or("");
  auto regions = build_sketch_regions(solved.value().entities, false);
  if (!regions) {
    ADD_FAILURE() << "regions refused: " << regions.error();
    return {};
  }
  // Written only when both the solve and the region build gave a result; otherwise the caller's
  // object stays as it was.
  if (solve_out != nullptr) *solve_out = solved.value();
  return std::move(regions.value());
}

// The exact signed area of a region loop: the shoelace sum of the chords
// plus the circular segment of each arc (positive counter-clockwise).
inline double polygon_area(const RegionLoop& loop) {
  // A full circle has no direction here, so its area comes out positive.
  if (const auto* c = std::get_if<RegionLoop::Circle>(&loop.kind)) return 3.141592653589793 * c->radius * c->radius;
  const auto& chain = std::get<RegionLoop::Chain>(loop.kind);
  double area = 0.0;
  Point2 a = chain.start;
  for (const PathSegment& s : chain.segments) {
    const Point2 b = s.end();
    // One shoelace term per chord. No closing chord is added, so the last segment must end at
    // chain.start. For (0,0), (8,0), (0,10) and back the terms are 0 + 40 + 0 = 40.
    area += (a.x * b.y - b.x * a.y) / 2;
    if (const auto* arc = std::get_if<PathSegment::Arc>(&s.kind)) {
      const Point2 m = arc->through;
      // The arc's center is the circumcenter (ux, uy) of its start, through point and end. d is
      // four times the signed area of that triangle, so the three points must not be collinear.
      const double d = 2 * (a.x * (m.y - b.y) + m.x * (b.y - a.y) + b.x * (a.y - m.y));
      const double ux = ((a.x * a.x + a.y * a.y) * (m.y - b.y) + (m.x * m.x + m.y * m.y) * (b.y - a.y) +
                         (b.x * b.x + b.y * b.y) * (a.y - m.y)) / d;
      const double uy = ((a.x * a.x + a.y * a.y) * (b.x - m.x) + (m.x * m.x + m.y * m.y) * (a.x - b.x) +
                         (b.x * b.x + b.y * b.y) * (m.x - a.x)) / d;
      const double r = std::hypot(a.x - ux, a.y - uy);
      // Signed angle from p to q about the center, at most half a turn either way.
      const auto turn = [&](Point2 p, Point2 q) {
        const double px = p.x - ux, py = p.y - uy, qx = q.x - ux, qy = q.y - uy;
        return std::atan2(px * qy - py * qx, px * qx + py * qy);
      };
      // Going by way of the through point keeps arcs over half a turn correct: 270 degrees with m
      // in the middle gives 135 + 135, where a direct turn from a to b would give -90.
      const double sweep = turn(a, m) + turn(m, b);
      // Sector minus triangle, with the sign of the sweep, so a clockwise arc subtracts. A half
      // turn of radius 1 adds π/2.
      area += r * r / 2 * (sweep - std::sin(sweep));
    } else if (std::holds_alternative<PathSegment::Cubic>(s.kind)) {
      ADD_FAILURE() << "cubic segment in a test loop";
    }
    a = b;
  }
  return area;
}

}  // namespace vantorel::core::sketch::edit::testing
