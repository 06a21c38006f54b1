/*
 * Builds a solver constraint, or a reason for having none, from each mate, and later writes the
 * solver's records into the same reports. A new MateBuilder handles each mate: it checks the
 * components named, finds their solver indices, resolves the references and hands over to a method
 * chosen by mate type. A failure on the way comes back as a Stop, whose status and message go into
 * the report. Builders share the input and write to it in one place, the `fixed` flag of a solver
 * component. Reports and constraint indices are kept parallel to the mates, which is what lets
 * apply_mate_outcomes run after the solve and match records to reports.
 */
#include "core/assembly/refs/mate_constraints.hpp"

#include <cmath>
#include <tuple>
#include <utility>

#include "base/checked.hpp"
#include "base/number_text.hpp"
#include "core/assembly/solver/tolerances.hpp"

namespace vantorel::core::assembly::refs {
namespace {

using solver::MateConstraint;
using solver::MateGeometry;

// How one mate's processing ended early.
struct Stop {
  MateStatus status = MateStatus::kError;
  std::optional<std::string> message;
};
// Covers the stops that are errors; the two kinds of suppressed stop, for a component and for the
// mate itself, spell out their own status.
Stop error(std::string message) { return {MateStatus::kError, std::move(message)}; }

// A constraint with the report words of its references.
struct Made {
  std::optional<solver::MateConstraint::Kind> kind;  // none: the mate holds no constraint (fixed)
  // Stays empty for lock and fixed mates, which succeed without resolving any geometry.
  std::vector<std::string> geometry;
};

// The mate names a component: one that exists, loaded and not suppressed.
std::optional<Stop> check_component(const std::vector<MateComponentState>& components, const std::string& id) {
  // The first entry with this id decides. No value returned means the component may be used.
  for (const MateComponentState& c : components) {
    if (c.id != id) continue;
    if (c.state == ComponentLoadState::kError) return error("component '" + id + "' failed to load");
    if (c.state == ComponentLoadState::kSuppressed) {
      return Stop{MateStatus::kSuppressed, "component '" + id + "' is suppressed"};
    }
    return std::nullopt;
  }
  // Reached when no entry has the id, so an empty component list refuses every name.
  return error("no component '" + id + "'");
}

bool has_loaded_source(const std::vector<MateComponentState>& components, const std::string& id) {
  for (const MateComponentState& c : components) {
    if (c.id == id) return c.has_source;
  }
  // An unknown id counts as having no source, so the caller needs no separate test for it.
  return false;
}

// Circles pass along with axes, because a gear may take its axis from a circular edge.
bool is_line(const MateGeometry& g) {
  return std::holds_alternative<solver::MateAxis>(g.kind) || std::holds_alternative<solver::MateCircle>(g.kind);
}

// Good for one mate. build() must run first and fill a_, b_, ra_ and rb_, since the methods for
// the single mate types read them without checking.
class MateBuilder {
 public:
  MateBuilder(const MateBuildInput& input, const Mate& mate) : in_(input), mate_(mate) {}

