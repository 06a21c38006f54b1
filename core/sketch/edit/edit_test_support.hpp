#pragma once
// Test helpers of the edit folder: a batch run on a fixture sketch, then
// solved and built into regions, as an edited sketch is used.
#include <gtest/gtest.h>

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
  EXPECT_TRUE(solved.value().solved) << solved.value().message.value_or("");
  auto regions = build_sketch_regions(solved.value().entities, false);
  if (!regions) {
    ADD_FAILURE() << "regions refused: " << regions.error();
    return {};
  }
  if (solve_out != nullptr) *solve_out = solved.value();
  return std::move(regions.value());
}

// The area of a region loop from its polygon (positive counter-clockwise).
inline double polygon_area(const RegionLoop& loop) {
  const std::vector<Point2> p = loop.polygon();
  double area = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Point2& a = p[i];
    const Point2& b = p[(i + 1) % p.size()];
    area += a.x * b.y - b.x * a.y;
  }
  return area / 2;
}

}  // namespace vantorel::core::sketch::edit::testing
