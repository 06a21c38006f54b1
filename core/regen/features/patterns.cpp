#include "core/regen/features/patterns.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>

#include "base/number_text.hpp"
#include "core/regen/features/apply_tools.hpp"
#include "core/regen/features/feature_helpers.hpp"
#include "core/regen/features/solid_feature.hpp"

namespace vantorel::core::regen {

namespace {

using Transforms = base::Result<std::variant<PatternTransforms, NotAPattern>, std::string>;

constexpr std::int64_t kMaxCount = 1000;
// A count within this of a whole number is that number.
constexpr double kCountTolerance = 1e-9;
// Shorter directions have none.
constexpr double kMinDirection = 1e-12;
// An angle within this of ±360° (degrees) is a full turn.
constexpr double kFullTurnTolerance = 1e-9;
// Two placements of one feature are the same copy when every matrix entry
// agrees on this grid (rotation entries are unitless, translations in mm:
// far below any size a part is modelled at).
constexpr double kSamePlacementGrid = 1e-9;

base::Result<std::size_t, std::string> pattern_count(const RegenContext& context,
                                                     const part::Expr& count) {
  auto value = part::evaluate_feature_expr(context.params, count, "count");
  if (!value) return base::Err(value.error());
  const double v = value.value();
  const double r = std::round(v);
  if (!(r >= 1 && r <= kMaxCount && std::abs(v - r) <= kCountTolerance))
    return base::Err("count must be a whole number from 1 to 1000 (got " + base::plain_number(v) +
                     ")");
  return static_cast<std::size_t>(r);
}

base::Result<Vector3, std::string> unit_vector(const RegenContext& context,
                                               const part::ExprPoint3& xyz, const std::string& field) {
  auto v = evaluate_feature_vector(context.params, xyz, field);
  if (!v) return base::Err(v.error());
  const Vector3 d = v.value();
  const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (!(length > kMinDirection) || !std::isfinite(length))
    return base::Err(field + " must be non-zero");
  return Vector3(d.x / length, d.y / length, d.z / length);
}

Transforms linear(const RegenContext& context, const part::LinearPattern& p) {
  auto count = pattern_count(context, p.count);
  if (!count) return base::Err(count.error());
  auto direction = unit_vector(context, p.direction, "direction");
  if (!direction) return base::Err(direction.error());
  auto spacing = part::evaluate_feature_expr(context.params, p.spacing, "spacing");
  if (!spacing) return base::Err(spacing.error());
  PatternTransforms out{{}, p.features};
  const Vector3 u = direction.value();
  for (std::size_t i = 1; i < count.value(); ++i) {
    const double d = static_cast<double>(i) * spacing.value();
    Placement m = kIdentityPlacement;
    m[3] = d * u.x;
    m[7] = d * u.y;
    m[11] = d * u.z;
    out.placements.push_back(m);
  }
  return out;
}

Transforms circular(const RegenContext& context, const part::CircularPattern& p) {
  auto count = pattern_count(context, p.count);
  if (!count) return base::Err(count.error());
  auto origin = evaluate_feature_vector(context.params, p.axis.origin, "axis.origin");
  if (!origin) return base::Err(origin.error());
  auto direction = unit_vector(context, p.axis.direction, "axis.direction");
  if (!direction) return base::Err(direction.error());
  double angle = 360.0;
  if (p.angle) {
    auto value = part::evaluate_feature_expr(context.params, *p.angle, "angle");
    if (!value) return base::Err(value.error());
    angle = value.value();
  }
  const std::size_t n = count.value();
  const bool full = std::abs(std::abs(angle) - 360.0) < kFullTurnTolerance;
  const double divisor = full ? static_cast<double>(n) : n == 1 ? 1.0 : static_cast<double>(n - 1);
  const double step = angle / divisor;
  const Point3 o(origin.value().x, origin.value().y, origin.value().z);
  PatternTransforms out{{}, p.features};
  for (std::size_t i = 1; i < n; ++i)
    out.placements.push_back(
        axis_rotation_matrix(o, direction.value(), static_cast<double>(i) * step));
  return out;
}

Transforms mirror(const RegenContext& context, const part::Mirror& p) {
  if (!context.resolve_plane)
    return base::Err(std::string("plane references cannot be resolved here"));
  auto frame = context.resolve_plane(p.plane);
  if (!frame) return base::Err(frame.error());
  const Vector3 n = frame.value().normal;
  const Point3 o = frame.value().origin;
  const double nv[3] = {n.x, n.y, n.z};
  const double no = n.x * o.x + n.y * o.y + n.z * o.z;
  Placement m = kIdentityPlacement;
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) m[4 * r + c] = (r == c ? 1.0 : 0.0) - 2 * nv[r] * nv[c];
    m[4 * r + 3] = 2 * no * nv[r];
  }
  return PatternTransforms{{m}, p.features};
}