  base::Result<Made, Stop> build() {
    // `a` comes first, then `b`, then the others, and the first bad component in that order gives
    // the message. A fixed mate uses `a` alone, so a broken component named elsewhere in it does
    // not stop it. The pointers lead into mate_, which outlives this list.
    std::vector<const MateRef*> references = {&mate_.a};
    if (mate_.type != MateType::kFixed) {
      if (mate_.b) references.push_back(&*mate_.b);
      for (const MateRef* r : present_mate_refs(mate_)) references.push_back(r);
    }
    // A suppressed mate skips the component checks. If it names a component that does not exist,
    // it is still reported as suppressed, without a message, and not as an error.
    if (!mate_.suppressed) {
      for (const MateRef* r : references) {
        if (auto stop = check_component(in_.components, r->component)) return base::Err(std::move(*stop));
      }
    }
    if (mate_.suppressed) return base::Err(Stop{MateStatus::kSuppressed, std::nullopt});

    // A component can pass check_component and still be absent from the solver index, when it
    // loaded but takes no part in the solve. This lookup catches that and yields the index used
    // from here on.
    auto a = find_loaded_component(in_.solver_index, mate_.a.component);
    if (!a) return base::Err(error(a.error()));
    a_ = a.value();
    // Must come before the test for `b`, which a fixed mate does not need. The flag is set in the
    // caller's own component list, because the input holds that list by reference, and the empty
    // Made says that there is no constraint to add.
    if (mate_.type == MateType::kFixed) {
      base::checked_at(in_.solver_components, a_).fixed = true;
      return Made{};
    }
    if (!mate_.b) return base::Err(error("this mate needs 'b'"));
    auto b = find_loaded_component(in_.solver_index, mate_.b->component);
    if (!b) return base::Err(error(b.error()));
    b_ = b.value();

    switch (mate_.type) {
      case MateType::kLock:
        // Takes the relative pose from where the components stand now, so the lock keeps their
        // present offset. The faces named by `a` and `b` are never resolved, and a face id that no
        // longer exists does not matter here.
        return Made{solver::LockConstraint{a_, b_, solver::relative_pose(pose(a_), pose(b_))}, {}};
      case MateType::kCam:
        // Leaves before the common resolving step because a cam's `a` is needed as triangles, not
        // as a single plane, axis or point.
        return cam();
      default:
        break;
    }
    // Both references are resolved before either is checked for a lost pick, so a failure to
    // resolve `b` is reported ahead of a lost pick on `a`.
    auto ga = resolve("a", mate_.a);
    if (!ga) return base::Err(std::move(ga).error());
    auto gb = resolve("b", *mate_.b);
    if (!gb) return base::Err(std::move(gb).error());
    // Stored before the calls below, since moved_pick_text and the methods for each type read the
    // members and not these locals.
    ra_ = std::move(ga).value();
    rb_ = std::move(gb).value();
    if (auto broken = lost_pick("a", ra_, mate_.a)) return base::Err(error(std::move(*broken)));
    if (auto broken = lost_pick("b", rb_, *mate_.b)) return base::Err(error(std::move(*broken)));
    switch (mate_.type) {
      case MateType::kSymmetric:
      case MateType::kWidth:
        return symmetric_or_width();
      case MateType::kGear:
      case MateType::kRackPinion:
        return gear_or_rack();
      default:
        // One bound is enough to make a limit mate, and limit() then ignores `value`. With neither
        // bound the mate holds a single value or pure geometry.
        return mate_.min || mate_.max ? limit() : plain();
    }
  }

 private:
  const solver::Pose& pose(std::size_t index) const { return base::checked_at(in_.solver_components, index).pose; }
  // Moves geometry from its component's frame into the common frame at the current pose. The
  // checks need this form, while the constraints store the unplaced geometry with the component's
  // index, so that it follows the component as the solver moves it.
  MateGeometry placed(std::size_t index, const MateGeometry& g) const { return g.transformed(pose(index)); }
  double scale() const { return in_.scale; }

  // Puts the reference's letter before the resolver's text, so "no face 9" for `a` is reported as
  // "a: no face 9".
  base::Result<ResolvedRef, Stop> resolve(std::string_view letter, const MateRef& reference) const {
    ResolvedOrError r = in_.resolve(reference);
    if (!r) return base::Err(error(with_prefix(letter, r.error())));
    return std::move(r).value();
  }

  // A pick that recorded its face's kind and size and no longer lies on that
  // face: the mate breaks, naming where the point lands, even where the mate
  // could use that face, so that it never holds another face silently.
  std::optional<std::string> lost_pick(std::string_view letter, const ResolvedRef& ref,
                                       const MateRef& reference) const {
    // A moved pick without a recorded face is let through here. It is mentioned only if the
    // geometry is refused later, by moved_pick_text.
    if (!ref.moved_pick || !ref.moved_pick->picked) return std::nullopt;
    return std::string(mate_type_name(mate_.type)) + " mate: the point " + ref.moved_pick->point +
           " picked on " + *ref.moved_pick->picked + " for " + std::string(letter) +
           " (component '" + reference.component + "') now lands " + ref.moved_pick->landing +
           ": the face it was picked on has moved or changed; pick it again";
  }

