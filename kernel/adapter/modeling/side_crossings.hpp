#pragma once
// Whether the sides of one run of a skin cross one another or pass through
// one of its caps: the loft then runs through itself although every face is
// regular and the shell closes.
//
// Notation. A side sheet is the tube that one loop sweeps across the run: a
// grid of sampled points, column c running across the sections at one u of
// one side face (the faces of the loop one after the other, each giving its
// columns without its last, which is the next face's first), row r at one
// run parameter (the sections' rows and kSideRowsPerSpan − 1 rows between
// each two). Columns wrap around the loop. Each grid cell gives two
// triangles; triangles that share a grid point are neighbours and never
// count as crossing. A cap is the planar region of an end section inside
// its outer loop and outside its holes: the first (or last) rows of all
// sheets, in the section plane.
//
// Two triangles cross when an edge of one runs from more than `tolerance`
// below the other's plane to more than `tolerance` above it through the
// other's inside; a side passes through a cap when a grid edge runs from
// more than `tolerance` on one side of the cap plane to more than it on the
// other, crossing the plane inside the cap. Crossings within `tolerance` of
// touching, and those smaller than the sampling, go unseen.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "kernel/adapter/modeling/section_geometry.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::adapter::loft {

// Samples of a side face along its section curves (columns per face) and
// between two consecutive sections of a run (rows per span).
inline constexpr std::size_t kSideColumnsPerFace = 8;
inline constexpr std::size_t kSideRowsPerSpan = 8;

// The sheet of one loop: columns[c][r].
struct SideSheet {
  std::vector<std::vector<core::Point3>> columns;
};

// Appends the columns of one side face to `sheet`; `run` holds the run
// parameters of its sections (0 … 1, increasing), which map linearly onto
// the face's v range.
void append_side_columns(const geometry::Surface& surface, std::span<const double> run,
                         SideSheet& sheet);

// An end section of the run whose cap closes the skin, with the sheets'
// row that lies on it.
struct SideCap {
  std::size_t section = 0;
  SectionPlane plane;
  bool first_row = true;
};

struct SideCrossing {
  core::Point3 at;
  std::optional<std::size_t> cap;  // the cap's section, or none for two sides
  double run_parameter = 0.0;      // where along the run, 0 … 1
};

// The first crossing found, or none. Points that are not finite take no
// part.
std::optional<SideCrossing> find_side_crossing(std::span<const SideSheet> sheets,
                                               std::span<const double> run,
                                               std::span<const SideCap> caps, double tolerance);

}  // namespace vantorel::kernel::adapter::loft
