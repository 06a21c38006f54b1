#pragma once
// Rotational sweeps, built ring by ring. A wire (or the boundary of a face)
// is turned about an axis by one step; each edge of the current copy and the
// matching edge of the turned copy bound one face of revolution, closed by
// the two arcs their end vertices trace; the turned copy then becomes the
// current one.
//
// Arcs are made once per ring and per vertex (VertexArcTable), so the faces
// of one ring form a connected band; separate rings share no arcs but meet in
// the copy between them, which both use (one forward, one reversed).
//
// Every face and edge made here carries stable id 0; turned copies of a
// vertex keep the stable id of the vertex they were made from.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The arcs of one step: each vertex turns about the line (origin, axis) by
// `angle` radians, right-handed; `axis` is a unit vector.
struct ArcStep {
  core::Point3 origin;
  core::Vector3 axis;
  double angle = 0.0;
};

// The axis of the side surfaces; `direction` may have any non-zero length.
struct RevolutionAxis {
  core::Point3 origin;
  core::Vector3 direction;
};

// Vertex of the current copy → the arc made for it in this ring.
using VertexArcTable = std::unordered_map<topology::VertexId, topology::Edge>;

// The face between `edge0` of the current copy and `edge1`, the edge at the
// same position in the turned copy. As the face presents itself it runs along
// edge0, up the arc of edge0's back vertex, back along edge1 and down the arc
// of its front vertex; its surface revolves edge0's stored curve, and its
// orientation follows edge0's.
topology::Face revolve_edge_face(const topology::Edge& edge0, const topology::Edge& edge1,
                                 const ArcStep& arc_step, const RevolutionAxis& axis,
                                 VertexArcTable& arcs);

// One ring between two wires read by position, positions [first, last).
struct RingSource {
  const topology::Wire& start;
  const topology::Wire& end;
  std::size_t first = 0;
  std::size_t last = 0;
  const ArcStep& arc_step;
  const RevolutionAxis& axis;
};

// Appends last − first faces, one per position, in position order, all
// sharing one fresh arc table.
void extend_revolution_faces(std::vector<topology::Face>& faces, const RingSource& ring);

// The faces of the steps counter + 1 … limit over one wire, handed out one at
// a time, step by step and within a step in wire order. `current` is the
// caller's wire: after the last step it holds the last turned copy.
class RevolutionRings {
 public:
  RevolutionRings(topology::Wire& current, const core::Matrix4& step, const ArcStep& arc_step,
                  const RevolutionAxis& axis, std::uint32_t counter, std::uint32_t limit)
      : current_(current),
        step_(step),
        arc_step_(arc_step),
        axis_(axis),
        counter_(counter),
        limit_(limit) {}

  std::optional<topology::Face> next();

 private:
  topology::Wire& current_;
  const core::Matrix4& step_;
  const ArcStep& arc_step_;
  const RevolutionAxis& axis_;
  std::uint32_t counter_;
  std::uint32_t limit_;
  std::vector<topology::Face> pending_;
  std::size_t handed_ = 0;
};

// Turns `face` `count` times by `step`, appending the ring of side faces of
// every step to `faces` (per ring: the edges of the face as it presents them,
// wire after wire). `face` is left holding the copy turned `count` times.
void revolve_face_steps(std::vector<topology::Face>& faces, topology::Face& face,
                        const core::Matrix4& step, const ArcStep& arc_step,
                        const RevolutionAxis& axis, std::uint32_t count);

// A closed tube: four rings over `wire`, the last closing onto the wire's own
// edges. For an m-edge wire the face of ring i and position j stands at
// m·i + j.
std::vector<topology::Face> revolve_wire_closed(const topology::Wire& wire,
                                                const core::Matrix4& step, const ArcStep& arc_step,
                                                const RevolutionAxis& axis);

// T(origin) · R · T(−origin), R the quarter turn about the unit `direction`
// with cos taken as the double nearest cos(π/2) and sin as 1.
core::Matrix4 quarter_turn_placement(const core::Point3& origin, const core::Vector3& direction);

// The four-ring full-turn sweep of one wire with the quarter-turn placement.
topology::Shell revolve_wire_quarter_turns(const topology::Wire& wire, const core::Point3& origin,
                                           const core::Vector3& direction);

// One full turn of an open chain (each edge's back vertex the next one's
// front) about the unit `direction`. An end vertex on the axis becomes a pole
// shared by every face meeting it there, with no zero-length arcs; a one-edge
// chain whose back end is on the axis is split in the middle first. The
// chain's own vertices and edges are shared into the shell.
topology::Shell revolve_wire_full_turn(const topology::Wire& profile, const core::Point3& origin,
                                       const core::Vector3& direction);

}  // namespace vantorel::kernel::adapter
