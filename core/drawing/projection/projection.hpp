#pragma once
// Hidden-line projection of a scene into one drawing view.
//
// Notation. D, X, Y: the view frame's direction, right and up unit vectors.
// A model point p lies at the view point (u, v) = (p·X, p·Y) and has the
// depth p·D, growing away from the viewer. In a section view, d0 = P·D for
// the section point P, and a point q has s = q·D − d0; what has s < 0 lies in
// front of the cut and is removed (s ≥ 0 is kept). `size` is the scene's
// reference length, eps = max(size·2e-4, 10·tolerance) the depth slack of the
// occlusion test, tiny2 = size²·1e-12 the squared view length below which a
// segment is not drawn, j = max(size, 1)·1e-6 the coincidence of arcs.
// Every edge carries points (drawn) and probes (tested for visibility, one
// per point); a piece is a run of one edge's points of one visibility.
//
// Invariants: every stored occluder has det ≠ 0; every list taken from a
// hash map is sorted (or walked in list order) before anything is derived
// from it, so the output never depends on a map's iteration order. One call
// runs on its thread, starts none and polls no cancel token; the sampling
// caps bound its work.
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "base/panic_message.hpp"
#include "base/result.hpp"
#include "core/drawing/projection/records.hpp"

namespace vantorel::core::drawing::projection {

// The line work, summaries and axis marks of one view (its id left empty).
// A scene that breaks its builder's promises (an edge with fewer than two
// samples, an index out of range) is a KernelPanic.
ProjectedView project_body_edges(const ProjectionScene& scene, const ViewFrame& frame,
                                 const std::optional<Point3>& section_point);

// The text of a caught fault: a fault carrying a text gives that text
// unchanged, any other gives "unknown panic".
using base::panic_message;

// One view job: the scene is shared by every job that projects it.
struct ViewJob {
  std::string view_id;
  ViewFrame frame;
  std::optional<Point3> section_point;
  std::shared_ptr<const ProjectionScene> scene;
};

struct GuardedView {
  std::string view_id;
  base::Result<ProjectedView, std::string> outcome;
};

// Projects one job on the calling thread; a fault becomes that view's text
// and never reaches the caller, so one failed view stops no other.
GuardedView project_body_edges_guarded(const ViewJob& job);

}  // namespace vantorel::core::drawing::projection