  // A mate that cannot use the kinds it resolved to, where a picked point
  // no longer lies on the face it selects: the face it was picked on moved
  // or changed, which the sentence says in place of blaming the mate type.
  std::string moved_pick_text(const std::string& refusal) const {
    // Recognises an unsupported pair by the end of the solver's sentence, as in "concentric mate
    // between a plane and a axis is not supported". If that wording changes, the replacement below
    // silently stops; other refusals pass through unchanged.
    const bool unsupported = refusal.ends_with(" is not supported");
    // `a` is looked at first and wins if both picks moved. Dereferencing mate_.b relies on build()
    // having refused a mate without it.
    for (const auto& [letter, ref, reference] :
         {std::tuple{"a", &ra_, &mate_.a}, std::tuple{"b", &rb_, &*mate_.b}}) {
      if (!unsupported || !ref->moved_pick) continue;
      const std::string type = mate_type_name(mate_.type);
      return type + " mate: the point " + ref->moved_pick->point + " picked on " + letter +
             " (component '" + reference->component + "') now lands " + ref->moved_pick->landing +
             ", which a " + type +
             " mate cannot use: the face it was picked on has moved or changed; pick it again";
    }
    return refusal;
  }

  std::vector<std::string> words(std::initializer_list<const ResolvedRef*> refs) const {
    std::vector<std::string> out;
    for (const ResolvedRef* r : refs) out.push_back(describe_reference(r->geometry, r->label));
    return out;
  }

  base::Result<Made, Stop> cam() {
    auto triangles = in_.cam_face(mate_.a);
    if (!triangles) return base::Err(error(with_prefix("a (cam face)", triangles.error())));
    auto follower = resolve("b", *mate_.b);
    if (!follower) return base::Err(std::move(follower).error());
    const MateGeometry& g = follower->geometry;
    // A sphere passes as a MatePoint and a circular edge as a MateCircle, so two kinds cover all
    // that the message lists.
    if (!std::holds_alternative<solver::MatePoint>(g.kind) && !std::holds_alternative<solver::MateCircle>(g.kind)) {
      return base::Err(error(std::string("the cam follower 'b' must be a point, vertex, sphere or circular edge (got a ") +
                             solver::kind_name(g) + ")"));
    }
    // Held by shared pointer to const data, so copying the constraint copies a pointer and not the
    // triangle list.
    auto shared = std::make_shared<const std::vector<solver::Triangle>>(std::move(triangles).value());
    std::vector<std::string> geometry = {"cam face", describe_reference(g, follower->label)};
    return Made{solver::CamConstraint{mate_.flip, a_, b_, std::move(shared), g}, std::move(geometry)};
  }

  base::Result<Made, Stop> symmetric_or_width() {
    const bool width = mate_.type == MateType::kWidth;
    const std::optional<MateRef>& c = mate_.c;
    const std::optional<MateRef>& d = mate_.d;
    if (!c) return base::Err(error("this mate needs 'c'"));
    if (width && !d) return base::Err(error("this mate needs 'd'"));
    // Holds `c` at position 0 and, for a width mate, `d` at position 1, each with its component
    // index. The two checks above guarantee those entries, and the code below indexes them without
    // a test.
    std::vector<std::pair<std::size_t, ResolvedRef>> more;
    for (const auto& [letter, ref] : {std::pair{"c", &c}, std::pair{"d", &d}}) {
      // A symmetric mate that also carries `d` has it skipped here, so it is neither resolved nor
      // able to fail the mate.
      if (!*ref || (!width && std::string_view(letter) == "d")) continue;
      auto index = find_loaded_component(in_.solver_index, (*ref)->component);
      // Being in the solve is not enough: without a loaded source there is nothing to resolve
      // against. Both cases get the same message.
      if (!index || !has_loaded_source(in_.components, (*ref)->component)) {
        return base::Err(error("component '" + (*ref)->component + "' is not loaded"));
      }
      auto resolved = resolve(letter, **ref);
      if (!resolved) return base::Err(std::move(resolved).error());
      if (auto broken = lost_pick(letter, *resolved, **ref))
        return base::Err(error(std::move(*broken)));
      more.emplace_back(index.value(), std::move(resolved).value());
    }
    const MateGeometry pa = placed(a_, ra_.geometry);
    const MateGeometry pb = placed(b_, rb_.geometry);
    const MateGeometry pc = placed(more[0].first, more[0].second.geometry);
    if (!width) {
      // Only the success or failure of the check matters; its rows are dropped.
      if (auto rows = solver::check_symmetric(pa, pb, pc, scale()); !rows) return base::Err(error(rows.error()));
      return Made{solver::SymmetricConstraint{a_, b_, more[0].first, ra_.geometry, rb_.geometry,
                                              more[0].second.geometry},
                  words({&ra_, &rb_, &more[0].second})};
    }
    const MateGeometry pd = placed(more[1].first, more[1].second.geometry);
    if (auto rows = solver::check_width(pa, pb, pc, pd, scale()); !rows) return base::Err(error(rows.error()));
    return Made{solver::WidthConstraint{a_, b_, more[0].first, more[1].first, ra_.geometry, rb_.geometry,
                                        more[0].second.geometry, more[1].second.geometry},
                words({&ra_, &rb_, &more[0].second, &more[1].second})};
  }

