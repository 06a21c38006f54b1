#pragma once
// The edge curves the STEP writer writes for a shell, and how far they keep
// from the faces they bound.
//
// Other readers take an edge for its 3-D curve (an intersection curve for its
// leader) and rebuild each face's trimming from it on the surface as
// written. A model curve that only follows its faces loosely (a round's end
// drawn as a polyline, a crossing of a torus and a plane led by chords) would
// trim every such face along its chords: the faces then lose or gain slivers,
// and the file must declare the chords' distance as its uncertainty. Such an
// edge is written instead through points of the crossing of its two faces'
// surfaces: an exact circular arc or line where those points lie on one, else
// a cubic B-spline through them, fine enough to keep within a tenth of the
// uncertainty of both faces. It is written as the edge's plain curve,
// an intersection curve's surfaces and parameter curves left out: our own
// measure follows an intersection curve's leader only where it is a
// polyline, and takes a plain curve that lies on its faces.
//
//   d(c, F)   the largest distance of curve c from face F's surface, at
//             evenly spaced samples in closed form on planes, spheres and
//             cylinders; else by the bounded nearest-point search, each
//             from the foot of the sample before, at the middle of every
//             knot span of c too, with the largest local distances then
//             sought between their neighbours
//   δ         the deviation of a shell: the largest d over its edges' written
//             curves and their faces
#include <optional>
#include <span>
#include <vector>

#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::io::save {

// The uncertainty a file declares at least: the deviation of its edges
// where that is larger.
inline constexpr double kUncertainty = 1e-6;

struct WrittenEdges {
  // Per edge of the shell: the curve written in place of the model's, or
  // none where the model's own is written; empty where no edge is rebuilt.
  std::vector<std::optional<geometry::Curve>> replaced;
  double deviation = 0.0;  // δ of the curves written

  const geometry::Curve& curve(const topology::CompressedShell& shell, std::size_t edge) const {
    return edge < replaced.size() && replaced[edge] ? *replaced[edge] : shell.edges[edge].curve;
  }
};

// The curves to write for every edge of `shell` (edge indices are checked by
// the caller; a face naming an edge outside the table is skipped here),
// measured on the surfaces written for its faces: `surfaces` holds, per
// face, the one written in place of the model's (covering_surfaces.hpp), or
// is empty.
WrittenEdges written_edges(const topology::CompressedShell& shell,
                           std::span<const std::optional<geometry::Surface>> surfaces = {});

}  // namespace vantorel::kernel::io::save
