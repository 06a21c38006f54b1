#pragma once
// One imported body placed wherever the file's assembly uses it: one body
// per placement, moved by the placement's matrix and named after the body.
#include <span>
#include <string>
#include <vector>

#include "kernel/api/shape_handle.hpp"
#include "kernel/io/load/assembly_placements.hpp"

namespace vantorel::kernel::adapter {

struct PlacedBody {
  std::string name;
  api::ShapeHandle body;
  bool flag = false;  // the import's own mark; every instance inherits it
};

// One entry per placement, in order. A single placement keeps the name,
// several give "<name> (<k> of <n>)". An identity placement (every entry
// within 1e-12), another kernel's body and a face share the input handle;
// otherwise an exact solid is copied shell by shell with shared vertices and
// edges kept shared (faces turned over when the matrix mirrors), and a
// mesh-only body gets its mesh and exact geometry moved and its mass
// properties measured again (volume 0 for an open mesh, else its absolute
// value).
std::vector<PlacedBody> place_body_instances(PlacedBody body,
                                             std::span<const io::load::WorldPlacement> placements);

}  // namespace vantorel::kernel::adapter
