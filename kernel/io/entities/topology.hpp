/*
 * Declares the records that tie STEP geometry into a boundary model, from vertices up to solids,
 * as templates over Form. Each level refers down to the next through Slots, and points, curves and
 * surfaces hang from vertices, edges and faces. The oriented wrappers pair a reference with a
 * flag, which lets two neighbours use one element in opposite directions. FACE and POLY_LOOP stand
 * apart as plain records of instance numbers.
 */
#pragma once
// Topology entities of a B-rep: vertices, edges, loops, face bounds, faces,
// shells, surface models and solids, with the selects EDGE_ANY, FACE_ANY and
// SHELL_ANY. ORIENTED_EDGE, ORIENTED_FACE and ORIENTED_SHELL are held in
// their three-attribute form (derived attributes dropped); SHELL carries
// OPEN_SHELL and CLOSED_SHELL records; the solid holder carries
// MANIFOLD_SOLID_BREP, BREP_WITH_VOIDS and FACETED_BREP records.
#include "kernel/io/entities/surface.hpp"

namespace vantorel::kernel::io::entities {

template <Form M>
struct VertexPointT {
  VANTOREL_HOLDER(VertexPointT, "VERTEX_POINT", "topology::VertexPointHolder", name,
                  vertex_geometry)
  Label name;
  Slot<M, CartesianPointT> vertex_geometry;
};

template <Form M>
struct EdgeCurveT {
  VANTOREL_HOLDER(EdgeCurveT, "EDGE_CURVE", "topology::EdgeCurveHolder", name, edge_start,
                  edge_end, edge_geometry, same_sense)
  Label name;
  Slot<M, VertexPointT> edge_start;
  Slot<M, VertexPointT> edge_end;
  Slot<M, CurveAnyT> edge_geometry;
  // False when the curve runs against the edge: on a line running from A to B, an edge from B to A
  // has same_sense false.
  bool same_sense = true;
};

template <Form M>
struct OrientedEdgeT {
  VANTOREL_HOLDER(OrientedEdgeT, "ORIENTED_EDGE", "topology::OrientedEdgeHolder", name,
                  edge_element, orientation)
  Label name;
  Slot<M, EdgeCurveT> edge_element;
  // False walks the edge from its end to its start, so an edge from 1 to 2 counts as 2 to 1. This
  // is separate from the edge's same_sense, which relates the edge to its curve.
  bool orientation = true;
};

template <Form M>
struct EdgeAnyT {
  VANTOREL_SELECT(EdgeAnyT, "EDGE_ANY", "topology::EdgeAnyHolder", "EDGE_CURVE", "ORIENTED_EDGE")
  std::variant<Box<EdgeCurveT<M>>, Box<OrientedEdgeT<M>>> value;
};

// Edges are listed head to tail, the last ending where the first starts; the vector itself does
// not enforce this.
template <Form M>
struct EdgeLoopT {
  VANTOREL_HOLDER(EdgeLoopT, "EDGE_LOOP", "topology::EdgeLoopHolder", name, edge_list)
  Label name;
  std::vector<Slot<M, EdgeAnyT>> edge_list;
};

template <Form M>
struct VertexLoopT {
  VANTOREL_HOLDER(VertexLoopT, "VERTEX_LOOP", "topology::VertexLoopHolder", name, loop_vertex)
  Label name;
  Slot<M, VertexPointT> loop_vertex;
};

template <Form M>
struct FaceBoundT {
  VANTOREL_HOLDER(FaceBoundT, "FACE_BOUND", "topology::FaceBoundHolder", name, bound,
                  orientation)
  Label name;
  Slot<M, EdgeLoopT> bound;
  bool orientation = true;
};

template <Form M>
struct FaceSurfaceT {
  VANTOREL_HOLDER(FaceSurfaceT, "FACE_SURFACE", "topology::FaceSurfaceHolder", name, bounds,
                  face_geometry, same_sense)
  Label name;
  std::vector<Slot<M, FaceBoundT>> bounds;
  Slot<M, SurfaceAnyT> face_geometry;
  // False turns the face normal against the surface normal. An ORIENTED_FACE with orientation
  // false turns it once more, so false with false gives the surface normal back.
  bool same_sense = true;
};

template <Form M>
struct OrientedFaceT {
  VANTOREL_HOLDER(OrientedFaceT, "ORIENTED_FACE", "topology::OrientedFaceHolder", name,
                  face_element, orientation)
  Label name;
  Slot<M, FaceSurfaceT> face_element;
  bool orientation = true;
};

template <Form M>
struct FaceAnyT {
  VANTOREL_SELECT(FaceAnyT, "FACE_ANY", "topology::FaceAnyHolder", "FACE_SURFACE",
                  "ORIENTED_FACE")
  std::variant<Box<FaceSurfaceT<M>>, Box<OrientedFaceT<M>>> value;
};

// No member tells an open shell from a closed one, so code that needs the difference must get it
// elsewhere.
template <Form M>
struct ShellT {
  VANTOREL_HOLDER(ShellT, "SHELL", "topology::ShellHolder", name, cfs_faces)
  Label name;
  std::vector<Slot<M, FaceAnyT>> cfs_faces;
};

template <Form M>
struct OrientedShellT {
  VANTOREL_HOLDER(OrientedShellT, "ORIENTED_SHELL", "topology::OrientedShellHolder", name,
                  shell_element, orientation)
  Label name;
  Slot<M, ShellT> shell_element;
  bool orientation = true;
};

template <Form M>
struct ShellAnyT {
  VANTOREL_SELECT(ShellAnyT, "SHELL_ANY", "topology::ShellAnyHolder", "SHELL", "ORIENTED_SHELL")
  std::variant<Box<ShellT<M>>, Box<OrientedShellT<M>>> value;
};

template <Form M>
struct ShellBasedSurfaceModelT {
  VANTOREL_HOLDER(ShellBasedSurfaceModelT, "SHELL_BASED_SURFACE_MODEL",
                  "topology::ShellBasedSurfaceModelHolder", name, sbsm_boundary)
  Label name;
  std::vector<Slot<M, ShellAnyT>> sbsm_boundary;
};

// The outer shell bounds the material and each entry of voids bounds a cavity inside it; voids is
// empty for a solid without cavities.
template <Form M>
struct ManifoldSolidBrepT {
  VANTOREL_HOLDER(ManifoldSolidBrepT, "MANIFOLD_SOLID_BREP", "topology::ManifoldSolidBrepHolder",
                  name, outer, voids)
  Label name;
  Slot<M, ShellAnyT> outer;
  std::vector<Slot<M, OrientedShellT>> voids;
};

// FACE, read by the table builder without a holder: its label (empty when
// not a string) and the instance numbers of its bounds.
struct FaceRecord {
  Label name;
  // Plain numbers and not Slots, so a reader has to look each one up. Comparison respects order:
  // 5, 6 and 6, 5 differ.
  std::vector<std::uint64_t> bounds;
  friend bool operator==(const FaceRecord&, const FaceRecord&) = default;
};

// POLY_LOOP: the instance numbers of its points.
struct PolyLoopRecord {
  // The closing side is implied, so three numbers make a triangle. Equality goes position by
  // position: 1, 2, 3 and 2, 3, 1 are unequal though they run round the same loop.
  std::vector<std::uint64_t> polygon;
  friend bool operator==(const PolyLoopRecord&, const PolyLoopRecord&) = default;
};

using VertexPointHolder = VertexPointT<Form::Holder>;
using EdgeCurveHolder = EdgeCurveT<Form::Holder>;
using OrientedEdgeHolder = OrientedEdgeT<Form::Holder>;
using EdgeAnyHolder = EdgeAnyT<Form::Holder>;
using EdgeLoopHolder = EdgeLoopT<Form::Holder>;
using VertexLoopHolder = VertexLoopT<Form::Holder>;
using FaceBoundHolder = FaceBoundT<Form::Holder>;
using FaceSurfaceHolder = FaceSurfaceT<Form::Holder>;
using OrientedFaceHolder = OrientedFaceT<Form::Holder>;
using FaceAnyHolder = FaceAnyT<Form::Holder>;
using ShellHolder = ShellT<Form::Holder>;
using OrientedShellHolder = OrientedShellT<Form::Holder>;
using ShellAnyHolder = ShellAnyT<Form::Holder>;
using ShellBasedSurfaceModelHolder = ShellBasedSurfaceModelT<Form::Holder>;
using ManifoldSolidBrepHolder = ManifoldSolidBrepT<Form::Holder>;

// A faceted file keeps several of these for every facet.
static_assert(sizeof(VertexPointHolder) <= 40);
// The limits count the struct and not the heap memory behind a vector. A triangular facet with its
// own bound, loop and three oriented edges thus takes at most 48 + 32 + 3 * 48 = 224 bytes in
// these records.
static_assert(sizeof(EdgeCurveHolder) <= 112);
static_assert(sizeof(OrientedEdgeHolder) <= 48);
static_assert(sizeof(EdgeLoopHolder) <= 32);
static_assert(sizeof(FaceBoundHolder) <= 48);

}  // namespace vantorel::kernel::io::entities
