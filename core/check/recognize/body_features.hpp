#pragma once
// One recognition pass over an exact body: holes and bosses first, then
// fillets (skipping their faces), chamfers (skipping all faces taken so far)
// and the planar faces (all of them). Pure: it reads the records it is
// given and keeps nothing.
#include <span>
#include <string>

#include "core/check/recognize/feature_records.hpp"
#include "kernel/api/operation_records.hpp"

namespace vantorel::core::check {

BodyFeatures recognize_body_features(std::string body_id, const kernel::api::FaceClassification& classification,
                                     std::span<const kernel::api::FaceInfo> faces,
                                     std::span<const kernel::api::EdgeInfo> edges, double model_size);

}  // namespace vantorel::core::check
