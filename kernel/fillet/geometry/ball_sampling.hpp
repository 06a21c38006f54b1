#pragma once
// Cross-sections of a fillet along its spine: the rolling ball placed
// between two surfaces at n + 1 evenly spaced places of the spine (and one
// more beyond each end when extended), with nudged retries where the ball
// cannot be placed and caller-given sections at the ends. Evenly spaced
// means at even parameters while the spine runs at about even pace, and at
// even lengths where it does not (a fitted curve whose spans crowd near its
// ends): sections at even parameters there bunch where the spine crawls, and
// the surface interpolated through them at even steps wiggles off the ball.
// Where the spine turns, its pace also counts the turn at kTurnWeight ball
// radii a radian, so that sections crowd where the ball's path bends.
//
// Notation: (a, b) the spine's natural range, (d, e) the sampling range —
// (a, b) with d, e replaced by the parameters of fixed end sections — and
// x = (t − a)/(b − a) the position along the spine that the radius function
// receives (measured in the natural range, not the sampling range).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/fillet/geometry/fillet_curve.hpp"
#include "kernel/fillet/geometry/rolling_ball.hpp"

namespace vantorel::kernel::fillet {

// The radius at position x along the spine.
using RadiusFunction = std::function<double(double)>;
// R everywhere.
RadiusFunction constant_radius(double radius);
// An edge at offset o and scale s (fractions of a tangent chain of edges)
// inside a chain whose radius function is `chain`: chain(min(1, max(0, x·s + o))).
RadiusFunction chain_edge_radius(double offset, double scale, RadiusFunction chain);

struct FixedEnds {
  std::optional<std::pair<BallContact, double>> start;  // section at index 0 and its parameter
  std::optional<std::pair<BallContact, double>> end;    // section at index n and its parameter
};

// Where the sections of one sampling run go along the spine (kept by
// sample_ball_contacts for its run).
struct SpinePace;

// Everything one sampling run reads.
struct BallSampling {
  const FilletCurve& spine;
  const NurbsSurface& a;
  const NurbsSurface& b;
  std::size_t n;
  const RadiusFunction& radius;
  bool flip;
  const FixedEnds& ends;
  // Even lengths over (d, e); none for even parameters.
  const SpinePace* pace = nullptr;
};

// The cross-section at index i (signed; −1 and n + 1 lie one step beyond
// the ends): a fixed end section when i is 0 or n and one is given, else the
// first ball placed at the fraction i/n, i/n ∓ 0.25/n, i/n ∓ 0.5/n (minus
// first) of the sampling range, taken by parameter or, with a pace, by
// length. Nothing when all five fail, or when n = 0 leaves no spacing.
std::optional<BallContact> ball_contact_at_index(std::int64_t i, const BallSampling& sampling);

// The sections at i = −k … n + k (k = 1 when `extend`), in order; nothing
// as soon as one index gives nothing. Checks for cancellation per index.
// The spine's pace over (d, e) decides between even parameters and even
// lengths (kUnevenPace). Where the step to a fixed end section is more than
// kSectionGapSteps of the run's widest other step (the section planes fold
// back there, and no spine point in range gives the balls in between), the
// run's inner sections go again at even lengths along the polyline through
// its ball centres, each in the plane square to the polyline there (the
// gap's chord across the gap); a run whose balls cannot all be placed so
// keeps its sections as placed. Last, where the path of ball centres turns
// sharply (kSectionTurn) and faster than along the rest of the run
// (kTurnAboveMedian), the spans beside the turn are halved with balls
// rolled between their sections, so the run may hold more than n + 1
// sections (up to 1 + kTurnSectionsPerSection times as many).
std::optional<std::vector<BallContact>> sample_ball_contacts(
    const FilletCurve& spine, const NurbsSurface& a, const NurbsSurface& b, std::size_t n,
    const RadiusFunction& radius, bool extend, bool flip, const FixedEnds& ends);

}  // namespace vantorel::kernel::fillet
