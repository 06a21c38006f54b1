#pragma once
// The tolerances of the fillets floor, each with what it is relative to
// (those every floor shares are in bodies/tolerances.hpp).

namespace vantorel::kernel::adapter {

// Two planar faces along an edge merge into one when their unit normals'
// dot product exceeds this (about 1.4e-6 rad apart) and their planes lie
// within kMergePlaneShare of the vertices' scale (at least one) of each
// other: a tenth of kRelativeLength, so that only faces split on one plane
// (as a blend leaves them) merge, never a drawn shallow crease.
inline constexpr double kCoplanarMergeCosine = 0.999999999999;
inline constexpr double kMergePlaneShare = 1e-7;

// A full round's two loops, and the edges of its guide, are matched within
// this share of the faces' box diagonal (or ten times the contact tolerance
// where larger): the loops are one rim met from two faces whose edges are
// sampled apart, far coarser than the geometry's tolerance, far finer than
// the width of a round.
inline constexpr double kLoopCoincidenceShare = 5e-4;

// An edge continues another smoothly through their vertex when their unit
// tangents leaving it have a dot product below minus this (within about
// 1.4e-3 rad of opposite): a fillet's path runs on along such edges.
inline constexpr double kSmoothContinuationCosine = 0.999999;

}  // namespace vantorel::kernel::adapter