  base::Result<Made, Stop> gear_or_rack() {
    const bool gear = mate_.type == MateType::kGear;
    // The kinds are checked before the numbers, so a gear on a plane with a bad ratio complains
    // about the plane.
    if (!is_line(ra_.geometry)) {
      return base::Err(error(std::string("a: the ") + (gear ? "gear" : "pinion") +
                             " needs an axis (cylinder face, circular edge or datum axis), got a " +
                             solver::kind_name(ra_.geometry)));
    }
    if (!is_line(rb_.geometry)) {
      return base::Err(error(std::string("b: needs ") +
                             (gear ? "an axis (cylinder face, circular edge or datum axis)"
                                   : "the rack's direction (a straight edge or datum axis)") +
                             " (got a " + solver::kind_name(rb_.geometry) + ")"));
    }
    if (gear) {
      auto ratio = evaluate_mate_field(in_.parameters, mate_.ratio, "ratio");
      if (!ratio) return base::Err(error(ratio.error()));
      // A gear mate without a ratio turns one to one.
      const double r = ratio->value_or(1.0);
      // Written as a negated comparison so that NaN is refused too; infinity passes the first half
      // and is caught by the second.
      if (!(r > 0.0) || !std::isfinite(r)) {
        return base::Err(error("ratio must be positive (got " + base::plain_number(r) + ")"));
      }
      // The current poses go in with the ratio, so the constraint depends on where both components
      // stand when it is built.
      return Made{solver::GearConstraint{mate_.flip, a_, b_, r, pose(a_), pose(b_), ra_.geometry, rb_.geometry},
                  words({&ra_, &rb_})};
    }
    auto value = evaluate_mate_field(in_.parameters, mate_.value, "value");
    if (!value) return base::Err(error(value.error()));
    // A value left out becomes 0 and is refused just below, which makes it compulsory for a rack.
    // Negative travel is accepted, because only its size is compared with the minimum.
    const double v = value->value_or(0.0);
    if (!std::isfinite(v) || !(std::abs(v) > solver::kMinRackTravel)) {
      return base::Err(
          error("value (rack travel per pinion revolution, mm) must not be 0 (got " + base::plain_number(v) + ")"));
    }
    return Made{solver::RackPinionConstraint{mate_.flip, a_, b_, v, pose(a_), pose(b_), ra_.geometry, rb_.geometry},
                words({&ra_, &rb_})};
  }

  base::Result<Made, Stop> plain() {
    double value = 0.0;
    // Other mate types leave the value at 0 even when the mate carries one, so a stray expression
    // there cannot fail the mate.
    if ((mate_.type == MateType::kDistance || mate_.type == MateType::kAngle) && mate_.value) {
      auto v = part::evaluate_expr(in_.parameters, *mate_.value);
      if (!v) return base::Err(error(with_prefix("value", v.error())));
      value = v.value();
      // Both ends are allowed, and the negated form also refuses NaN.
      if (mate_.type == MateType::kAngle && !(value >= 0.0 && value <= 180.0)) {
        return base::Err(error("angle must be between 0 and 180 degrees (got " + base::plain_number(value) + ")"));
      }
    }
    auto rows = solver::check_mate_geometry(mate_.type, placed(a_, ra_.geometry), placed(b_, rb_.geometry), value,
                                            mate_.flip, scale());
    if (!rows) return base::Err(error(moved_pick_text(rows.error())));
    return Made{solver::PlainMate{mate_.type, mate_.flip, a_, b_, value, ra_.geometry, rb_.geometry},
                words({&ra_, &rb_})};
  }

