#pragma once
// Fillets, chamfers and planar faces of one body, after holes and bosses.
//
// A strip is a non-planar face between two smooth rail edges (a four-edge
// loop whose opposite edges are the rails and the other two its ends, or a
// band between two closed edges). Strips chain across their end edges when
// they agree with the chain's seed in convexity and radius. A chamfer is a
// planar four-edge face whose two sharp rails meet neighbours at equal
// angles of 10–80 degrees that add up to the neighbours' own angle.
#include <cstdint>
#include <span>
#include <vector>

#include "core/check/recognize/cylinders.hpp"

namespace vantorel::core::check {

std::vector<RecognizedFillet> recognize_fillets(const kernel::api::FaceClassification& classification,
                                                std::span<const kernel::api::EdgeInfo> edges,
                                                ConsumedFaces& consumed);

std::vector<RecognizedChamfer> recognize_chamfers(const kernel::api::FaceClassification& classification,
                                                  std::span<const kernel::api::EdgeInfo> edges, double model_size,
                                                  ConsumedFaces& consumed);

struct PlaneList {
  std::vector<RecognizedPlane> planes;  // largest first, at most kReportedPlaneLimit
  std::uint64_t omitted = 0;
};
PlaneList list_planes(const kernel::api::FaceClassification& classification);

}  // namespace vantorel::core::check
