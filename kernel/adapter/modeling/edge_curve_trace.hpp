#pragma once
// The curve of a new edge where moved surfaces meet. When faces are offset
// or tilted, neighbouring new surfaces meet along new edges; each needs a
// curve that runs exactly between its two new end points and lies on every
// surface that meets there. trace_edge_curve marches along a rough guide the
// caller supplies, pulls each sample onto all surfaces at once
// (check_moved_faces_meet), fits an interpolating B-spline through the
// samples and bisects where the fit strays from the surfaces.
//
// The march:
//   - 17 samples at t = k/16; the end samples are the given end points with
//     the hints end_hints(0 or 1, n absent hints, n); the 15 between are
//     solved from guide(t), each starting from the previous sample's (u, v);
//   - every pass fits the cubic through all samples at their normalised
//     chord parameters (chords floored at 1e-12 · model_size; in the first
//     pass a chord at or below that floor fails the trace with an empty
//     text, which callers replace by their own sentence), then checks the
//     fit at every interval's chord midpoint against the surfaces whose
//     hints both neighbours carry;
//   - an interval is split (a new sample at the guide midpoint) when it
//     deviates by more than max(tolerance, 1e-8 · max(model_size, 1)) and its
//     chord exceeds 1e-6 · model_size and its guide step 1e-6; a midpoint
//     with no foot point on a surface deviates infinitely;
//   - the fit is returned once no interval is split.
// Beyond 1024 samples no interval is split any more: the fit is checked the
// same way, and a fit that still strays fails the trace with
//   "the traced edge curve strays from its surfaces near (x, y, z) (gap g)"
// (the midpoint with three decimals, the gap as 1.25e-3) rather than being
// returned unchecked.
//
// Other failures are the solver's texts ("a surface could not be
// evaluated", "singular intersection", "the moved faces do not meet near
// ..."), and the fit's ("curve fit failed: ..."). One cancellation checkpoint
// per pass (and per solver call). While the trace runs, this thread's
// seed-grid cache lists the B-spline and NURBS surfaces of the call (see
// SeedGridScope); the previous list is back on every way out.
//
// For a new edge that follows an old edge curve C over [t0, t1]:
//   DisplacedCurveGuide  C(t0 + t·(t1 − t0)) + (1 − t)·a + t·b, the old curve
//                        moved by a at its start and by b at its end;
//   CurvePointHints      the (u, v) of C(t0 + t·(t1 − t0)) on each listed
//                        face's own surface (a copy taken under the face's
//                        lock; 100 trials, warm from a given hint first).
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "kernel/adapter/edits/moved_face_meeting.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// One optional (u, v) per surface, in the order of the surface list.
using HintList = std::vector<ParameterHint>;

// A rough position of the new edge at t in [0, 1].
using EdgeGuide = std::function<core::Point3(double t)>;
// The (u, v) of the edge's end at t (0 or 1) on each surface; called with n
// absent hints. The length of the answer decides on how many surfaces the
// samples are solved and checked.
using EdgeEndHints = std::function<HintList(double t, HintList hints, std::size_t n)>;

// One point of the march.
struct EdgeSample {
  double t = 0.0;      // guide parameter
  core::Point3 point;  // the point on all surfaces for t
  HintList hints;      // its (u, v) on each surface, as the solver found them
};

// What every sample of one trace is solved with.
struct EdgeTraceSetting {
  EdgeGuide guide;
  std::span<const geometry::Surface* const> surfaces;
  double model_size = 1.0;
  double tolerance = 0.0;
};

// The largest fit deviation that needs no split:
// max(tolerance, 1e-8 · max(model_size, 1)), a NaN operand ignored.
double edge_split_tolerance(double model_size, double tolerance);

// guide(t) moved onto the first min(hints, surfaces) surfaces, starting from
// `hints`; the sample carries the (u, v) found.
base::Result<EdgeSample, std::string> solve_edge_sample(const EdgeTraceSetting& setting, double t,
                                                        HintList hints);

// The cubic from ends.first to ends.second on every surface (see above).
base::Result<geometry::BsplineCurve<core::Point3>, std::string> trace_edge_curve(
    const std::pair<core::Point3, core::Point3>& ends, const EdgeGuide& guide,
    const EdgeEndHints& end_hints, std::span<const geometry::Surface* const> surfaces,
    double model_size, double tolerance);

// The old curve moved by a at its start and b at its end (see above).
class DisplacedCurveGuide {
 public:
  DisplacedCurveGuide(geometry::Curve curve, std::pair<double, double> range,
                      core::Vector3 start_shift, core::Vector3 end_shift);
  core::Point3 operator()(double t) const;

 private:
  geometry::Curve curve_;
  std::pair<double, double> range_;
  core::Vector3 a_;
  core::Vector3 b_;
};

// The (u, v) of the old curve's point on faces[face_indices[i]] for i below
// min(n, face_indices.size()) (see above). The faces must outlive it; every
// index must name one of them.
class CurvePointHints {
 public:
  CurvePointHints(geometry::Curve curve, std::pair<double, double> range,
                  std::vector<std::size_t> face_indices, std::span<const topology::Face> faces);
  HintList operator()(double t, const HintList& hints, std::size_t n) const;

 private:
  geometry::Curve curve_;
  std::pair<double, double> range_;
  std::vector<std::size_t> face_indices_;
  std::span<const topology::Face> faces_;
};

}  // namespace vantorel::kernel::adapter
