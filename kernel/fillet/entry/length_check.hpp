#pragma once
// The check that every selected edge leaves its fillet room to stop or turn:
// an end that no other selected edge continues smoothly needs r of length,
// and an edge that bends more tightly than r needs 2r whatever its ends.
#include <span>

#include "base/result.hpp"
#include "kernel/fillet/params/fillet_params.hpp"
#include "kernel/fillet/shell/fillet_shell.hpp"

namespace vantorel::kernel::fillet {

// `edges` in selection order, `radii` one per position. Per edge: k = its
// ends not continued by another selected edge (opposite unit tangents within
// 1e-6 at a shared vertex), m = the smallest circumradius of consecutive
// sample triples (+∞ when straight), n = k when m > r and 2 otherwise; the
// edge is too short when n·r exceeds its length L and then allows
// max(min(L/k, m), L/2) (NaN operands ignored). Of the too-short edges the
// one with the smallest allowed/r ratio is reported (EdgeTooShort with its
// position, L over 16 parameter steps, the allowed radius and whether that
// radius itself passes: m does not, since the bend needs m > r), the
// earliest on ties.
base::Result<void, FilletError> check_fillet_edge_lengths(std::span<const Edge> edges,
                                                          std::span<const double> radii);

}  // namespace vantorel::kernel::fillet
