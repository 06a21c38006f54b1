#pragma once
// The fillet engine's result shell turned back into model faces.
//
// Geometry that the engine left exactly as the forward conversion made it
// (every knot and every homogeneous control point equal as numbers) gets
// back a copy of the model curve or surface it came from, so planes,
// cylinders and exact curves survive a fillet unchanged; what the engine
// made stays rational, except its intersection curves, which come back as
// curves of both faces (meeting_curves.hpp: the exact arc where the crossing
// is a circle, else a fitted cubic within a tenth of a micrometre of both),
// or, where the crossing cannot be followed that closely, as degree-1 curves
// through 17 of their points (the model has no use for the engine's surface
// pairs). Engine vertices and edges are converted once each, so an edge two
// faces use stays one model edge.
#include <span>
#include <unordered_map>
#include <vector>

#include "kernel/fillet/conversion/shell_conversion.hpp"
#include "kernel/fillet/shell/fillet_shell.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::fillet {

// The maps of one back conversion (engine identity → new model record) and
// the sources of the forward conversion, read only.
struct BackConversion {
  explicit BackConversion(const NurbsConversionRecord& sources_) : sources(sources_) {}
  std::unordered_map<topology::VertexId, topology::Vertex> vertices;
  std::unordered_map<topology::EdgeId, topology::Edge> edges;  // own direction
  const NurbsConversionRecord& sources;
};

// The model edge of an engine edge use, with the use's flag.
topology::Edge convert_edge_from_nurbs(const Edge& edge, BackConversion& state);
// The wire's edges converted in stored order.
topology::Wire convert_wire_from_nurbs(const Wire& wire, BackConversion& state);
// The face with its wires, its surface (the source's where it is unchanged)
// in a new block, and the engine face's flag.
topology::Face convert_face_from_nurbs(const Face& face, BackConversion& state);
// Every face in order through one shared state.
std::vector<topology::Face> convert_shell_from_nurbs(std::span<const Face> faces,
                                                     const NurbsConversionRecord& sources);

// Exact equality of rational forms: the same knot counts and values, the
// same control grid shape, every component equal as numbers (−0 == +0, NaN
// never equal).
bool same_rational_curve(const RationalCurve& a, const RationalCurve& b);
bool same_rational_surface(const NurbsSurface& a, const NurbsSurface& b);

}  // namespace vantorel::kernel::fillet
