#pragma once
// The arguments of analyze_surfaces, as an AI client sends them: read on a
// copy, the model id taken out first, null members dropped, a single bodyId
// taken as a one-body list, misspelt acceptance fields named with the valid
// ones; the rest is read by the window's options reader, so both read one
// record the same way.
#include <string>

#include "base/json/value.hpp"
#include "core/check/surface/analysis.hpp"
#include "shell/control/requests/params.hpp"

namespace vantorel::shell::control {

inline constexpr const char* kSpecFieldsHint =
    "spec fields: g0GapMm, g1AngleDeg, g2CurvatureRel, g2CurvatureAbs, sliverMinWidthMm, rippleCurvatureTol, "
    "nearMissAngleDeg, required; required is none | G0 | G1 | G2";
inline constexpr const char* kAnalyzeOptionsHint =
    "options: faceIds, edgeIds, bodyId | bodyIds, samplesPerEdge, spec, includeControlNet, includeSamples";

struct AnalyzeRequest {
  std::string model_id;
  core::check::AnalyzeOptions options;
};

// samplesPerEdge is not bounded here: the analysis clamps it to 2 … 512.
Read<AnalyzeRequest> parse_analyze_request(const base::json::Value& params);

}  // namespace vantorel::shell::control
