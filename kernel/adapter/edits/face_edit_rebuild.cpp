/*
 * Turns the edited shells of a body into one checked solid handle. rebuild_edited_shells walks the
 * shells in index order, rebuilds those that have an edit record, copies the rest and hands the
 * list to finish_rebuilt_solid, which can also be called alone. There the shells are joined into a
 * solid, its planar boundaries are tested in plane coordinates, and the solid is turned outward
 * and validated once more. The first failing step ends the call with an error instead of a handle.
 */
#include "kernel/adapter/edits/face_edit_rebuild.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/edits/checked_solid.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point2;
using core::Point3;

KernelError labelled(std::string_view label, const std::string& message) {
  return KernelError::invalid(std::string(label) + ": " + message);
}

// ---- planar boundary check
//
// Every boundary loop of a planar face becomes a polygon in the plane's own
// coordinates. The loop with the largest area is the outline; every other
// loop must start inside it, and no two polygon segments may cross.

using Polygon = std::vector<Point2>;

// The sign gives the direction of travel: positive for counter-clockwise, negative for clockwise.
// The unit square (0,0), (1,0), (1,1), (0,1) sums to 2 and yields 1; an empty polygon yields 0.
double shoelace_area(const Polygon& polygon) {
  double twice = 0.0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Point2& a = polygon[i];
    const Point2& b = polygon[(i + 1) % polygon.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice / 2.0;
}

bool inside_by_crossings(const Polygon& outer, const Point2& p) {
  bool inside = false;
  for (std::size_t i = 0; i < outer.size(); ++i) {
    const Point2& a = outer[i];
    const Point2& b = outer[(i + 1) % outer.size()];
    // The height test is half-open, so a vertex level with p counts for one of its two edges only:
    // with p.y = 1, the edge from y = 0 to 1 is skipped and the edge from 1 to 2 is counted. It
    // also rules out a.y == b.y before the division.
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (b.x - a.x) * (p.y - a.y) / (b.y - a.y))
      inside = !inside;
  }
  return inside;
}

struct Segment {
  Point2 a, b;
  double x_lo() const { return std::min(a.x, b.x); }
  double x_hi() const { return std::max(a.x, b.x); }
};

// Twice the signed area of the triangle a, b, c: positive when c is left of the line from a to b,
// zero when it lies on it.
double orientation_value(const Point2& a, const Point2& b, const Point2& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The end points of each lie strictly on opposite sides of the other's line.
bool segments_cross(const Segment& s, const Segment& t) {
  // A shared end point makes one product exactly zero, so neighbouring segments of a loop do not
  // count as crossing. Loops that merely touch, or overlap along a line, pass for the same reason.
  return orientation_value(s.a, s.b, t.a) * orientation_value(s.a, s.b, t.b) < 0.0 &&
         orientation_value(t.a, t.b, s.a) * orientation_value(t.a, t.b, s.b) < 0.0;
}

// Two strictly crossing segments overlap in x, so only pairs whose x ranges
// overlap are compared (a sweep over the segments sorted by their lower x).
bool any_segments_cross(const std::vector<Polygon>& polygons) {
  std::vector<Segment> segments;
  for (const Polygon& polygon : polygons)
    for (std::size_t i = 0; i < polygon.size(); ++i)
      segments.push_back({polygon[i], polygon[(i + 1) % polygon.size()]});
  std::sort(segments.begin(), segments.end(),
            [](const Segment& s, const Segment& t) { return s.x_lo() < t.x_lo(); });
  // The sort lets the inner loop stop at the first segment that starts beyond x_hi of segment i,
  // since all later ones start at least as far right.
  for (std::size_t i = 0; i < segments.size(); ++i)
    for (std::size_t j = i + 1; j < segments.size() && segments[j].x_lo() <= segments[i].x_hi();
         ++j)
      if (segments_cross(segments[i], segments[j])) return true;
  return false;
}

std::vector<Polygon> plane_polygons(const topology::Face& face, const geometry::Plane& plane) {
  std::vector<Polygon> polygons;
  for (const topology::Wire& stored : face.boundaries()) {
    const topology::Wire loop = face.orientation() ? stored : stored.inverse();
    Polygon polygon;
    for (const topology::Edge& edge : loop) {
      const std::vector<Point3> samples = sample_edge_points(edge, 8);
      // The last sample of an edge is left out because the next edge of the loop starts there;
      // keeping it would add a segment of zero length.
      for (std::size_t k = 0; k + 1 < samples.size(); ++k) {
        const core::Vector3 d = samples[k] - plane.o;
        // The axes are not normalised. Stretching or shearing the plane scales all areas by one
        // factor and keeps crossings and containment, so the comparisons made on these polygons
        // still hold.
        polygon.emplace_back(core::dot(d, plane.p - plane.o), core::dot(d, plane.q - plane.o));
      }
    }
    polygons.push_back(std::move(polygon));
  }
  return polygons;
}

std::optional<std::string> planar_boundary_problem(const topology::Face& face, std::size_t n) {
  const geometry::Surface surface = face.surface();
  const auto* plane = std::get_if<geometry::Plane>(&surface.kind);
  // The pointer refers into the local surface, which therefore has to outlive its use. Faces on
  // other kinds of surface are passed over without a finding.
  if (!plane) return std::nullopt;
  const std::vector<Polygon> polygons = plane_polygons(face, *plane);
  if (polygons.empty()) return std::nullopt;
  std::size_t outer = 0;
  double largest = -1.0;
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    const double area = std::abs(shoelace_area(polygons[i]));
    // The absolute value makes the choice independent of loop direction. Starting from -1 lets
    // even a loop of zero area become the outline, and of equal areas the later one wins.
    if (area >= largest) {
      largest = area;
      outer = i;
    }
  }
  // Testing one point per opening is enough only together with the crossing test below: a loop
  // that starts inside and crosses nothing stays inside. An outline of fewer than three points
  // encloses nothing, so the test is skipped.
  if (polygons[outer].size() > 2)
    for (std::size_t i = 0; i < polygons.size(); ++i)
      if (i != outer && !polygons[i].empty() &&
          !inside_by_crossings(polygons[outer], polygons[i].front()))
        return "an opening of face " + std::to_string(n) +
               " would lie outside the face (a moved or resized feature runs off its face)";
  if (any_segments_cross(polygons))
    return "the boundary of face " + std::to_string(n) +
           " would cross itself (a moved or resized feature runs off its face)";
  return std::nullopt;
}

