#pragma once
// The outlines of curved faces: where a face turns away from the viewer
// although no model edge lies there (the sides of a cylinder, the rim of a
// sphere, the contour of a torus or of a free-form face).
//
// Notation: D the viewing direction; the facing value of a face vertex i is
// f_i = n_i·D (nudged to +1e-9 when |f_i| < 1e-9), positive where the face
// turns away. An outline runs through the crossings of f = 0 on the mesh
// edges; one crossing per mesh edge, shared by its two triangles, so the
// segments of neighbouring triangles meet at identical points. h = 3 ×
// meshing tolerance is the sideways distance of every probe from its point.
#include <span>
#include <vector>

#include "core/drawing/projection/records.hpp"

namespace vantorel::core::drawing::projection {

// One outline edge of class silhouette per kept chain (a ring's chain seen
// square to its axis cut where it passes from a tube's circle to a straight
// line), face by face, each id the face key, '.', and its number on its
// face. Outlines on circles carry the circle's view centre and radius. A
// ring's curved outline keeps no two points closer than `min_step` in the
// view (0 keeps them all), except its ends.
std::vector<ProbedEdge> face_outlines(std::span<const SmoothFace> faces, const ViewFrame& frame,
                                      double tolerance, double min_step);
// The same in a frame of its own about `direction`.
std::vector<ProbedEdge> face_outlines(std::span<const SmoothFace> faces, Vector3 direction,
                                      double tolerance);

}  // namespace vantorel::core::drawing::projection
