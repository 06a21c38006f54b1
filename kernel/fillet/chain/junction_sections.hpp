#pragma once
// The cross-sections at which the fillets of two chain edges end and begin
// where a smooth junction crosses the seam between two side faces.
#include <optional>

#include "kernel/fillet/geometry/ball_sampling.hpp"
#include "kernel/fillet/shell/fillet_shell.hpp"

namespace vantorel::kernel::fillet {

struct JunctionSection {
  Point3 centre;          // the ball's centre, radius |r|
  Point3 shared_contact;  // where it touches the shared face
  Point2 shared_uv;
  Point3 seam_point;      // where it touches the seam between the side faces
  Point2 side_uv;         // the seam point on this edge's side surface
  Point3 mid_point;       // the middle of the section arc
  double edge_parameter;  // where the section plane cuts this edge's curve
};

// Where an edge's fillet begins (at its start vertex) and ends.
struct EdgeJunctionSections {
  std::optional<JunctionSection> start;
  std::optional<JunctionSection> end;
};

// The same sections as the surface builders take them: pinned sections and
// their edge parameters.
FixedEnds fixed_ends_of(const EdgeJunctionSections& sections);

}  // namespace vantorel::kernel::fillet
