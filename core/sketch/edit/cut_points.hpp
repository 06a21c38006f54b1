#pragma once
// Where the rest of a sketch crosses one curve: the parameters along it,
// each with the id of the entity that cuts there, in order along the curve.
#include <string>
#include <string_view>
#include <vector>

#include "core/sketch/curves/curve2d.hpp"
#include "core/sketch/edit/sketch_editor.hpp"

namespace vantorel::core::sketch::edit {

struct SketchCut {
  double t = 0.0;
  std::string cutter;
};

// Every other entity with a curve cuts (a slot by each outline curve), and
// an open one also where it ends on the curve;
// crossings within 1e-9 in t of one already found count once, for the
// cutter first in list order. Sorted stably by t in total order.
std::vector<SketchCut> find_cuts(const SketchEditor& editor, std::string_view id, const Curve2d& curve);

}  // namespace vantorel::core::sketch::edit