bool is_patternable(const part::FeatureKind& kind) {
  using namespace part;
  return feature_body<Extrude>(kind) || feature_body<Revolve>(kind) ||
         feature_body<BoxFeature>(kind) || feature_body<Cylinder>(kind) ||
         feature_body<Sphere>(kind) || feature_body<Hole>(kind) || feature_body<Loft>(kind) ||
         feature_body<Sweep>(kind);
}

std::string instances_refusal(const std::string& pattern, std::uint64_t n) {
  return "pattern '" + pattern + "' expands to " + std::to_string(n) + " instances (at most " +
         std::to_string(kMaxPatternInstances) + ")";
}

struct Collector {
  const RegenContext& context;
  const std::string& pattern;
  std::vector<std::string>& notes;
  std::vector<std::string> path;  // the nested patterns being expanded

  base::Result<void, std::string> collect(const std::string& r, std::vector<PatternInstance>& out) {
    if (r == pattern) return base::Err(std::string("a pattern cannot reference itself"));
    const auto& features = context.document.features;
    std::size_t index = 0;
    while (index < features.size() && features[index].id != r) ++index;
    if (index == features.size()) return base::Err("unknown feature id '" + r + "'");
    if (index > context.feature_index)
      return base::Err("feature '" + r + "' comes after this pattern; move it earlier");
    const part::Feature& feature = features[index];
    if (feature.suppressed) {
      notes.push_back("'" + r + "' is suppressed and was skipped");
      return {};
    }
    auto transforms = pattern_transforms(context, feature.kind);
    if (!transforms) return base::Err(transforms.error());
    if (const auto* nested = std::get_if<PatternTransforms>(&transforms.value()))
      return collect_nested(r, *nested, out);
    if (!is_patternable(feature.kind))
      return base::Err("feature '" + r + "' (" + std::string(part::feature_kind_name(feature.kind)) +
                       ") cannot be patterned; use extrude, revolve, loft, sweep, hole, "
                       "primitives, or another pattern/mirror");
    out.push_back({index, {kIdentityPlacement}});
    return {};
  }

  base::Result<void, std::string> collect_nested(const std::string& r, const PatternTransforms& t,
                                                 std::vector<PatternInstance>& out) {
    if (std::find(path.begin(), path.end(), r) != path.end())
      return base::Err("pattern '" + r + "' is part of a reference cycle");
    if (path.size() >= kMaxPatternNesting)
      return base::Err("pattern '" + pattern + "' nests patterns more than " +
                       std::to_string(kMaxPatternNesting) + " levels deep");
    path.push_back(r);
    std::vector<Placement> outer = {kIdentityPlacement};
    outer.insert(outer.end(), t.placements.begin(), t.placements.end());
    std::vector<PatternInstance> inner;
    for (const std::string& id : t.features)
      if (auto ok = collect(id, inner); !ok) return ok;
    path.pop_back();
    // Every list stays within the cap: outer holds at most 1000 placements
    // and each inner list was capped where it was built, so the products fit.
    std::uint64_t total = 0;
    for (PatternInstance& instance : inner) {
      const std::uint64_t n = static_cast<std::uint64_t>(outer.size()) * instance.placements.size();
      total += n;
      if (total > kMaxPatternInstances) return base::Err(instances_refusal(pattern, total));
      std::vector<Placement> composed;
      composed.reserve(static_cast<std::size_t>(n));
      for (const Placement& tk : outer)
        for (const Placement& mh : instance.placements)
          composed.push_back(placement_product(tk, mh));
      out.push_back({instance.feature_index, std::move(composed)});
    }
    return {};
  }
};

// One instance per listed feature, each copy once: a pattern that lists a
// feature beside a pattern of it (h1 and a row of h1) repeats the feature's
// own place only once, since a second copy on the first cuts or adds nothing.
std::vector<PatternInstance> distinct_instances(std::vector<PatternInstance> instances) {
  std::stable_sort(instances.begin(), instances.end(), [](const PatternInstance& a, const PatternInstance& b) {
    return a.feature_index < b.feature_index;
  });
  std::vector<PatternInstance> out;
  std::set<std::array<long long, 12>> seen;
  for (PatternInstance& instance : instances) {
    if (out.empty() || out.back().feature_index != instance.feature_index) {
      out.push_back({instance.feature_index, {}});
      seen.clear();
    }
    for (const Placement& m : instance.placements) {
      std::array<long long, 12> key{};
      for (std::size_t k = 0; k < 12; ++k) key[k] = std::llround(m[k] / kSamePlacementGrid);
      if (seen.insert(key).second) out.back().placements.push_back(m);
    }
  }
  return out;
}

