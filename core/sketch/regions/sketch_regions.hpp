#pragma once
// The closed regions of a solved sketch: loops that entities close by
// themselves, and the outer boundaries of the arrangement that the open
// curves form, traced counter-clockwise; plus the ids of entities whose
// curves do not close, and of those left inside an outline.
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "core/part/sketch/entities.hpp"
#include "core/sketch/curves/path_segments.hpp"

namespace vantorel::core::sketch {

struct RegionLoop {
  // A full circle; its polygon runs counter-clockwise from angle 0.
  struct Circle {
    Point2 center;
    double radius = 0.0;
    bool operator==(const Circle&) const = default;
  };
  // Begins at `start`; the last segment ends there again.
  struct Chain {
    Point2 start;
    std::vector<PathSegment> segments;
    bool operator==(const Chain&) const = default;
  };

  std::variant<Circle, Chain> kind;

  bool operator==(const RegionLoop&) const = default;
  std::vector<Point2> polygon() const;
};

struct SketchRegions {
  std::vector<RegionLoop> loops;
  std::vector<std::string> open_entity_ids;
  // Entities that close with the others but lie inside an outline (dividing
  // it, or drawn over its edge): not part of any loop, so not used.
  std::vector<std::string> inner_entity_ids;
};

// `exact` keeps non-rational quadratic and cubic pieces as cubics; otherwise
// every curve becomes lines and arcs.
base::Result<SketchRegions, std::string> build_sketch_regions(
    const std::vector<part::SketchEntity>& entities, bool exact);

}  // namespace vantorel::core::sketch
