#pragma once
// Cutting a face back along a fillet's boundary curve, and the edges that
// run across a fillet surface.
//
// Names: the filleted edge F of the face, A the edge before it and B the
// edge after it in face order, C the boundary curve (running from A's side
// to B's side, as the face walks F), t a parameter on C, s one on A or B.
// C meets A at t_f, s_f and B at t_b, s_b; the new vertices V_f = C(t_f) and
// V_b = C(t_b) lie on C (not necessarily exactly on A and B). The cut face
// walks A′ (A up to V_f), E (C from t_f to t_b) and B′ (B from V_b) where it
// walked A, F and B.
//
// Nothing given is changed: the result has new wires over shared handles
// and its own copy of the surface. With MT_FILLET_DEBUG in the environment
// (any value) each failure writes one line to standard error, beginning
// "debug cut_face_by_bezier: ".
#include <optional>

#include "kernel/fillet/shell/fillet_shell.hpp"

namespace vantorel::kernel::fillet {

struct FaceCut {
  Face face;
  Edge edge;  // E, from V_f to V_b, orientation true whatever the face's
};

// The face cut back along `boundary`, or nothing when F has no neighbours
// in the face, C does not meet A or B inside their ranges (1e-6 in from
// each end), or the rebuilt wires are not closed, simple and disjoint.
std::optional<FaceCut> cut_face_by_bezier(const Face& face, RationalCurve boundary, EdgeId edge);

// The edge from `front` to `back` across `surface`: the straight segment
// between their parameters, found from the hints by the exact-point search
// (within 1e-6 in each coordinate). Nothing when a vertex is not on the
// surface or the two vertices are one. The curve holds its own copy of the
// surface.
std::optional<Edge> create_pcurve_edge(const Vertex& front, const Point2& front_hint,
                                       const Vertex& back, const Point2& back_hint,
                                       const NurbsSurface& surface);

}  // namespace vantorel::kernel::fillet
