#pragma once
// Where an intersection-curve end lies on a face's loops, and which corner a
// new edge enters at a vertex that several loop edges start from.
//
//   V, W        the curve end's vertex in the polygon store / geometric store
//   P, Q        V's point (located on the polylines), W's point (the target
//               of the exact search)
//   C           the BooleanCurve of the geometric-store edge at the same loop
//               index and position as the polyline edge P was found on
//   S           the surface of the curve's face on the other operand
//   R           100 × 1e-6: polyline ends closer than R (strictly) to P match
//
// Placing looks up P on the polylines (every loop's ends first, then every
// loop's segments); an interior hit is refined on C: nearest mode takes C's
// point nearest to Q, crossing mode the point where C crosses S near Q (a
// curve–surface Newton search, else 65 samples of the signed distance with a
// bracket bisected 60 times).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/solid/loops/face_loops.hpp"

namespace vantorel::kernel::solid {

struct PolylineEndMatch {
  std::size_t loop = 0;
  std::size_t position = 0;
  std::uint8_t end = 0;  // 0 the polyline's first point, 1 its last
};

struct PolylinePointMatch {
  std::size_t loop = 0;
  std::size_t position = 0;
  std::uint8_t place = 0;  // 0 start, 1 end, 2 interior
  double parameter = 0.0;  // segment index plus fraction, not snapped
};

// The boxes of the polylines a boolean inserts its curves among, measured
// once per polyline. A face's loops grow with every curve inserted, and
// testing every segment of every loop for each curve end made n insertions
// cost n² segment tests; a box rules out a whole polyline at once. Each box
// keeps its polyline's handle, so no later polyline can take its address,
// and polylines are never changed in place once they are in a loop.
class PolylineBoxes {
 public:
  // False only when every point of `curve`'s segments lies farther than
  // `reach` from `point` in some coordinate, with room for the rounding of
  // the segment and distance tests; true for a polyline or point that is not
  // a number.
  bool may_pass_within(const topology::Shared<PolylineCurve>& curve, const Point3& point,
                       double reach);
  // The loops of face `face` of `store` that a look-up with `reach` about
  // `point` may find something on, in loop order, into `near` (emptied
  // first): a loop is left out only when may_pass_within is false for every
  // one of its polylines. A face's loops are many (a plate with a hundred
  // holes) and each is short: one box per loop, the union of its polylines'
  // boxes, passes over the far ones at one test, and one box per run of
  // consecutive loops over a far run. A loop's box is kept until the store
  // names the loop changed (LoopsStore::loop_changed) and is then made again
  // from the polylines the loop holds, unless they are those it was made of;
  // a face whose number of loops changed unnamed has every box checked so.
  void loops_passing_within(const PolygonStore& store, std::size_t face, const Point3& point,
                            double reach, std::vector<std::size_t>& near);

