#pragma once
// The summary of every projected edge (shape in the view, ends, centre and
// radius, whether it is drawn and visible, the bore it is the rim of) and
// the centre marks and centre lines of cylinder groups. j = max(size, 1)·1e-6
// is the coincidence tolerance of centres and radii.
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "core/drawing/projection/records.hpp"

namespace vantorel::core::drawing::projection {

// The length the points run in the view of `frame`: what a summary reads
// of an edge's points besides its two ends.
double seen_length(std::span<const Point3> points, const ViewFrame& frame);
// The box (min, max) they take in that view.
std::array<Point2, 2> seen_box(std::span<const Point3> points, const ViewFrame& frame);

// `drawn` and `visible` are indexed like `edges`; an edge's length is its
// `seen_length` where it has one (its points let go of but the ends).
std::vector<ProjectedEdge> edge_summaries(std::span<const ProbedEdge> edges,
                                          std::span<const char> drawn, std::span<const char> visible,
                                          std::span<const CylinderGroup> axes, double size,
                                          const ViewFrame& frame);

// One mark per group seen end-on (a centre mark) or side-on (a centre line);
// `section_depth` is d0 in a section view.
std::vector<ProjectedCircle> axis_marks(std::span<const CylinderGroup> axes,
                                        std::span<const ProjectedEdge> summaries, double size,
                                        const ViewFrame& frame, std::optional<double> section_depth);

}  // namespace vantorel::core::drawing::projection
