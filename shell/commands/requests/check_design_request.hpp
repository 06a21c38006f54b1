#pragma once
// The design-check request, as the window's check_design command and the
// control server's method of the same name both hand it over: the model id
// and the check the document core runs. The reader checks shape and JSON
// types only; ranges and direction words are judged when the check runs.
#include <string>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/check/findings/params.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::shell::commands {

// What a request that does not read is told to look like.
inline constexpr const char* kCheckDesignUsage =
    "process: cnc | print_fdm | print_sla | injection | sheet_metal | general; params: minWall, maxWall, "
    "minHoleDiameter, maxHoleDepthRatio, minEdgeDistanceRatio, minHoleSpacingRatio, toolRadius, "
    "maxPocketDepthRatio, overhangAngle, maxBridge, minDraft, sheetTolerance, minBendRadiusRatio, buildVolume, "
    "minFeature, undercuts, standardHoles, setups";

// The request, or a bad_request: "check_design params must be an object",
// "missing string parameter 'modelId'", or "invalid check_design request:
// <the reader's detail>" with the usage hint. Top-level null members count
// as not given; inside "params" null switches a limit off.
base::Result<core::check::CheckRequest, core::operation::OpError> parse_check_design_request(
    const base::json::Value& params);

}  // namespace vantorel::shell::commands
