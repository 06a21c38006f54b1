#pragma once
// Why a list of faces does not close up, in words for the user: how many
// edges have only one face (and in how many open boundary loops they run),
// how many are used twice the same way, how many by more than two faces,
// and which faces are involved. The gate that admits imported shells as
// editable solids puts it into "not a closed solid (…); only closed solids
// can be edited".
#include <span>
#include <string>
#include <string_view>

#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::topology {

// "plane", "bspline", "nurbs", "revolution", "tspline", "sphere", "torus".
std::string_view surface_kind_name(const Surface& surface);

// E.g. "4 edges with only one face, in 1 open loop, on faces 0 (plane),
// 1 (plane), 2 (plane), 3 (plane)": the sentences that apply joined by "; ",
// then at most eight faces (index and surface kind, the surface read under
// its lock) and " and N more" beyond them. With no sentence to give (a
// closed shell) it is the shell condition's name alone.
std::string open_shell_diagnosis(std::span<const Face> faces);

}  // namespace vantorel::kernel::topology