std::optional<std::string> planar_boundaries_problem(const topology::Solid& solid) {
  std::size_t n = 0;
  for (const topology::Shell& shell : solid.boundaries())
    for (const topology::Face& face : shell.faces) {
      // The number runs on across shells and counts faces of the finished solid, so after a
      // deletion it can differ from the face's number in the body before the edit.
      if (std::optional<std::string> problem = planar_boundary_problem(face, n)) return problem;
      ++n;
    }
  return std::nullopt;
}

// The position of a shell's first entry is the body-wide id of its first face: after a shell of 6
// faces, shell 1 gets 6. A shell that is not listed gets 0.
std::uint64_t face_id_offset(FaceLocations locations, std::size_t shell) {
  for (std::size_t i = 0; i < locations.size(); ++i)
    if (locations[i].first == shell) return i;
  return 0;
}

}  // namespace

KernelResult<api::ShapeHandle> rebuild_edited_shells(std::span<const topology::Shell> shells,
                                                     FaceLocations face_locations,
                                                     ShellEdits edits, double model_size,
                                                     std::string_view label) {
  std::vector<topology::Shell> rebuilt;
  rebuilt.reserve(shells.size());
  for (std::size_t s = 0; s < shells.size(); ++s) {
    const auto record = edits.find(s);
    if (record == edits.end()) {
      rebuilt.push_back(shells[s]);
      continue;
    }
    auto faces = rebuild_after_face_edit(shells[s].faces, record->second, model_size,
                                         face_id_offset(face_locations, s));
    if (!faces) return base::Err(labelled(label, faces.error()));
    rebuilt.push_back(topology::Shell{std::move(*faces)});
  }
  return finish_rebuilt_solid(label, std::move(rebuilt));
}

KernelResult<api::ShapeHandle> finish_rebuilt_solid(std::string_view label,
                                                    std::vector<topology::Shell> shells) {
  auto checked = solid_from_shells_checked(label, std::move(shells));
  if (!checked) return base::Err(std::move(checked.error()));
  // This runs before the solid is moved from, and before the general validity check, so that a
  // feature running off its face is reported in those terms.
  if (std::optional<std::string> problem = planar_boundaries_problem(*checked))
    return base::Err(labelled(label, *problem));
  api::ShapeHandle handle = make_solid_handle(orient_solid_outward(std::move(*checked)));
  // The solid is read back from the handle, so the check sees exactly what the caller will
  // receive.
  const ValidityReport report = validity_check(*solid_from_shape(handle).value(), check_face_wires);
  if (!report.valid)
    return base::Err(KernelError::invalid(std::string(label) + " produced an invalid solid: " +
                                          report.message.value_or("")));
  return handle;
}

}  // namespace vantorel::kernel::adapter
