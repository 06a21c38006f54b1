#pragma once
// The surgery of one filleted edge between two faces of the NURBS-form
// shell, and the rebuild of a side face at one of its ends.
//
// Face 0 and face 1 meet at the filleted edge; the rail is the edge's curve
// as face 0 walks it. The fillet surface runs across the blend in u (u = 0
// on face 0's contact line, u = 1 on face 1's) and along the rail in v.
// Both faces are cut back along the surface's first and last control rows
// (cut_face_by_bezier), and the fillet face gets one wire of four edges:
//   contact edge 0 inverted, end edge 0, contact edge 1 inverted, end edge 1
// where the end edges run across the fillet surface (create_pcurve_edge),
// end edge 0 at the rail's start and end edge 1 at its end.
//
// A side face touched the filleted edge only at one end vertex (the corner).
// cut_side_face walks into the corner along `before` inverted, then the end
// edge inverted, and out along `after` inverted, where it used to walk the
// two edges at the corner; it also turns the end edge's curve, shared with
// the fillet face, into the intersection of the side face and the fillet
// surface. Nothing else given is changed.
#include <optional>

#include "base/result.hpp"
#include "kernel/fillet/params/fillet_params.hpp"
#include "kernel/fillet/shell/fillet_shell.hpp"

namespace vantorel::kernel::fillet {

struct EdgeFillet {
  Face face0;   // face 0 cut back
  Face face1;   // face 1 cut back
  Face fillet;  // the fillet face, oriented, stable id 0
};

// The fillet surface by profile: the adaptive circular surface (both
// extension sections kept when `extend`), or the sections once and the
// profile's piecewise surface. The law is handed on through
// forward_radius_law; no fixed end sections.
std::optional<NurbsSurface> compute_fillet_surface(const NurbsSurface& surface0,
                                                   const NurbsSurface& surface1,
                                                   const FilletCurve& rail,
                                                   const FilletParams& params, bool flip,
                                                   const RadiusFunction& law, bool extend);

// Fails with FilletError::GeometryFailed and the step: "filleted edge not
// found in face0", "fillet surface computation" (also for an empty per-edge
// radius list; a surface is tried extended first, then not), "cut face0 by
// bezier", "cut face1 by bezier", "create pcurve edge0", "create pcurve
// edge1". `flip` puts the rolling ball on the other side of the faces.
base::Result<EdgeFillet, FilletError> fillet_edge_between_faces(const Face& face0,
                                                                const Face& face1, EdgeId edge,
                                                                const FilletParams& params,
                                                                bool flip);

// Nothing when the corner ends no edge of the side face (as walked), when
// the end edge's curve is not a ParameterCurve (a side face already rebuilt
// with it), or when the new boundary is not closed, simple and disjoint (the
// curve stays turned then).
std::optional<Face> cut_side_face(const Face& side, const Edge& end_edge, VertexId corner,
                                  const Edge& after, const Edge& before);

}  // namespace vantorel::kernel::fillet