 private:
  // A box with its largest coordinate magnitude, for the rounding room; one
  // not measured (empty, or not a number) rules out nothing.
  struct Bounds {
    Point3 lo, hi;
    double magnitude = 0.0;
    bool measured = false;
  };
  struct Box {
    topology::Shared<PolylineCurve> curve;
    Bounds bounds;
  };
  struct LoopBox {
    std::vector<const void*> curves;  // the polylines' addresses, in loop order
    Bounds bounds;                    // their boxes' union
    bool trusted = false;  // the store has named no change of the loop since it was checked
  };
  // The union of the boxes of a run of kLoopsPerRun consecutive loops.
  struct RunBox {
    Bounds bounds;
    bool made = false;  // made from its loops' boxes, each trusted since
  };
  static constexpr std::size_t kLoopsPerRun = 16;
  struct FaceBoxes {
    std::vector<LoopBox> loops;  // as many as the face had loops when last looked at
    std::vector<RunBox> runs;
    bool named = false;  // a loop of the face named changed since then
  };
  struct StoreBoxes {
    std::vector<FaceBoxes> faces;
    std::size_t read = 0;  // how much of the store's named changes is read
  };
  // Joins `part` into `into`, the union of the parts before (none when
  // `first`): measured only while every part is.
  static void join(Bounds& into, const Bounds& part, bool first);
  // Whether every point within `reach` of `point` lies outside `b`.
  static bool rules_out(const Bounds& b, const Point3& point, double reach);
  const Box& box_of(const topology::Shared<PolylineCurve>& curve);
  // Makes `b` the box of `wire`'s polylines, unless it already is.
  void fit_loop_box(LoopBox& b, const topology::BasicWire<PolylineCurve>& wire);
  std::unordered_map<const void*, Box> boxes_;
  // By the store's address; the last store asked about is kept at hand, as
  // the look-ups of one curve end ask about one face.
  std::unordered_map<const void*, StoreBoxes> stores_;
  const void* last_store_ = nullptr;
  StoreBoxes* last_store_boxes_ = nullptr;
};

// The first edge of the loop whose polyline starts (then: ends) strictly
// within R of `point`; `boxes` as for find_polyline_through.
std::optional<PolylineEndMatch> find_polyline_end_at(std::size_t loop_index,
                                                     const BoundaryWire<PolylineCurve>& loop,
                                                     const Point3& point,
                                                     PolylineBoxes* boxes = nullptr);
// The first edge and segment of the loop whose foot of `point` lies within
// 1e-6 in every coordinate; the place is judged in parameter units. With
// `boxes`, polylines whose box is out of reach are passed over unread: the
// answer is the same.
std::optional<PolylinePointMatch> find_polyline_through(std::size_t loop_index,
                                                        const BoundaryWire<PolylineCurve>& loop,
                                                        const Point3& point,
                                                        PolylineBoxes* boxes = nullptr);

struct CurveSurfaceMeeting {
  Point3 point;
  double parameter = 0.0;
  Point2 uv;
};

// Refines `start` into a point on the curve and on the surface (within 1e-6
// per coordinate of both), by nearest searches (10 trials) and a Newton step
// to the tangent plane per level; none once a search fails or `depth` levels
// are spent.
std::optional<CurveSurfaceMeeting> find_curve_surface_meeting(const BooleanCurve& curve,
                                                              std::optional<double> t_hint,
                                                              const geometry::Surface& surface,
                                                              std::optional<Point2> uv_hint,
                                                              const Point3& start,
                                                              std::size_t depth);
// (C(t) − S)·N at the surface point nearest to C(t) (100 trials), with its
// (u, v); none when the search fails.
std::optional<std::pair<double, Point2>> curve_surface_signed_distance(
    const BooleanCurve& curve, const geometry::Surface& surface, double t,
    std::optional<Point2> uv_hint);

// nearest_mode true: the point of C nearest to Q; false: where C crosses S.
// `boxes` only saves work (see find_polyline_through).
VertexPlacement place_vertex_on_face_loops(const PolygonStore& polygon,
                                           const GeometricStore& geometric, std::size_t face,
                                           const topology::Vertex& v, const topology::Vertex& w,
                                           const geometry::Surface& surface, bool nearest_mode,
                                           PolylineBoxes* boxes = nullptr);

// For a crossing's end that lies on neither face's boundary: the point
// inside the face's boundary edge nearest the end, within `reach`, where
// the edge crosses `surface`, when that point too lies within `reach` of the
// end; `foot` is then the end's foot on the edge's polyline.
VertexPlacement place_end_near_face_loops(const PolygonStore& polygon,
                                          const GeometricStore& geometric, std::size_t face,
                                          const topology::Vertex& v, const topology::Vertex& w,
                                          const geometry::Surface& surface, double reach,
                                          Point3& foot);

// The chord from an oriented edge's `end` (0 its front, 1 its back) 0.1% of
// the range into the edge; none when it has no length (or is NaN).
std::optional<Vector3> edge_end_direction(const topology::Shared<BooleanCurve>& curve,
                                          bool orientation, std::uint8_t end);

// Among the corners at `vertex` (`starts`: every loop edge starting there,
// in loop then position order, as edges_starting_at gives them), the first
// whose angular sector about the surface normal holds the new edge's
// direction at `end` (0: the vertex is its front, 1: its back); none with
// fewer than two corners or when a direction is undefined.
std::optional<LoopLocation> find_corner_for_edge(const FaceLoops<BooleanCurve>& loops,
                                                 const std::vector<LoopLocation>& starts,
                                                 const geometry::Surface& surface,
                                                 const WorkingEdge& edge,
                                                 const topology::Vertex& vertex, std::uint8_t end);

}  // namespace vantorel::kernel::solid
