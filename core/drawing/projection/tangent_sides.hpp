#pragma once
// Tangent edges on the outline. Where a curved face meets another face
// tangentially and the line of sight grazes their common normal along the
// edge (a round seen side-on where it meets a flat face, the seams of a
// swept tube seen along the coil's axis), the body's outline runs along the
// edge itself. The outlines of curved faces (outlines.hpp) are crossings of
// facing zero inside one face's mesh, so they miss it: at the face's boundary
// the mean of its facets' normals leans into the face, away from the normal
// across the line of sight.
//
// Notation: a station is a point of the edge with n_a and n_b, the normals
// of the two faces it parts as their meshes give them there (a plane's own
// normal; a curved face's the mean of its facets' normals at its boundary
// vertex, leaning into that face by up to half a facet), n_b turned to
// agree with n_a. Seen along D, the edge lies on the outline when at no
// station n_a·D and n_b·D are both beyond ±1e-9 on one side: the facing
// changes sign between the two, so the face turns across the line of sight
// within the facets beside the edge, where no face's own crossings find it.
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "core/drawing/projection/records.hpp"

namespace vantorel::kernel::api {
struct BodyMeasurement;
}

namespace vantorel::core::drawing::projection {

// Sets the stations of the edges from `first` on (one body's) that are
// tangent and lie on no cylinder or sphere, from that body's faces moved by
// `offset` as the scene moved them; an edge whose sides are not two faces
// gets none. `tolerance` is the meshing tolerance, `size` the scene's.
void add_tangent_stations(std::vector<SceneEdge>& edges, std::size_t first,
                          const kernel::api::BodyMeasurement& body, const Vector3& offset,
                          double tolerance, double size);

// The point of the curve through the samples s nearest p, looked for on the
// chords from s[first] to s[last + 1]: the nearest point of a chord, moved
// out by the chord's sag (the curve's bow between its samples, found from
// their curvature at the chord's ends).
Point3 nearest_on_sampled_curve(std::span<const Point3> s, std::size_t first, std::size_t last,
                                const Point3& p);

// Whether the edge, which has stations, lies on the outline seen along d (a
// straight edge seen end-on does not: it is a point there).
bool lies_on_tangent_outline(const SceneEdge& edge, const Vector3& d);

// Where along the edge (arc lengths from its first sample) the outline seen
// along d runs on it, for an edge only part of which lies on the outline: a
// seam of a swept tube where the coil turns across the line of sight, a
// cone's seam up to where its facets crowd at the tip.
std::vector<std::pair<double, double>> tangent_outline_runs(const SceneEdge& edge, const Vector3& d);

}  // namespace vantorel::core::drawing::projection
