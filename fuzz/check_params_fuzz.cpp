// Design-check parameters and direction specifications.
//
// Each input is read as a structured request: a process byte, then for every
// override a state byte (absent, null, a value) and its value drawn from the
// following bytes (8-byte doubles, short texts for directions). Checks:
//   * resolve_check_params never throws and answers twice the same;
//   * an accepted request has a unit build direction and limits that are
//     unset or positive and finite, overhang below 90 and draft below 45;
//   * parse_direction gives a unit vector or one of its three sentences;
//   * the surface-analysis tolerance check refuses exactly the negative or
//     non-finite tolerances.
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "core/check/findings/params.hpp"
#include "core/check/surface/spec.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace check = vantorel::core::check;

struct Reader {
  std::span<const std::uint8_t> data;
  std::size_t at = 0;
  std::uint8_t byte() { return at < data.size() ? data[at++] : 0; }
  double number() {
    std::uint8_t raw[8] = {};
    for (auto& b : raw) b = byte();
    double v;
    std::memcpy(&v, raw, sizeof v);
    // Small whole numbers as often as raw bit patterns.
    if (raw[7] < 0x10) return static_cast<double>(raw[0]) - 64.0;
    return v;
  }
  std::string text() {
    const std::size_t n = byte() % 6;
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(byte()));
    return s;
  }
  check::DirectionSpec direction() {
    if (byte() % 2 == 0) return text();
    return std::array<double, 3>{number(), number(), number()};
  }
};

bool unit_length(const vantorel::kernel::core::Vector3& v) {
  return std::abs(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) - 1.0) < 1e-12;
}

const std::string kUnknownTail = "' (use \"+Z\", \"-X\", ... or [x, y, z])";

bool direction_error(const std::string& e) {
  return e == "direction components must be finite numbers" || e == "direction must not be the zero vector" ||
         (e.rfind("unknown direction '", 0) == 0 && e.size() > kUnknownTail.size() &&
          e.compare(e.size() - kUnknownTail.size(), kUnknownTail.size(), kUnknownTail) == 0);
}

void one(std::span<const std::uint8_t> input) {
  Reader r{input};
  check::CheckRequest request;
  request.process = static_cast<check::ProcessKind>(r.byte() % 6);
  for (const auto& entry : check::numeric_limits()) {
    const std::uint8_t state = r.byte() % 4;
    if (state == 1) request.params.*entry.param = std::optional<double>{};
    if (state >= 2) request.params.*entry.param = r.number();
  }
  if (const std::uint8_t s = r.byte() % 3; s == 1) {
    request.params.build_volume = std::optional<std::vector<double>>{};
  } else if (s == 2) {
    std::vector<double> v(r.byte() % 5);
    for (double& x : v) x = r.number();
    request.params.build_volume = v;
  }
  if (r.byte() % 2) request.params.min_feature = r.number();
  if (const std::uint8_t s = r.byte() % 3; s) request.params.undercuts = s == 2;
  if (r.byte() % 2) request.build_direction = r.direction();
  if (r.byte() % 2) {
    std::vector<check::DirectionSpec> setups(r.byte() % 4);
    for (auto& s : setups) s = r.direction();
    request.params.setups = setups;
  }

  const auto first = check::resolve_check_params(request);
  const auto second = check::resolve_check_params(request);
  if (first.has_value() != second.has_value()) vantorel::fuzz::fail("answers differ", input);
  if (!first) {
    if (first.error() != second.error() || first.error().empty()) vantorel::fuzz::fail("refusals differ", input);
  } else {
    const check::CheckLimits& l = first->limits;
    if (!unit_length(first->build_direction)) vantorel::fuzz::fail("build direction not unit", input);
    for (const auto& entry : check::numeric_limits()) {
      const auto& v = l.*entry.limit;
      if (v && !(std::isfinite(*v) && *v > 0)) vantorel::fuzz::fail("limit not positive", input);
    }
    if (l.overhang_angle && *l.overhang_angle >= 90) vantorel::fuzz::fail("overhang accepted", input);
    if (l.min_draft && *l.min_draft >= 45) vantorel::fuzz::fail("draft accepted", input);
    if (!(l.min_feature >= 0) || !std::isfinite(l.min_feature)) vantorel::fuzz::fail("min feature", input);
  }
  // The surface analysis tolerances from the same bytes.
  check::AcceptanceSpec spec;
  double* tolerances[] = {&spec.g0_gap_mm,           &spec.g1_angle_deg,         &spec.g2_curvature_rel,
                          &spec.g2_curvature_abs,    &spec.sliver_min_width_mm,  &spec.ripple_curvature_tol,
                          &spec.near_miss_angle_deg};
  for (double* t : tolerances)
    if (r.byte() % 2) *t = r.number();
  const auto refused = check::validate_spec(spec);
  bool sound = true;
  for (const double* t : tolerances) sound = sound && std::isfinite(*t) && *t >= 0;
  if (sound == refused.has_value()) vantorel::fuzz::fail("spec check disagrees", input);
  if (refused && refused->rfind("spec.", 0) != 0) vantorel::fuzz::fail("spec refusal text", input);
  if (request.build_direction) {
    const auto d = check::parse_direction(*request.build_direction);
    if (d ? !unit_length(*d) : !direction_error(d.error())) vantorel::fuzz::fail("direction answer", input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(check_params) { return vantorel::fuzz::run(argc, argv, "check_params", one); }
