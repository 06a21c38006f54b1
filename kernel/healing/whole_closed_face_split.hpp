#pragma once
// Closed faces without any boundary: other systems write a whole sphere as
// one face bounded by a vertex loop, which the reader drops, so the face
// arrives with no vertex and no edge. Such a face has nothing for the box,
// the meshes or the cavity tests to hold on to. It is cut the way the
// kernel builds its own balls: two pole vertices, four meridians from the
// pole at the start of the polar range to the one at its end (exact half
// circles a quarter period apart, the first at the start of the azimuth
// range), and four lunes between neighbouring meridians, each on its own
// copy of the surface and with the face's orientation. A whole torus (no
// wire, or the loop of two closed edges at one vertex that other systems
// write) would heal into two faces meeting in two fans at that vertex; it
// is cut into four quarters of four half-circle edges instead; a spline
// surface that closes up across both knot ranges (a torus written as a
// rational B-spline) is quartered the same way at the middles of its ranges,
// its edges the surface's own parameter lines, exact in the rational form
// too. A pointed
// face of revolution (a cone bounded by one closed circle edge and a seam
// from it to the apex, run there and back) is cut in two along the seam
// turned half a turn about the circle's axis, the circle halved with it in
// every face that uses it. Other faces keep their form. Returns whether a face was cut.
#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::healing {

bool split_whole_closed_faces(topology::CompressedShell& shell);

}  // namespace vantorel::kernel::healing
