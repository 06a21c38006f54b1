#pragma once
// Closed loops into profiles: each an outer loop with the loops directly
// inside it as holes. A loop inside an odd number of others is a hole;
// loops must be disjoint or fully nested.
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/sketch/regions/sketch_regions.hpp"

namespace vantorel::core::sketch {

struct SketchProfile {
  RegionLoop outer;
  std::vector<RegionLoop> holes;
};

base::Result<std::vector<SketchProfile>, std::string> nest_sketch_loops(
    std::vector<RegionLoop> loops);

}  // namespace vantorel::core::sketch
