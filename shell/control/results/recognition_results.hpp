#pragma once
// The recognition result of recognize_features as a value tree (objects
// print sorted by key): bodies with their holes, bosses, fillets, chamfers,
// largest planes and threads. An absent hole-feature match or fillet radius
// is left out, never null.
#include "base/json/value.hpp"
#include "core/check/recognize/report.hpp"

namespace vantorel::shell::control {

base::json::Value recognition_result_json(const core::check::RecognitionReport& report);

// One point per face: [[x, y, z], ...].
base::json::Value near_points_json(const std::vector<kernel::core::Point3>& points);
base::json::Value thread_rows_json(const std::vector<core::check::RecognizedThread>& threads);

}  // namespace vantorel::shell::control
