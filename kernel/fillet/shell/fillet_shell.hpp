#pragma once
// The fillet engine's NURBS-form shell: the topology templates over the
// engine's edge curves (FilletCurve) and rational surfaces (NurbsSurface).
//
// Everything follows kernel/topology/topology.hpp: a Vertex is a shared point,
// an Edge two vertices, a shared curve and an orientation flag, a Wire a
// queue of edges, a Face its wires, a shared surface and a flag, a Shell a
// list of faces. Identity is the shared block: EdgeId names an edge's curve,
// so an edge and its inverse are one edge; VertexId names a vertex's point.
// Walking a face (WireWalk) takes each wire first to last when the face's
// flag is set and last to first with every edge inverted when it is clear;
// every position and first-match rule of the engine refers to that order.
//
// The oriented surface of a face is a copy of its surface with the axes
// swapped when the face is reversed (its normal then points the other way);
// the oriented curve of an edge is a copy of its curve, reversed when the
// edge is. Both copies are taken under the handle's lock and used after it
// is released.
#include <string>

#include "kernel/fillet/geometry/fillet_curve.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::fillet {

using topology::EdgeId;
using topology::Shared;
using topology::Vertex;
using topology::VertexId;

using SharedCurve = Shared<FilletCurve>;
using SharedSurface = Shared<NurbsSurface>;
using Edge = topology::BasicEdge<FilletCurve>;
using Wire = topology::BasicWire<FilletCurve>;
using Face = topology::BasicFace<FilletCurve, NurbsSurface>;
using Shell = topology::BasicShell<FilletCurve, NurbsSurface>;
using WireWalk = topology::WireEdgeIter<FilletCurve>;

// "0x" and the identity in lower-case hexadecimal, no leading zeros: how
// traces and debug lines name an edge.
std::string edge_id_text(EdgeId id);

// A copy of the curve, reversed when `orientation` is false.
FilletCurve oriented_curve(const SharedCurve& curve, bool orientation);
// The edge's curve as the edge runs: front to back.
FilletCurve oriented_curve(const Edge& edge);
// A copy of the face's surface, axes swapped when the face is reversed.
NurbsSurface oriented_surface(const Face& face);

}  // namespace vantorel::kernel::fillet

namespace vantorel::kernel::topology {
extern template class BasicEdge<fillet::FilletCurve>;
extern template class BasicWire<fillet::FilletCurve>;
extern template class BasicFace<fillet::FilletCurve, fillet::NurbsSurface>;
}  // namespace vantorel::kernel::topology
