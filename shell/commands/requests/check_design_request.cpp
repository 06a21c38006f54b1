/*
 * Turns the JSON parameters of a design check into a CheckRequest or a bad_request error.
 * parse_check_design_request takes out modelId itself, drops top-level nulls, and lets the Mapping
 * specializations read the rest into CheckOptions, whose members then go into the request. Limits
 * keep absent, null and given apart, because null inside params switches a limit off; that is why
 * nulls are dropped at the top level alone.
 */
#include "shell/commands/requests/check_design_request.hpp"

#include <array>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/json.hpp"

namespace vantorel::shell::commands {
namespace {

namespace check = core::check;

// The members after modelId.
struct CheckOptions {
  // Stays in force when the request leaves process out or sends null, since null members are
  // dropped before the read.
  check::ProcessKind process = check::ProcessKind::kGeneral;
  check::CheckParams params;
  std::optional<check::DirectionSpec> build_direction;
  std::optional<check::HeatmapKind> heatmap;
  std::optional<std::string> body_id;
};

}  // namespace
}  // namespace vantorel::shell::commands

namespace vantorel::base::json {

namespace check = core::check;

template <>
struct Mapping<check::ProcessKind> : UnitEnumMapping<check::ProcessKind> {
  static const UnitEnum<check::ProcessKind>& description() {
    // Names match exactly, so "CNC" is refused, and the refusal lists the names in the order given
    // here.
    static const UnitEnum<check::ProcessKind> e("ProcessKind", {{"cnc", check::ProcessKind::kCnc},
                                                                {"print_fdm", check::ProcessKind::kPrintFdm},
                                                                {"print_sla", check::ProcessKind::kPrintSla},
                                                                {"injection", check::ProcessKind::kInjection},
                                                                {"sheet_metal", check::ProcessKind::kSheetMetal},
                                                                {"general", check::ProcessKind::kGeneral}});
    return e;
  }
};

template <>
struct Mapping<check::HeatmapKind> : UnitEnumMapping<check::HeatmapKind> {
  static const UnitEnum<check::HeatmapKind>& description() {
    // "none" is a choice of its own: it fills the optional heatmap with kNone, while leaving the
    // key out keeps the optional empty.
    static const UnitEnum<check::HeatmapKind> e("HeatmapKind", {{"thickness", check::HeatmapKind::kThickness},
                                                                {"overhang", check::HeatmapKind::kOverhang},
                                                                {"none", check::HeatmapKind::kNone}});
    return e;
  }
};

// [x, y, z] or any word.
template <>
struct Mapping<check::DirectionSpec> : EnumMapping<check::DirectionSpec> {
  static const Enum<check::DirectionSpec>& description() {
    // Untagged means the shape of the input picks the variant: [0,0,1] reads as the vector and
    // "-x" as the word. An array of two numbers fits neither and is refused.
    static const Enum<check::DirectionSpec> e("DirectionArg", untagged(),
                                              {newtype_variant("vector"), newtype_variant("word")});
    return e;
  }
};

// A limit of the request: absent (the process default), null (switched
// off), or a number.
template <>
struct Mapping<std::optional<std::optional<double>>> {
  // The outer optional says whether the key was given, the inner one whether there is a limit.
  // Without the key out stays empty; null gives a filled outer optional with an empty inner one; 3
  // fills both and holds 3.0.
  static void read(Deserializer& d, std::optional<std::optional<double>>& out) {
    struct V final : Visitor {
      std::optional<std::optional<double>>& out;
      explicit V(std::optional<std::optional<double>>& o) : out(o) {}
      std::string expecting() const override { return "option"; }
      // emplace fills the outer optional with an empty inner one. Assigning std::nullopt to out
      // would clear the outer one instead, and null would look like an absent key.
      void visit_none() override { out.emplace(std::nullopt); }
      void visit_unit() override { out.emplace(std::nullopt); }
      void visit_some(Deserializer& inner) override {
        double value = 0.0;
        Mapping<double>::read(inner, value);
        out.emplace(value);
      }
    } v(out);
    d.option(v);
  }
  static void write(Writer& w, const std::optional<std::optional<double>>& v) {
    // *v is the inner optional, so this tests presence and a limit of 0 is written as a number.
    // Absent and null both come out as null.
    if (v && *v) {
      w.f64(**v);
    } else {
      w.null();
    }
  }
};

// The build volume: absent, null (no volume check), or exactly three numbers.
template <>
struct Mapping<std::optional<std::optional<std::vector<double>>>> {
  static void read(Deserializer& d, std::optional<std::optional<std::vector<double>>>& out) {
    struct V final : Visitor {
      std::optional<std::optional<std::vector<double>>>& out;
      explicit V(std::optional<std::optional<std::vector<double>>>& o) : out(o) {}
      std::string expecting() const override { return "option"; }
      void visit_none() override { out.emplace(std::nullopt); }
      void visit_unit() override { out.emplace(std::nullopt); }
      void visit_some(Deserializer& inner) override {
        // The fixed array makes the reader hold the length to three: [1,2] is refused rather than
        // kept as a short vector.
        std::array<double, 3> value{};
        Mapping<std::array<double, 3>>::read(inner, value);
        out.emplace(std::vector<double>(value.begin(), value.end()));
      }
    } v(out);
    d.option(v);
  }
  static void write(Writer& w, const std::optional<std::optional<std::vector<double>>>& v) {
    if (v && *v) {
      Mapping<std::vector<double>>::write(w, **v);
    } else {
      w.null();
    }
  }
};

template <>
struct Mapping<check::CheckParams> : RecordMapping<check::CheckParams> {
  static const Record<check::CheckParams>& record() {
    using P = check::CheckParams;
    // The keys here are repeated in kCheckDesignUsage, so a new one belongs in both. deny_unknown
    // turns a misspelling such as "wall" into a refusal instead of a limit quietly left at its
    // default.
    static const auto r = Record<P>("CheckParams")
                              .field("minWall", &P::min_wall, kDefault)
                              .field("maxWall", &P::max_wall, kDefault)
                              .field("minHoleDiameter", &P::min_hole_diameter, kDefault)
                              .field("maxHoleDepthRatio", &P::max_hole_depth_ratio, kDefault)
                              .field("minEdgeDistanceRatio", &P::min_edge_distance_ratio, kDefault)
                              .field("minHoleSpacingRatio", &P::min_hole_spacing_ratio, kDefault)
                              .field("toolRadius", &P::tool_radius, kDefault)
                              .field("maxPocketDepthRatio", &P::max_pocket_depth_ratio, kDefault)
                              .field("overhangAngle", &P::overhang_angle, kDefault)
                              .field("maxBridge", &P::max_bridge, kDefault)
                              .field("minDraft", &P::min_draft, kDefault)
                              .field("sheetTolerance", &P::sheet_tolerance, kDefault)
                              .field("minBendRadiusRatio", &P::min_bend_radius_ratio, kDefault)
                              .field("buildVolume", &P::build_volume, kDefault)
                              .field("minFeature", &P::min_feature, kDefault)
                              .field("undercuts", &P::undercuts, kDefault)
                              .field("standardHoles", &P::standard_holes, kDefault)
                              .field("setups", &P::setups, kDefault)
                              .deny_unknown();
    return r;
  }
};

template <>
struct Mapping<shell::commands::CheckOptions> : RecordMapping<shell::commands::CheckOptions> {
  static const Record<shell::commands::CheckOptions>& record() {
    using O = shell::commands::CheckOptions;
    // modelId is not among these fields, so with deny_unknown it has to be removed before the
    // read.
    static const auto r = Record<O>("CheckRequest")
                              .field("process", &O::process, kDefault)
                              .field("params", &O::params, kDefault)
                              .field("buildDirection", &O::build_direction, kDefault)
                              .field("heatmap", &O::heatmap, kDefault)
                              .field("bodyId", &O::body_id, kDefault)
                              .deny_unknown();
    return r;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::shell::commands {

using core::operation::ErrorCode;
using core::operation::OpError;

base::Result<check::CheckRequest, OpError> parse_check_design_request(const base::json::Value& params) {
  if (!params.is_object()) return base::Err(OpError::make(ErrorCode::kBadRequest, "check_design params must be an object"));
  base::json::Map rest = params.as_object();
  const base::json::Value* model_id = rest.find("modelId");
  // The null test comes first, so a missing key is not dereferenced. An empty string passes as a
  // model id.
  if (model_id == nullptr || !model_id->is_string()) {
    return base::Err(OpError::make(ErrorCode::kBadRequest, "missing string parameter 'modelId'"));
  }
  check::CheckRequest request;
  // model_id points into rest, so it is read before the erase.
  request.model_id = model_id->as_string();
  rest.erase("modelId");
  base::json::Map given;
  for (const base::json::Member& m : rest) {
    // Nested nulls stay: {"process":null,"params":{"minWall":null}} becomes
    // {"params":{"minWall":null}}, so process keeps its default while minWall is switched off. An
    // unknown key holding null is dropped here too, before deny_unknown could refuse it.
    if (!m.value.is_null()) given.insert_or_assign(m.key, m.value);
  }
  auto options = base::json::from_value<CheckOptions>(base::json::Value(std::move(given)));
  if (!options) {
    OpError error = OpError::make(ErrorCode::kBadRequest, "invalid check_design request: " + options.error().message);
    // The hint is set on this refusal alone; the two above concern the outer shape and modelId,
    // which the usage text does not cover.
    error.hint = kCheckDesignUsage;
    return base::Err(std::move(error));
  }
  request.process = options->process;
  request.params = std::move(options->params);
  request.build_direction = std::move(options->build_direction);
  request.heatmap = options->heatmap;
  request.body_id = std::move(options->body_id);
  return request;
}

}  // namespace vantorel::shell::commands
