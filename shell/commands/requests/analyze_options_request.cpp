/*
 * Turns a JSON value into surface analysis options. The Mapping specializations tell the JSON
 * layer which names and fields belong to each type, and from_value picks them by type. Of the two
 * functions at the end, one returns the options or a refusal, and the other runs the first and
 * keeps just the refusal.
 */
#include "shell/commands/requests/analyze_options_request.hpp"

#include "base/json/json.hpp"

namespace vantorel::base::json {

namespace check = core::check;

// The specializations stand above the from_value call because a template must be specialized
// before the use that would instantiate it.
template <>
struct Mapping<check::ContinuityLevel> : UnitEnumMapping<check::ContinuityLevel> {
  static const UnitEnum<check::ContinuityLevel>& description() {
    static const UnitEnum<check::ContinuityLevel> e("ContinuityLevel", {{"none", check::ContinuityLevel::kNone},
                                                                        {"G0", check::ContinuityLevel::kG0},
                                                                        {"G1", check::ContinuityLevel::kG1},
                                                                        {"G2", check::ContinuityLevel::kG2}});
    return e;
  }
};

template <>
struct Mapping<check::AcceptanceSpec> : RecordMapping<check::AcceptanceSpec> {
  static const Record<check::AcceptanceSpec>& record() {
    using S = check::AcceptanceSpec;
    // Built on the first call and shared afterwards. The field order is part of the format,
    // because the array form is read by position: swapping two lines here would swap two
    // tolerances without an error.
    static const auto r = Record<S>("AcceptanceSpec")
                              .field("g0GapMm", &S::g0_gap_mm, kDefault)
                              .field("g1AngleDeg", &S::g1_angle_deg, kDefault)
                              .field("g2CurvatureRel", &S::g2_curvature_rel, kDefault)
                              .field("g2CurvatureAbs", &S::g2_curvature_abs, kDefault)
                              .field("sliverMinWidthMm", &S::sliver_min_width_mm, kDefault)
                              .field("rippleCurvatureTol", &S::ripple_curvature_tol, kDefault)
                              .field("nearMissAngleDeg", &S::near_miss_angle_deg, kDefault)
                              .field("required", &S::required, kDefault);
    return r;
  }
};

template <>
struct Mapping<check::AnalyzeOptions> : RecordMapping<check::AnalyzeOptions> {
  static const Record<check::AnalyzeOptions>& record() {
    using O = check::AnalyzeOptions;
    // There is no deny_unknown here, so a misspelled key such as "faceId" is ignored and the
    // filter stays at its default.
    static const auto r = Record<O>("AnalyzeOptions")
                              .field("faceIds", &O::face_ids, kDefault)
                              .field("edgeIds", &O::edge_ids, kDefault)
                              .field("bodyIds", &O::body_ids, kDefault)
                              .field("samplesPerEdge", &O::samples_per_edge, kDefault)
                              .field("spec", &O::spec, kDefault)
                              .field("includeControlNet", &O::include_control_net, kDefault)
                              .field("includeSamples", &O::include_samples, kDefault);
    return r;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::shell::commands {

base::Result<core::check::AnalyzeOptions, std::string> read_analyze_options(const base::json::Value& value) {
  // Null for the whole value means default options; it is answered here, before the record
  // mapping, which reads an object or an array.
  if (value.is_null()) return core::check::AnalyzeOptions{};
  auto read = base::json::from_value<core::check::AnalyzeOptions>(value);
  if (!read) return base::Err(read.error().message);
  return std::move(read).value();
}

std::optional<std::string> analyze_options_reason(const base::json::Value& value) {
  // Runs the full read and drops the options, so a value passes here exactly when
  // read_analyze_options accepts it.
  auto read = read_analyze_options(value);
  if (read) return std::nullopt;
  return read.error();
}

}  // namespace vantorel::shell::commands