// Every copy of holes drilled from planes, made on the bodies as they stand
// and cut together, the way one hole feature cuts all its points: one merged
// tool per cluster instead of one boolean per copy on the growing body. Each
// copy then reads the same target box it would have read after the copies
// before it (cuts only shrink a body, and the box is checked unchanged), so
// the records, notes and tally are those of the copies cut one by one. False,
// with the context as it was, when any copy fails or the box moved: the
// caller then replays the copies one by one, for the same outcome and error.
bool cut_copies_together(RegenContext& context, const std::vector<Placement>& placements,
                         const std::vector<PatternInstance>& instances) {
  const auto& features = context.document.features;
  const KeptContext kept = keep_context(context);
  std::vector<ToolSolid> tools;
  for (const Placement& p : placements)
    for (const PatternInstance& instance : instances) {
      const part::Feature& feature = features[instance.feature_index];
      for (const Placement& m : instance.placements) {
        auto made = evaluate_solid_feature(context, feature.kind, placement_product(p, m), feature.id);
        if (!made) {
          give_back(context, kept);
          return false;
        }
        for (ToolSolid& tool : made.value()) tools.push_back(std::move(tool));
      }
    }
  std::vector<std::vector<ToolSolid>> groups;
  groups.push_back(std::move(tools));
  std::vector<RegenContext::CutTally> tallies;
  if (!cut_groups_together(context, std::move(groups), tallies)) {
    give_back(context, kept);
    return false;
  }
  context.cut_tally.with([&](RegenContext::CutTally& t) {
    for (const RegenContext::CutTally& counted : tallies) {
      t.cuts += counted.cuts;
      t.missed += counted.missed;
    }
  });
  return true;
}

// Each copy made and applied in turn, on the bodies the copies before it left.
base::Result<void, std::string> replay_copies(RegenContext& context, const std::vector<Placement>& placements,
                                              const std::vector<PatternInstance>& instances) {
  const auto& features = context.document.features;
  for (const Placement& p : placements) {
    for (const PatternInstance& instance : instances) {
      const part::Feature& feature = features[instance.feature_index];
      for (const Placement& m : instance.placements) {
        auto tools = evaluate_solid_feature(context, feature.kind, placement_product(p, m), feature.id);
        if (!tools) return base::Err("instance of '" + feature.id + "': " + tools.error());
        if (auto applied = apply_feature_tools(context, std::move(tools).value()); !applied)
          return base::Err("instance of '" + feature.id + "': " + applied.error());
      }
    }
  }
  return {};
}

}  // namespace

Transforms pattern_transforms(const RegenContext& context, const part::FeatureKind& kind) {
  if (const auto* p = part::feature_body<part::LinearPattern>(kind)) return linear(context, *p);
  if (const auto* p = part::feature_body<part::CircularPattern>(kind)) return circular(context, *p);
  if (const auto* p = part::feature_body<part::Mirror>(kind)) return mirror(context, *p);
  return NotAPattern{std::string(part::feature_kind_name(kind))};
}

base::Result<void, std::string> collect_pattern_instances(const RegenContext& context,
                                                          const std::string& referenced,
                                                          const std::string& pattern,
                                                          std::vector<std::string>& notes,
                                                          std::vector<PatternInstance>& out) {
  Collector collector{context, pattern, notes, {}};
  return collector.collect(referenced, out);
}

base::Result<std::string, std::string> evaluate_pattern_feature(RegenContext& context,
                                                                const part::Feature& pattern) {
  auto transforms = pattern_transforms(context, pattern.kind);
  if (!transforms) return base::Err(transforms.error());
  const auto* t = std::get_if<PatternTransforms>(&transforms.value());
  if (t == nullptr) return base::Err(std::string("not a pattern feature"));
  if (t->features.empty()) return base::Err(std::string("features list is empty"));

  std::vector<std::string> notes;
  std::vector<PatternInstance> instances;
  for (const std::string& id : t->features)
    if (auto ok = collect_pattern_instances(context, id, pattern.id, notes, instances); !ok)
      return base::Err(ok.error());
  instances = distinct_instances(std::move(instances));

  std::uint64_t replays = 0;
  for (const auto& instance : instances) replays += instance.placements.size();
  // Every evaluation counts against the cap; each is one copy added.
  replays *= t->placements.size();
  if (replays > kMaxPatternInstances) return base::Err(instances_refusal(pattern.id, replays));

  const auto& features = context.document.features;
  const std::size_t threads_before = context.threads.with([](auto& threads) { return threads.size(); });
  const bool together =
      replays >= 2 && std::all_of(instances.begin(), instances.end(), [&](const PatternInstance& instance) {
        return drills_from_planes(features[instance.feature_index].kind);
      });
  if (!together || !cut_copies_together(context, t->placements, instances)) {
    if (auto replayed = replay_copies(context, t->placements, instances); !replayed)
      return base::Err(replayed.error());
  }
  measure_thread_lengths(context, threads_before);
  const std::size_t count = static_cast<std::size_t>(replays);
  std::string report = std::to_string(count) + (count == 1 ? " instance added" : " instances added");
  for (const std::string& note : notes) report += "; " + note;
  return report;
}

}  // namespace vantorel::core::regen
