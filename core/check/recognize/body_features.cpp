/*
 * Runs the recognisers over one body in a fixed order and gathers their results, with one set of
 * consumed faces handed from step to step so that later steps skip what earlier ones took.
 */
#include "core/check/recognize/body_features.hpp"

#include "core/check/recognize/blends.hpp"
#include "core/check/recognize/cylinders.hpp"

namespace vantorel::core::check {

BodyFeatures recognize_body_features(std::string body_id, const kernel::api::FaceClassification& classification,
                                     std::span<const kernel::api::FaceInfo> faces,
                                     std::span<const kernel::api::EdgeInfo> edges, double model_size) {
  const FaceAdjacency adjacency = build_face_adjacency(classification);
  ConsumedFaces consumed;
  CylinderFeatures cylinders = recognize_cylinder_features(classification, faces, model_size, adjacency, consumed);
  BodyFeatures out;
  out.body_id = std::move(body_id);
  out.faces = classification.face_classes.size();
  out.holes = std::move(cylinders.holes);
  out.bosses = std::move(cylinders.bosses);
  out.fillets = recognize_fillets(classification, edges, consumed);
  out.chamfers = recognize_chamfers(classification, edges, model_size, consumed);
  PlaneList planes = list_planes(classification);
  out.planes = std::move(planes.planes);
  // Only the plane vector was moved out of the list above, so the count is still valid here.
  out.planes_omitted = planes.omitted;
  return out;
}

}  // namespace vantorel::core::check
