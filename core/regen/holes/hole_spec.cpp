/*
 * Turns a hole feature's options into a HoleSpec, or into a sentence saying what is missing or
 * contradictory. resolve_hole_spec drives it in a fixed order: resolve_options settles the end
 * condition, kind, size and fit, hole_diameter picks the drill diameter, and resolve_recesses
 * fills in the recess. Depth, thread and drill point follow, and the recess is checked against the
 * depth last. Later steps read what earlier ones stored in Options and HoleSpec, so the order
 * matters. The first failure ends the work, and no partly filled spec is returned.
 */
#include "core/regen/holes/hole_spec.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/number_text.hpp"
#include "core/regen/holes/length_text.hpp"
#include "core/regen/holes/size_tables.hpp"
#include "core/regen/holes/thread_designation.hpp"

namespace vantorel::core::regen {

namespace {

using part::HoleEndCondition;
using part::HoleKind;
using Spec = base::Result<HoleSpec, std::string>;

// Table values rounded by their rules: recess diameters to 0.1 mm, tapped
// depths up to 0.5 mm.
constexpr double kRecessStep = 0.1;
constexpr double kTapDepthStep = 0.5;
constexpr double kCountersinkOverMajor = 1.1;   // of a tapped hole's thread
// With the depth factor below, a major diameter of 6 gives a default counterdrill 9 mm wide and 3
// mm deep.
constexpr double kCounterdrillOverMajor = 1.5;
constexpr double kCounterdrillDepthOverMajor = 0.5;
constexpr double kCounterdrillAngle = 118.0;
constexpr double kDrillPointAngle = 118.0;
// Depth comparisons allow for the rounding of values read from text.
constexpr double kDepthSlack = 1e-9;

std::string_view end_condition_label(HoleEndCondition c) {
  switch (c) {
    case HoleEndCondition::kBlind: return "blind";
    case HoleEndCondition::kThroughAll: return "through_all";
    case HoleEndCondition::kUpToFace: return "up_to_face";
  }
  return "blind";
}

std::string tapped_needs_size() {
  return "tapped holes need a size (e.g. size: \"M6\" or \"1/4-20 UNC\") or explicit diameters";
}

// Clears the floating-point residue left by multiplying steps. For huge values v * 1e6 overflows
// to infinity, so the caller has to test the result.
double round_six(double v) { return std::round(v * 1e6) / 1e6; }

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// A recess value: the given expression, else a fallback.
template <class Fallback>
base::Result<double, std::string> given_or(const part::ParameterScope& scope, const std::optional<part::Expr>& expr,
                                           std::string_view field, Fallback fallback) {
  // The fallback is a callable so that it runs only when no expression is given; a missing table
  // row is then no error for a field the document sets itself.
  if (expr) return evaluate_positive_field(scope, *expr, field);
  return fallback();
}

}  // namespace

std::string_view hole_kind_label(HoleKind kind) {
  switch (kind) {
    case HoleKind::kSimple: return "simple";
    case HoleKind::kClearance: return "clearance";
    case HoleKind::kTapped: return "tapped";
    case HoleKind::kCounterbore: return "counterbore";
    case HoleKind::kCountersink: return "countersink";
    case HoleKind::kCounterdrill: return "counterdrill";
  }
  return "simple";
}

base::Result<double, std::string> evaluate_positive_field(const part::ParameterScope& scope,
                                                          const part::Expr& expr, std::string_view field) {
  auto value = part::evaluate_feature_expr(scope, expr, field);
  if (!value) return value;
  // Written as a negated comparison so that NaN is refused as well.
  if (!(*value > 0)) return base::Err(std::string(field) + " must be > 0 (got " + base::plain_number(*value) + ")");
  return value;
}

std::string missing_dimension_error(std::string_view field, const std::optional<ThreadSpec>& size) {
  if (!size) return "give " + std::string(field) + " or a size";
  // Keeps the part before the dot: "counterbore.diameter" names the object "counterbore". A field
  // without a dot is used whole, because find then returns npos.
  const std::string_view object = field.substr(0, field.find('.'));
  return "no standard " + std::string(object) + " for " + size->size + "; give " + std::string(field);
}

// Computes how far down the recess reaches and compares it with hole_depth. The depth is a
// parameter because spec.depth is empty for holes that are not blind. The else-if chain relies on
// a spec holding at most one recess, which resolve_recesses ensures. A hole without a recess
// passes.
base::Result<void, std::string> check_recess_depth(const HoleSpec& spec, double hole_depth) {
  double recess = 0.0;
  std::string_view name;
  const double d = spec.diameter;
  if (spec.counterbore) {
    recess = spec.counterbore->depth;
    name = "counterbore";
  } else if (spec.countersink) {
    // The cone narrows from its own radius to the hole's, and half the full angle gives the slope.
    // A 12 mm countersink at 90 degrees on a 6 mm hole is (6 - 3) / tan(45°) = 3 mm deep.
    recess = (spec.countersink->diameter / 2 - d / 2) / std::tan(radians(spec.countersink->angle) / 2);
    name = "countersink";
  } else if (spec.counterdrill) {
    // The straight part and the cone below it both count. Diameter 9, depth 3 and 118 degrees on a
    // 6 mm hole reach 3 + 1.5 / tan(59°), about 3.9 mm.
    recess = spec.counterdrill->depth +
             (spec.counterdrill->diameter / 2 - d / 2) / std::tan(radians(spec.counterdrill->angle) / 2);
    name = "counterdrill";
  } else {
    return {};
  }
  // A recess that ends exactly at the hole's bottom is refused too. The slack keeps rounding noise
  // from letting an equal depth through.
  if (!(recess < hole_depth - kDepthSlack))
    return base::Err("the " + std::string(name) + " depth (" + format_length(recess) +
                     ") must be less than the hole depth (" + format_length(hole_depth) + ")");
  return {};
}

namespace {

// Steps 1 to 5: end condition, kind, size and fit.
struct Options {
  HoleEndCondition end = HoleEndCondition::kBlind;
  HoleKind kind = HoleKind::kSimple;
  std::optional<ThreadSpec> size;
  std::optional<part::HoleFit> fit;
  // Read only for the default countersink angle, when neither the document nor a table row gives
  // one.
  bool iso = true;
};

// Settles the choices that need no expression evaluated, so contradictions between options are
// reported before any bad number. The parameter scope is not needed here.
base::Result<Options, std::string> resolve_options(const part::Hole& hole) {
  Options o;
  const bool through = hole.through == true;
  if (through && hole.end_condition == HoleEndCondition::kBlind)
    return base::Err(std::string("endCondition \"blind\" contradicts through: true"));
  if (hole.end_condition == HoleEndCondition::kUpToFace && !hole.up_to)
    return base::Err(std::string("endCondition \"up_to_face\" needs upTo (a face selector)"));
  if (hole.up_to && hole.end_condition != HoleEndCondition::kUpToFace)
    return base::Err(std::string("upTo is only used with endCondition \"up_to_face\""));
  o.end = hole.end_condition ? *hole.end_condition : through ? HoleEndCondition::kThroughAll : HoleEndCondition::kBlind;

  if (hole.kind) {
    o.kind = *hole.kind;
  } else if (!hole.size) {
    o.kind = hole.counterbore ? HoleKind::kCounterbore : HoleKind::kSimple;
  } else {
    // With a size but no kind, the recess given decides the kind, with counterbore first, then
    // countersink, then counterdrill. If two are given, the one not chosen is refused later by
    // resolve_recesses.
    o.kind = hole.counterbore    ? HoleKind::kCounterbore
             : hole.countersink  ? HoleKind::kCountersink
             : hole.counterdrill ? HoleKind::kCounterdrill
                                 : HoleKind::kClearance;
  }
  // Without a kind or a size, a countersink or counterdrill is not taken as a hint of the kind.
  // This also refuses one given beside a counterbore.
  if (!hole.kind && !hole.size && (hole.countersink || hole.counterdrill))
    return base::Err(std::string(
        "countersink / counterdrill need a hole kind (e.g. kind: \"countersink\") or a size"));

  bool ansi = false;
  // A stated standard wins over the form of the size text. It also decides how the text is parsed,
  // so it must be settled before parse_thread_designation runs.
  if (hole.standard)
    ansi = *hole.standard == part::HoleStandard::kAnsi;
  else if (hole.size)
    ansi = is_unified_designation(*hole.size);
  o.iso = !ansi;
  if (hole.size) {
    auto parsed = parse_thread_designation(*hole.size, ansi);
    if (!parsed) return base::Err("size: " + parsed.error());
    o.size = std::move(parsed).value();
  }

  if (o.kind == HoleKind::kSimple || o.kind == HoleKind::kTapped) {
    if (hole.fit)
      return base::Err("fit applies to clearance, counterbore, countersink and counterdrill holes, not " +
                       std::string(hole_kind_label(o.kind)));
  } else {
    // Filled for each kind that takes its diameter from the clearance table, which lets
    // hole_diameter dereference fit without a test.
    o.fit = hole.fit.value_or(part::HoleFit::kNormal);
  }
  return o;
}

base::Result<double, std::string> hole_diameter(const part::Hole& hole, const Options& o,
                                                const part::ParameterScope& scope) {
  // An explicit diameter wins for each kind, even beside a size. The size still serves the recess
  // defaults and the thread.
  if (hole.diameter) return evaluate_positive_field(scope, *hole.diameter, "diameter");
  switch (o.kind) {
    case HoleKind::kSimple:
      if (!o.size) return base::Err(std::string("hole needs a diameter (or a size)"));
      return o.size->major_diameter;
    case HoleKind::kTapped:
      if (!o.size) return base::Err(tapped_needs_size());
      return tap_drill(*o.size);
    default:
      if (!o.size)
        return base::Err(std::string(hole_kind_label(o.kind)) +
                         " holes need a size (e.g. size: \"M6\") or a diameter");
      // Reached by clearance, counterbore, countersink and counterdrill holes: the drilled hole
      // under a recess is the clearance hole of the size.
      return clearance_diameter(*o.size, *o.fit);
  }
}

std::string must_exceed(std::string_view recess, double value, double d) {
  return std::string(recess) + " diameter (" + format_length(value) + ") must exceed the hole diameter (" +
         format_length(d) + ")";
}

// The option's name is also the label of the kind that accepts it, so one string serves both
// places in the sentence.
std::string does_not_apply(std::string_view option, HoleKind kind) {
  return std::string(option) + " does not apply to " + std::string(hole_kind_label(kind)) +
         " holes (use kind: \"" + std::string(option) + "\")";
}

// Step 7: the recesses, by kind.
base::Result<void, std::string> resolve_recesses(const part::Hole& hole, const Options& o,
                                                 const part::ParameterScope& scope, HoleSpec& spec) {
  using Value = base::Result<double, std::string>;
  // The hole diameter must already be in spec, since each recess has to be wider than it.
  const double d = spec.diameter;
  const auto& size = o.size;

  if (o.kind == HoleKind::kCounterbore) {
    // The recess option may be absent when the kind alone asks for it. An empty one then stands
    // in, and each dimension falls back to the table row by itself, so a document can give the
    // depth and leave the diameter to the table.
    const part::Counterbore given = hole.counterbore.value_or(part::Counterbore{});
    const auto row = size ? standard_counterbore(*size) : std::nullopt;
    auto diameter = given_or(scope, given.diameter, "counterbore.diameter", [&]() -> Value {
      if (row) return row->diameter;
      return base::Err(missing_dimension_error("counterbore.diameter", size));
    });
    if (!diameter) return base::Err(std::move(diameter).error());
    auto depth = given_or(scope, given.depth, "counterbore.depth", [&]() -> Value {
      if (row) return row->depth;
      return base::Err(missing_dimension_error("counterbore.depth", size));
    });
    if (!depth) return base::Err(std::move(depth).error());
    if (!(*diameter > d)) return base::Err(must_exceed("counterbore", *diameter, d));
    if (hole.countersink) return base::Err(does_not_apply("countersink", o.kind));
    spec.counterbore = HoleCounterbore{*diameter, *depth};
  } else if (hole.counterbore) {
    return base::Err(does_not_apply("counterbore", o.kind));
  }

  // A tapped hole takes a countersink as an extra, only when the option is given; a countersink
  // hole must have one.
  if (o.kind == HoleKind::kCountersink || (o.kind == HoleKind::kTapped && hole.countersink)) {
    const part::Countersink given = hole.countersink.value_or(part::Countersink{});
    const auto row = size ? standard_countersink(*size) : std::nullopt;
    auto diameter = given_or(scope, given.diameter, "countersink.diameter", [&]() -> Value {
      // On a tapped hole the countersink follows the thread, not the table's diameter: a major
      // diameter of 8 gives 1.1 * 8 = 8.8 mm. The angle below may still come from the table row.
      if (o.kind == HoleKind::kTapped && size) return round_to_step(kCountersinkOverMajor * size->major_diameter, kRecessStep);
      if (row) return row->diameter;
      return base::Err(missing_dimension_error("countersink.diameter", size));
    });
    if (!diameter) return base::Err(std::move(diameter).error());
    double angle;
    if (given.angle) {
      auto a = evaluate_positive_field(scope, *given.angle, "countersink.angle");
      if (!a) return base::Err(std::move(a).error());
      // Both ends of the range are accepted. The limits keep the tangent in check_recess_depth
      // well away from zero and from its pole at a half angle of 90 degrees.
      if (!(*a >= 30 && *a <= 150))
        return base::Err("countersink angle must be 30\u2013150\u00b0 (got " + format_length(*a) + ")");
      angle = *a;
    } else if (row) {
      angle = row->angle;
    } else {
      angle = o.iso ? 90.0 : 82.0;
    }
    if (!(*diameter > d)) return base::Err(must_exceed("countersink", *diameter, d));
    spec.countersink = HoleCountersink{*diameter, angle};
  } else if (hole.countersink &&
             (o.kind == HoleKind::kSimple || o.kind == HoleKind::kClearance || o.kind == HoleKind::kCounterdrill)) {
    return base::Err(does_not_apply("countersink", o.kind));
  }

  if (o.kind == HoleKind::kCounterdrill) {
    const part::Counterdrill given = hole.counterdrill.value_or(part::Counterdrill{});
    // The diameter fallback below dereferences size without a test, so the case with neither a
    // size nor a diameter has to end here.
    if (!size && !given.diameter) return base::Err(missing_dimension_error("counterdrill.diameter", std::nullopt));
    auto diameter = given_or(scope, given.diameter, "counterdrill.diameter", [&]() -> Value {
      return round_to_step(kCounterdrillOverMajor * size->major_diameter, kRecessStep);
    });
    if (!diameter) return base::Err(std::move(diameter).error());
    auto depth = given_or(scope, given.depth, "counterdrill.depth", [&]() -> Value {
      if (!size) return base::Err(missing_dimension_error("counterdrill.depth", std::nullopt));
      return round_to_step(kCounterdrillDepthOverMajor * size->major_diameter, kRecessStep);
    });
    if (!depth) return base::Err(std::move(depth).error());
    double angle = kCounterdrillAngle;
    if (given.angle) {
      auto a = evaluate_positive_field(scope, *given.angle, "counterdrill.angle");
      if (!a) return base::Err(std::move(a).error());
      if (!(*a >= 30 && *a <= 179))
        return base::Err("counterdrill angle must be 30\u2013179\u00b0 (got " + format_length(*a) + ")");
      angle = *a;
    }
    if (!(*diameter > d)) return base::Err(must_exceed("counterdrill", *diameter, d));
    spec.counterdrill = HoleCounterdrill{*diameter, *depth, angle};
  } else if (hole.counterdrill) {
    return base::Err(does_not_apply("counterdrill", o.kind));
  }
  return {};
}

}  // namespace

// The spec is built up in place and returned only when each check has passed. Kind, end condition
// and size are copied first; the diameter must follow before the recesses, and the depth before
// the thread length.
Spec resolve_hole_spec(const part::Hole& hole, const part::ParameterScope& scope) {
  auto options = resolve_options(hole);
  if (!options) return base::Err(std::move(options).error());
  const Options& o = *options;
  const bool tapped = o.kind == HoleKind::kTapped;

  HoleSpec spec;
  spec.kind = o.kind;
  spec.end_condition = o.end;
  spec.fit = o.fit;
  spec.size = o.size;
  // Records whether the document used one of these four options; a recess, a fit or a depth alone
  // does not set it.
  spec.uses_hole_options = hole.kind || hole.size || hole.end_condition || hole.drill_point;

  auto diameter = hole_diameter(hole, o, scope);
  if (!diameter) return base::Err(std::move(diameter).error());
  spec.diameter = *diameter;
  const double d = spec.diameter;

  if (auto recesses = resolve_recesses(hole, o, scope, spec); !recesses) return base::Err(recesses.error());

  // Step 8: thread length and hole depth.
  std::optional<double> thread_depth;
  // Evaluated before the hole depth because a tapped hole without a depth derives it from this
  // value.
  if (hole.thread_depth) {
    if (!tapped) return base::Err(std::string("threadDepth applies to tapped holes"));
    auto t = evaluate_positive_field(scope, *hole.thread_depth, "threadDepth");
    if (!t) return base::Err(std::move(t).error());
    thread_depth = *t;
  }
  if (o.end != HoleEndCondition::kBlind) {
    // The depth is refused here only beside a kind or a size. A plain hole may carry one, and
    // spec.depth stays empty for it.
    if (hole.depth && (hole.kind || hole.size))
      return base::Err("depth is not used with endCondition \"" + std::string(end_condition_label(o.end)) + "\"");
  } else if (hole.depth) {
    auto depth = evaluate_positive_field(scope, *hole.depth, "depth");
    if (!depth) return base::Err(std::move(depth).error());
    spec.depth = *depth;
  } else if (tapped) {
    // The pitch sets the drill's run below the thread, so a size is needed.
    if (!o.size) return base::Err(tapped_needs_size());
    // The default thread is two major diameters long, and three pitches are added below it. Major
    // 8 and pitch 1.25 give 16 + 3.75 = 19.75, rounded up to 20 mm.
    const double length = thread_depth ? *thread_depth : 2 * o.size->major_diameter;
    const double x = length + 3 * o.size->pitch;
    // The 1e-9 keeps a quotient that is a hair above a whole number, through rounding, from being
    // pushed up another half millimetre.
    spec.depth = round_six(std::ceil(x / kTapDepthStep - 1e-9) * kTapDepthStep);
    // A finite thread depth near the largest double rounds up past it: the
    // hole would have no bottom.
    if (!std::isfinite(*spec.depth))
      return base::Err("threadDepth (" + format_length(length) + ") gives a hole depth that is not a finite number");
  } else {
    return base::Err(std::string("hole needs a depth or through: true"));
  }

  // Step 9: the thread.
  if (!tapped) {
    if (hole.thread || hole.thread_class || hole.left_hand)
      return base::Err(std::string("thread, threadClass and leftHand apply to tapped holes"));
  } else {
    // An explicit depth and diameter can bring a tapped hole this far without a size, but the
    // thread needs its pitch and major diameter.
    if (!o.size) return base::Err(tapped_needs_size());
    const ThreadSpec& size = *o.size;
    std::optional<double> length;
    if (thread_depth) {
      // Applies to blind holes only, as the others have no depth to compare with. A thread exactly
      // as long as the hole passes.
      if (spec.depth && *thread_depth > *spec.depth + kDepthSlack)
        return base::Err("threadDepth (" + format_length(*thread_depth) + ") exceeds the hole depth (" +
                         format_length(*spec.depth) + ")");
      length = *thread_depth;
    } else if (spec.depth) {
      // Leaves three pitches free at the bottom, but keeps at least one pitch of thread and never
      // more than the hole. With pitch 1, a depth of 15 gives 12, a depth of 2 gives 1, and a
      // depth of 0.5 gives 0.5.
      length = std::min(std::max(*spec.depth - 3 * size.pitch, size.pitch), *spec.depth);
    }
    // The drill must leave material for the thread. An explicit diameter of 6 for a thread of
    // major diameter 6 is refused, as equal is not enough.
    if (!(d < size.major_diameter))
      return base::Err("the tap drill \u00d8" + format_length(d) + " is not smaller than the thread's major diameter \u00d8" +
                       format_length(size.major_diameter));
    const part::HoleThreadMode mode = hole.thread.value_or(part::HoleThreadMode::kCosmetic);
    // Mode none leaves spec.thread empty, yet the size, length and diameter checks above have
    // still been applied.
    if (mode != part::HoleThreadMode::kNone) {
      HoleThread thread;
      thread.size = size;
      thread.length = length;
      // 2B and 6H are the common classes for internal threads, unified and metric.
      thread.thread_class = hole.thread_class.value_or(size.unified ? "2B" : "6H");
      thread.left_hand = hole.left_hand.value_or(false);
      thread.mode = mode;
      spec.thread = std::move(thread);
    }
  }

  // Step 10: the drill point.
  if (o.end != HoleEndCondition::kThroughAll) {
    if (hole.drill_point) {
      // Uses the plain evaluation because zero is a valid answer here, meaning a flat bottom;
      // evaluate_positive_field would refuse it.
      auto p = part::evaluate_feature_expr(scope, *hole.drill_point, "drillPoint");
      if (!p) return base::Err(std::move(p).error());
      if (*p == 0) {
        spec.drill_point = std::nullopt;
      } else if (*p >= 30 && *p <= 179) {
        spec.drill_point = *p;
      } else {
        return base::Err("drillPoint must be 0 (flat) or 30\u2013179\u00b0 (got " + format_length(*p) + ")");
      }
    } else if (hole.kind || hole.size) {
      spec.drill_point = kDrillPointAngle;
    }
  }

  // Comes last because it needs the recess and the final depth, which may have been derived from
  // the thread. Holes without a depth of their own skip it.
  if (spec.depth)
    if (auto recess = check_recess_depth(spec, *spec.depth); !recess) return base::Err(recess.error());
  return spec;
}

}  // namespace vantorel::core::regen
