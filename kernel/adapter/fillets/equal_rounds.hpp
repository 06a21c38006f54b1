#pragma once
// A round of the size of the rounds it runs along or into (a box's top
// outline rounded 5 after its upright edges were rounded 5, or the other
// way round): at every arc that ends such a round the new one would have to
// turn about a point, and at every mitre where two such rounds meet it would
// run out where the mitre flattens, neither of which the blend along edges
// can do, while rounding the sharp edges all at once meets in a ball there.
// Such a selection is given again on the body with those rounds taken off
// (and every round of that size they meet at a mitre, a corner ball or the
// torus where they run round a round of the other convexity, as an L
// prism's outline round runs round its concave upright):
// their sharp edges, and the selected edges as they run on once the rounds
// are gone. Rounding that selection gives the body rounding everything at
// once gives, which is the body asked for.
//
// Rounds (or bevels) of other sizes met on the way (a box's bottom
// outline rounded 3 after its upright edges were rounded 5, and the top
// outline now rounded 5; or the bottom mitres the upright edges run into)
// go too, and are made again after the rest, one size after another and
// the largest first, along the edges of the body made where their planes
// meet: the body rounding the rest at once and those after. So are rounds
// of another size alone that the selection runs into (a pocket's floor
// rounded 2, its upright corners now rounded 6): the body of the corners
// rounded first and the floor after.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kernel/api/shape_handle.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// A round of another size taken off: the planes on its rails (one where
// it ran along a round taken off, a ring along an arc) and the box within
// which its sharp edge lies.
struct LaterRound {
  struct Plane {
    core::Point3 origin;
    core::Vector3 normal;
  };
  std::vector<Plane> planes;
  core::Point3 low, high;
};

// Rounds (or bevels) of one size taken off, to be made again after the
// rest.
struct LaterRounds {
  std::vector<LaterRound> rounds;
  double size = 0.0;  // their radius, or a bevel's distance
  bool bevels = false;
};

struct SharpenedSelection {
  api::ShapeHandle body;                // the rounds taken off
  std::vector<std::uint32_t> edge_ids;  // in the numbering of `body`
  std::vector<LaterRounds> later;       // made again after the rest, the largest size first
};

// None when no selected edge ends such a round (of radius `size` between
// two flat faces, along two straight rails) or runs on tangentially into an
// edge of one or of a round of another size, when a selected edge is
// neither straight nor such an end,
// when a curved face met that way is no such round, nor a round of another
// size, nor a face beside one, when the rounds of other sizes met have more
// than one size along one run of them, or when the rounds cannot be taken
// off or the edges not found again.
std::optional<SharpenedSelection> sharpen_equal_rounds(const topology::Solid& solid,
                                                       std::span<const std::uint32_t> edge_ids,
                                                       double size);

// The edges of `made` (the sharpened body rounded) along which the rounds
// `later` of the selection are made again: those whose middle lies within
// one's box and on all its planes; none when one has no such edge.
std::optional<std::vector<std::uint32_t>> later_round_edges(const topology::Solid& made,
                                                            std::span<const LaterRound> later);

// A selected straight edge that runs on tangentially into an edge of a
// round (between two flat faces, along straight rails), that round's
// radius, and whether that edge is a mitre, between two curved faces (and
// not the end of the round, on a flat face).
struct RunInto {
  std::uint32_t edge;
  double radius;
  bool mitre;
};

// The first such edge of the selection for each radius met, in the order
// met; empty when there is none.
std::vector<RunInto> radii_run_into(const topology::Solid& solid,
                                    std::span<const std::uint32_t> edge_ids);

// A selected edge where two rounds of one radius (each between two flat
// faces, along straight rails) meet, a mitre, and that radius.
struct Mitre {
  std::uint32_t edge;
  double radius;
};

// The selected edges that are such mitres, in the order given.
std::vector<Mitre> mitres_among(const topology::Solid& solid,
                                std::span<const std::uint32_t> edge_ids);

}  // namespace vantorel::kernel::adapter