  base::Result<Made, Stop> limit() {
    auto min = evaluate_mate_field(in_.parameters, mate_.min, "min");
    if (!min) return base::Err(error(min.error()));
    auto max = evaluate_mate_field(in_.parameters, mate_.max, "max");
    if (!max) return base::Err(error(max.error()));
    // Compared only when both bounds are given. Equal bounds pass, and a single bound leaves the
    // other side open.
    if (min.value() && max.value() && *min.value() > *max.value()) {
      return base::Err(error("min (" + base::plain_number(*min.value()) + ") is larger than max (" +
                             base::plain_number(*max.value()) + ")"));
    }
    // Runs after the order check, so an angle with min 200 and max 190 is told about its order and
    // not its range.
    if (mate_.type == MateType::kAngle) {
      for (const std::optional<double>& bound : {min.value(), max.value()}) {
        if (bound && !(*bound >= 0.0 && *bound <= 180.0)) {
          return base::Err(error("angle limits must be between 0 and 180 degrees"));
        }
      }
    }
    // The bounds are not part of this check, which looks at geometry alone. They reach the solver
    // inside the constraint.
    auto checked = solver::check_limit_geometry(mate_.type, placed(a_, ra_.geometry), placed(b_, rb_.geometry),
                                                mate_.flip, scale());
    if (!checked) return base::Err(error(moved_pick_text(checked.error())));
    return Made{solver::LimitConstraint{mate_.type, mate_.flip, a_, b_, ra_.geometry, rb_.geometry, min.value(),
                                        max.value()},
                words({&ra_, &rb_})};
  }

  // These are references, so the input and the mate must outlive the builder.
  const MateBuildInput& in_;
  const Mate& mate_;
  // 0 is also a real index, so an unset value cannot be told from a set one; read these only after
  // build() has looked the components up.
  std::size_t a_ = 0;
  std::size_t b_ = 0;
  // Filled only for types that reach the common resolving step; fixed, lock and cam mates leave
  // both empty.
  ResolvedRef ra_;
  ResolvedRef rb_;
};

}  // namespace

const char* mate_status_name(MateStatus status) {
  // Indexed by the enum's value, so the names must stay in the order of MateStatus, and a new
  // status needs its name at the same position.
  static constexpr const char* kNames[] = {"ok", "redundant", "conflicting", "error", "suppressed"};
  return kNames[static_cast<int>(status)];
}

MateBuildResult build_mate_constraints(const MateBuildInput& input) {
  MateBuildResult out;
  for (const Mate& mate : input.mates) {
    MateReport report;
    report.id = mate.id;
    // Stays empty when the mate failed or is fixed; a fixed mate still reports ok.
    std::optional<std::size_t> index;
    auto made = MateBuilder(input, mate).build();
    if (!made) {
      report.status = made.error().status;
      report.message = made.error().message;
    } else if (made->kind) {
      // Taken before the push, so it is the new constraint's own position. For three mates with a
      // fixed one in the middle the indices are 0, none, 1.
      index = out.constraints.size();
      out.constraints.push_back({mate.id, std::move(*made->kind)});
      report.geometry = std::move(made->geometry);
    }
    // Both lists grow once per mate whatever happened, which keeps them the same length and in
    // mate order.
    out.reports.push_back(std::move(report));
    out.constraint_index.push_back(index);
  }
  return out;
}

void apply_mate_outcomes(std::vector<MateReport>& reports,
                         const std::vector<std::optional<std::size_t>>& constraint_index,
                         const solver::MateSolution& solution) {
  // Stops at the shorter list, so lists of unequal length leave the extra reports as they were.
  for (std::size_t i = 0; i < reports.size() && i < constraint_index.size(); ++i) {
    // A mate without a constraint has no solver record and keeps the status and message it got
    // while being built.
    if (!constraint_index[i]) continue;
    const solver::MateResidualRecord& record = base::checked_at(solution.mate_errors, *constraint_index[i]);
    MateReport& report = reports[i];
    // Written for each constrained mate, including those that turn out conflicting or unsolved.
    report.residual = record.max_error;
    // The order sets the priority. A mate flagged as conflicting or redundant keeps that more
    // exact finding even if the whole solve failed, and the general message goes to the rest. In a
    // solved assembly an unflagged mate keeps its status.
    if (record.conflicting) {
      report.status = MateStatus::kConflicting;
      report.message = "cannot be satisfied together with the other mates";
    } else if (record.redundant) {
      report.status = MateStatus::kRedundant;
      report.message = "already implied by other mates (over-defines the assembly)";
    } else if (!solution.solved) {
      report.status = MateStatus::kError;
      report.message = "the mates could not be solved";
    }
  }
}

}  // namespace vantorel::core::assembly::refs
