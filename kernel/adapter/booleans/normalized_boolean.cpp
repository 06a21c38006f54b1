// Notation: a′, b′ the operands after the sphere preparation; D0 the
// diagonal of the box of all their vertex points (at least 1e-6), c its
// centre. The operands fit when D0 lies within [kFitLow, kFitHigh] and c
// within D0 of the origin on every axis: then N is the identity, s = 1 and
// q = D0 / 100, so a result's untouched faces keep the very values of the
// operand faces they were, cut after cut, and the face-mesh cache answers
// them in the next boolean. Otherwise s = 100 / D0, q = 1 and N maps p to
// s (p − c) (no exact inverse). Dn maps back. normA, normB are a′, b′
// mapped by N. A normalized rung's tolerance is listed in units of D0 / 100
// and runs × q in the normalized operands' units. A rung's tolerance in
// normalized units is tn (its own × q for a normalized rung, × s for a real
// one), pn = tn^1.5. The
// cost basis P = (Ppoly, Ppair) is the largest counter × pn seen on a failed
// or implausible rung; a rung is predicted to cost P / pn. A rung is also
// skipped when the work spent so far plus its prediction would pass the
// ladder's budget, a multiple of what the first rung spent.
#include "kernel/adapter/booleans/normalized_boolean.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "base/total_order.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/coaxial_cylinders.hpp"
#include "kernel/adapter/booleans/curved_predecision.hpp"
#include "kernel/adapter/booleans/exact_seams.hpp"
#include "kernel/adapter/booleans/loop_gaps.hpp"
#include "kernel/adapter/booleans/normalized_boolean_impl.hpp"
#include "kernel/adapter/booleans/ring_operand.hpp"
#include "kernel/adapter/booleans/sphere_operand.hpp"
#include "kernel/adapter/booleans/tolerances.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/meshing/tolerances.hpp"
#include "kernel/solid/pipeline/operand_copies.hpp"
#include "kernel/solid/pipeline/operand_mesh.hpp"
#include "kernel/topology/boolean_trace.hpp"

namespace vantorel::kernel::adapter {

namespace {

using api::BooleanKind;
using core::Matrix4;
using core::Point3;
using core::Vector3;
using topology::BooleanShellError;
using topology::Shell;
using topology::Solid;
using Clock = std::chrono::steady_clock;

thread_local std::optional<LadderSummary> t_summary;
thread_local std::uint64_t t_walks = 0;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

std::string seconds_text(double s) { return base::fixed_number(s, 3) + "s"; }

const char* flag_text(bool b) { return b ? "true" : "false"; }

std::size_t face_count(const Solid& s) {
  std::size_t n = 0;
  for (const Shell& shell : s.boundaries()) n += shell.faces.size();
  return n;
}

// Remembered: the body of a boolean is often the result of the last one,
// whose box finish_seams left behind.
double box_diagonal(const Solid& s) {
  const std::optional<BoundingBox> box = remembered_shells_box(s.boundaries());
  if (!box) return 1.0;
  if (box->min.x > box->max.x) return 0.0;
  return box->diagonal();
}

// The box of every vertex of both operands; none when there is no vertex.
struct VertexFrame {
  double d0 = kSmallestLength;
  Point3 centre;
  bool has_vertices = false;
};

// Operands this size already work as the normalized ones do: the ladder's
// tolerances are relative to D0, and half or twice the normalized size
// changes no precision the pipeline relies on.
constexpr double kFitLow = 50.0;
constexpr double kFitHigh = 200.0;

bool frame_fits(const VertexFrame& f) {
  const auto near = [&](double x) { return std::abs(x) <= f.d0; };
  return f.d0 >= kFitLow && f.d0 <= kFitHigh && near(f.centre.x) && near(f.centre.y) && near(f.centre.z);
}

VertexFrame vertex_frame(const Solid& a, const Solid& b) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  solid::BoundingBox box{inf, inf, inf, -inf, -inf, -inf};
  for (const Solid* s : {&a, &b})
    for (const Shell& shell : s->boundaries())
      for (const topology::Face& face : shell.faces)
        for (const topology::Wire& wire : face.boundaries())
          for (const topology::Edge& edge : wire) {
            solid::vertex_point(box, edge.front());
            solid::vertex_point(box, edge.back());
          }
  VertexFrame f;
  const bool empty = box[3] < box[0] || box[4] < box[1] || box[2] > box[5];
  if (empty) return f;
  const Point3 lo(box[0], box[1], box[2]), hi(box[3], box[4], box[5]);
  f.has_vertices = true;
  f.d0 = std::max(core::magnitude(hi - lo), double{kSmallestLength});
  f.centre = lo + (hi - lo) / 2.0;
  return f;
}

// Failures whose display text is remembered to notice a stalled ladder: the
// result shells that came out invalid, and a pipeline phase that ended
// without an answer. A phase failure's text names the phase and the faces,
// operand or answer it was working on, so only the very same cause met on
// three rungs in a row stalls the ladder; a failure that moves to another
// phase or another face pair is progress of a kind and does not.
bool remembered_kind(const BooleanShellError& e) {
  return std::holds_alternative<BooleanShellError::InvalidOutputShell>(e.kind) ||
         std::holds_alternative<BooleanShellError::NoBoundaryShells>(e.kind) ||
         std::holds_alternative<BooleanShellError::OutputShellTopology>(e.kind) ||
         std::holds_alternative<BooleanShellError::PipelinePhaseFailed>(e.kind);
}

struct FailureMemory {
  BooleanShellError last{BooleanShellError::NoBoundaryShells{"normalized boolean"}};
  std::optional<std::string> text;
  std::uint64_t repeats = 0;

  void failed(BooleanShellError e, const std::string& display) {
    if (remembered_kind(e)) {
      if (text && *text == display) {
        ++repeats;
      } else {
        text = display;
        repeats = 1;
      }
    } else {
      text.reset();
    }
    last = std::move(e);
  }
  bool stalled() const { return text && repeats >= 3; }
};

// The ladder's work budget, in polygons met (mesh polygons plus pair
// polygons, the pipeline's own counters): the first rung measures what the
// operands cost at the standard tolerance, and all rungs together may spend
// kLadderBudgetRungs times that. Six first rungs' worth lets every coarser
// rung and one finer one run; operands that cost less than kLadderBudgetFloor
// over the whole ladder (a few million polygons, well under a second) are
// never held back.
constexpr double kLadderBudgetRungs = 6.0;
constexpr double kLadderBudgetFloor = 4e6;

void raise_to(double& basis, double value) {
  if (value > basis) basis = value;  // a NaN product leaves the basis
}

struct LadderContext {
  BooleanKind kind;
  BooleanOperator op;
  double scale;
  double tolerance_scale;  // q
  double d0;
  Matrix4 denormalize;
  bool normalized_rungs;
  bool identity_frame;
};

struct Volumes {
  double norm_a, norm_b;  // normalized units
  double real_a, real_b;  // model units
};

// The operand volumes of the normalized pair are measured after the first
// attempt at its tolerance and with its options, so they read the very
// meshes it made (the face-mesh cache answers every face) instead of
// meshing the operands once more. A result is measured at the coarser check
// chord, as before: its faces a previous check already met (the untouched
// faces of a plate cut again) are answered by the cache, only the faces the
// boolean made are meshed. Both volumes lie far within the plausibility
// band (a thousandth of the larger operand) of the exact ones.
double first_normalized_tolerance(const std::vector<LadderRung>& rungs, double q) {
  for (const LadderRung& r : rungs)
    if (r.normalized) return r.tolerance * q;
  return 0.002 * q;
}
// The chord the operands are measured at: the first normalized rung's. The
// normalized rungs do not depend on the model's size, so the ladder of any
// size names it, and the volume check that reads the meshes it made agrees
// with the measuring by construction.
double operand_measure_chord(double q) { return first_normalized_tolerance(tolerance_ladder(1.0), q); }
double normalized_check_chord(double q) { return 0.02 * q; }
double real_check_chord(double d0) { return std::max(0.02 * d0 / 100.0, double{kSmallestLength}); }

}  // namespace

// Why a rung's shells cannot stand together, by the validity check's
// judgement of their volumes and nesting; none where they can. A rod far
// thinner than the rung's tolerance can come out as its whole side, a shell
// of its own beside (or poking through) a plate that kept no hole, facing
// inward: its small volume is lost in the total the plausibility reads. The
// judgement meshes every shell, so it is asked only where two shells lie
// within no other's box: a body of one piece and its voids (each within the
// piece's box) is bounded by the total's check as before.
std::optional<std::string> misnested_shells(const Solid& r) {
  const std::span<const Shell> shells = r.boundaries();
  if (shells.size() < 2) return std::nullopt;
  std::vector<std::optional<BoundingBox>> boxes;
  for (const Shell& shell : shells) boxes.push_back(remembered_shells_box(std::span(&shell, 1)));
  std::size_t pieces = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    bool within = false;
    for (std::size_t j = 0; j < boxes.size() && !within; ++j)
      within = j != i && boxes[i] && boxes[j] && box_within(*boxes[i], *boxes[j]);
    if (!within) ++pieces;
  }
  if (pieces < 2) return std::nullopt;
  return shell_volume_finding(shells);
}

namespace {

// The basis the finer attempt's cost is predicted from: the counters × pn
// of the finest attempt that ran and meshed (the one that answered too).
// A coarse rung meshes a flat face with the few polygons its corners need,
// whatever the tolerance, so its counters × pn stand far above what a fine
// mesh costs: at a contact turned 1° from a block's edge the 3e-2 rung's 72
// polygons predicted 4.2e6 for the attempt, which met 2.8e4. Counters grow
// no faster than 1 / pn as the tolerance shrinks (a curved face's polygons
// as its area over tn, a boundary's segments slower), so the finest
// rung's counters × pn bound the work of a finer attempt from above as
// every rung's do, and the most closely.
struct LadderCost {
  double tn = std::numeric_limits<double>::infinity();
  double poly = 0.0;
  double pair = 0.0;

  void ran(double tolerance, const BooleanWorkCounters& c) {
    if (c.mesh_polygons == 0 || !(tolerance < tn)) return;
    const double pn = std::pow(tolerance, 1.5);
    tn = tolerance;
    poly = static_cast<double>(c.mesh_polygons) * pn;
    pair = static_cast<double>(c.pair_polygons) * pn;
  }
  double predicted(double tolerance) const {
    if (!(tn < std::numeric_limits<double>::infinity())) return std::numeric_limits<double>::infinity();
    const double pn = std::pow(tolerance, 1.5);
    return poly / pn + pair / pn;
  }
};

// Whether a union's result reaches as far as each operand does, every side
// of the operands' boxes within kUnionBoxReach of their diagonal: the union
// holds both, so its box holds theirs. A rod thinner than the rung's
// tolerance, slanted through a plate, came back as the plate alone; its
// volume is far inside the plausible range's margin, its ends outside the
// plate are not. True for the other operations and where a box is missing.
bool union_reaches_operands(BooleanKind kind, const Solid& result, const Solid& a, const Solid& b) {
  if (kind != BooleanKind::Union) return true;
  const std::optional<BoundingBox> r = remembered_shells_box(result.boundaries());
  if (!r) return true;
  for (const Solid* operand : {&a, &b}) {
    const std::optional<BoundingBox> o = remembered_shells_box(operand->boundaries());
    if (!o || o->min.x > o->max.x) continue;
    const double reach = kUnionBoxReach * o->diagonal();
    for (std::size_t k = 0; k < 3; ++k)
      if (r->min[k] > o->min[k] + reach || r->max[k] < o->max[k] - reach) return false;
  }
  return true;
}

// Steps 9 to 11: the rungs in order, rung 1 beside the operand volumes.
LadderOutcome walk_ladder(const LadderContext& cx, const LadderOperands& ops, const LadderWork& work,
                          LadderSummary& summary, LadderCost& cost) {
  const std::vector<LadderRung> rungs = tolerance_ladder(cx.d0);
  summary = {rungs.size(), 0, 0, false};
  const bool trace = topology::ladder_trace_enabled();

  const auto step9 = Clock::now();
  const double operand_chord = operand_measure_chord(cx.tolerance_scale);
  const double norm_chord = normalized_check_chord(cx.tolerance_scale);
  const double real_chord = real_check_chord(cx.d0);
  Volumes v{};
  std::optional<BooleanAttemptResult> rung1;
  if (cx.normalized_rungs) {
    // The attempt first: the volumes then read the meshes it made.
    rung1 = work.attempt(true, rungs.front().tolerance);
    auto [va, vb] = fork_join([&] { return work.volume(ops.norm_a.boundaries(), operand_chord, true); },
                              [&] { return work.volume(ops.norm_b.boundaries(), operand_chord, true); });
    v.norm_a = va;
    v.norm_b = vb;
    const double s3 = cx.scale * cx.scale * cx.scale;
    v.real_a = v.norm_a / s3;
    v.real_b = v.norm_b / s3;
  }
  // Without a vertex there is no frame to normalize by and only real rungs
  // run; their operands are measured directly, and only once a rung has
  // produced a body to compare.
  bool measured = cx.normalized_rungs;
  const auto real_volumes = [&] {
    if (measured) return;
    auto [va, vb] = fork_join([&] { return work.volume(ops.a.boundaries(), real_chord, false); },
                              [&] { return work.volume(ops.b.boundaries(), real_chord, false); });
    v.real_a = va;
    v.real_b = vb;
    measured = true;
  };
  if (trace) topology::ladder_trace_line("LADDER volumes+first rung " + seconds_text(seconds_since(step9)));

  FailureMemory memory;
  double p_poly = 0.0, p_pair = 0.0;
  double spent = 0.0, budget = kLadderBudgetFloor;
  for (std::size_t k = 0; k < rungs.size(); ++k) {
    const LadderRung& rung = rungs[k];
    if (rung.normalized && !cx.normalized_rungs) continue;
    // A real rung finer than the meshes can be made (operands under about
    // 0.5 mm across on the last rung) would stop inside its meshing, and
    // that stop ended the whole walk: the normalized rungs after it never
    // ran. Without a frame the real rungs are all there is, and run.
    if (cx.normalized_rungs && !rung.normalized && !(rung.tolerance >= meshing::kMinTolerance)) {
      if (trace)
        topology::ladder_trace_line("LADDER skip normalized=false tol=" + base::exponent_number(rung.tolerance) +
                                    " below the meshes' finest chord");
      continue;
    }
    const auto rung_start = Clock::now();
    const double tn = rung.normalized ? rung.tolerance * cx.tolerance_scale : rung.tolerance * cx.scale;
    const double pn = std::pow(tn, 1.5);
    std::optional<BooleanAttemptResult> attempt;
    if (k == 0) {
      attempt = std::move(rung1);
    } else {
      const double predicted_poly = p_poly / pn, predicted_pair = p_pair / pn;
      const bool stalled = memory.stalled();
      if (predicted_poly > 1e8 || predicted_pair > 1e8 ||
          (stalled && (predicted_poly > 6e7 || predicted_pair > 4e7)) ||
          spent + predicted_poly + predicted_pair > budget) {
        ++summary.skipped;
        if (stalled) summary.stalled = true;
        if (trace)
          topology::ladder_trace_line(std::string("LADDER skip normalized=") + flag_text(rung.normalized) +
                                      " tol=" + base::exponent_number(rung.tolerance) +
                                      " predicted polygons=" + base::fixed_number(predicted_poly, 0) +
                                      " pair_polygons=" + base::fixed_number(predicted_pair, 0) +
                                      " stalled=" + flag_text(stalled));
        continue;
      }
      attempt = work.attempt(rung.normalized, rung.tolerance);
    }
    BooleanSolid& result = attempt->result;
    const BooleanWorkCounters counters = attempt->counters;
    const double rung_work =
        static_cast<double>(counters.mesh_polygons) + static_cast<double>(counters.pair_polygons);
    spent += rung_work;
    if (summary.tried == 0) budget = std::max(kLadderBudgetFloor, kLadderBudgetRungs * rung_work);
    ++summary.tried;
    std::string outcome;
    std::optional<Solid> success;
    if (!result) {
      outcome = topology::to_string(result.error());
      memory.failed(result.error(), outcome);
    } else {
      // Finished before it is measured where it is the body handed out, so
      // that the check meshes the faces the next boolean on it will meet.
      Solid r = cx.identity_frame ? finish_seams(std::move(result).value()) : std::move(result).value();
      const auto check = Clock::now();
      const double vr = work.volume(r.boundaries(), rung.normalized ? norm_chord : real_chord, rung.normalized);
      if (trace) topology::ladder_trace_line("LADDER check volume " + seconds_text(seconds_since(check)));
      if (!rung.normalized) real_volumes();
      const double va = rung.normalized ? v.norm_a : v.real_a;
      const double vb = rung.normalized ? v.norm_b : v.real_b;
      const bool fits = plausible_volume(cx.kind, vr, va, vb) ||
                        plausible_thin_result(cx.kind, r, vr, va, vb, rung.tolerance,
                                              rung.normalized ? norm_chord : real_chord);
      std::optional<std::string> misnested;
      if (fits) misnested = misnested_shells(r);
      const bool reaches =
          !fits || misnested ||
          union_reaches_operands(cx.kind, r, rung.normalized ? ops.norm_a : ops.a,
                                 rung.normalized ? ops.norm_b : ops.b);
      const double loop_reach = std::max(kPlaneLoopReach, kPlaneLoopRounding * cx.d0) *
                                (rung.normalized ? cx.scale : 1.0);
      if (!reaches) {
        outcome = "the union does not reach as far as its operands";
        memory.text.reset();
      } else if (fits && !misnested && plane_loop_gap(r.boundaries()) > loop_reach) {
        outcome = "a plane face's loop leaves its plane";
        summary.merged_gap = true;
        memory.text.reset();
      } else if (misnested) {
        outcome = "shells judged invalid: " + *misnested;
        memory.text.reset();
      } else if (fits) {
        outcome = "ok";
        if (cx.identity_frame)
          success = std::move(r);
        else
          success = finish_seams(rung.normalized ? transform_solid(r, cx.denormalize) : r);
      } else {
        outcome = "implausible volume";
        memory.text.reset();
      }
    }
    if (trace) {
      const BooleanWorkCounters& c = counters;
      topology::ladder_trace_line(std::string("LADDER rung normalized=") + flag_text(rung.normalized) +
                                  " tol=" + base::exponent_number(rung.tolerance) + " " +
                                  seconds_text(seconds_since(rung_start)) +
                                  " polygons=" + std::to_string(c.mesh_polygons) +
                                  " pairs=" + std::to_string(c.candidate_pairs) +
                                  " pair_polygons=" + std::to_string(c.pair_polygons) + " -> " + outcome);
    }
    cost.ran(tn, counters);
    if (success) return std::move(*success);
    raise_to(p_poly, static_cast<double>(counters.mesh_polygons) * pn);
    raise_to(p_pair, static_cast<double>(counters.pair_polygons) * pn);
  }
  return std::move(memory.last);
}

// The finer attempt: the normalized pair magnified and meshed at a
// tolerance below the finest rung's (in units of D0 / 100). The
// magnification shrinks the kernel's fixed lengths against the operands as
// the tolerance shrinks: a curve end's 1e-4 reach to a loop's vertex would
// otherwise take both ends of a crossing 1.2e-5 long onto one vertex. Each
// step keeps the same ratio of its tolerance to those lengths (2e-4 in the
// magnified pair's units). The first step, ten times at a tenth of the
// finest rung, resolves a turned side parting from a block's faces by
// 1.2e-5 mm beside the corner of a pair 20 mm across (2°); at 1° the gap is
// 3e-6 mm, below that step's tolerance, which merges it, and its sew fails;
// the second, a hundred times at a hundredth, resolves it. The second is made
// only where the first made no body the caller takes: a body the first
// builds is handed out as before (the second refuses some of them in the
// loops store). Each step's cost is predicted from the finest attempt that
// ran before it, and together they are not made beyond the work below
// which no ladder is held back.
//
// A step's crossings are handed out as it found them: the seams' line test
// takes a crossing within 1e-6 of the body's size of its chord for a line,
// and the crossings it resolves bow by less (the turned side's crossing
// with a block's face beside the corner, 9.6e-4 long, by 3e-6 at 2°), so
// that a line would miss the turned face by as much and the exact measure
// would refuse the body.
struct FinerStep {
  double magnify;
  double tolerance;
};
constexpr std::array<FinerStep, 2> kFinerSteps{{{10.0, 2e-5}, {100.0, 2e-6}}};

// One step's body, brought back to the operands' frame, or why there is none.
std::optional<Solid> finer_step_body(const LadderContext& cx, const FinerStep& step, BooleanAttemptResult attempt,
                                     const Solid& a, const Solid& b, std::string& outcome) {
  if (!attempt.result) {
    outcome = topology::to_string(attempt.result.error());
    return std::nullopt;
  }
  const Matrix4 shrink = Matrix4::from_scale(1.0 / step.magnify);
  const Matrix4 back = cx.identity_frame ? shrink : Matrix4::mul(cx.denormalize, shrink);
  Solid r = transform_solid(std::move(attempt.result).value(), back);
  const std::optional<double> va = solid_volume(a), vb = solid_volume(b), vr = solid_volume(r);
  if (!va || !vb || !vr || !plausible_volume(cx.kind, *vr, *va, *vb)) {
    outcome = "implausible volume";
    return std::nullopt;
  }
  if (std::optional<std::string> misnested = misnested_shells(r)) {
    outcome = "shells judged invalid: " + *misnested;
    return std::nullopt;
  }
  outcome = "ok";
  return r;
}

std::optional<Solid> finer_attempt(const LadderContext& cx, const LadderWork& work, LadderCost cost,
                                   const Solid& a, const Solid& b, const FinerAcceptable& acceptable) {
  const bool trace = topology::ladder_trace_enabled();
  double spent = 0.0;
  for (const FinerStep& step : kFinerSteps) {
    const double tn = step.tolerance * cx.tolerance_scale;
    const double predicted = cost.predicted(tn);
    if (!(spent + predicted <= kLadderBudgetFloor)) {
      if (trace)
        topology::ladder_trace_line("LADDER skip finer tol=" + base::exponent_number(step.tolerance) +
                                    " predicted polygons=" + base::fixed_number(predicted, 0));
      return std::nullopt;
    }
    const auto start = Clock::now();
    std::string outcome;
    std::optional<Solid> body;
    BooleanWorkCounters counters;
    // A crash or a stop inside a step is one more failure; a cancellation
    // ends the operation.
    try {
      BooleanAttemptResult attempt = work.magnified(step.magnify, tn * step.magnify);
      counters = attempt.counters;
      body = finer_step_body(cx, step, std::move(attempt), a, b, outcome);
      if (body && !acceptable(*body)) {
        outcome = "refused by the exact bound";
        body.reset();
      }
    } catch (...) {
      if (is_cancelled()) throw;
      outcome = "crashed";
      body.reset();
    }
    if (trace)
      topology::ladder_trace_line("LADDER finer tol=" + base::exponent_number(step.tolerance) + " " +
                                  seconds_text(seconds_since(start)) +
                                  " polygons=" + std::to_string(counters.mesh_polygons) +
                                  " pair_polygons=" + std::to_string(counters.pair_polygons) + " -> " + outcome);
    if (body) return body;
    spent += static_cast<double>(counters.mesh_polygons) + static_cast<double>(counters.pair_polygons);
    cost.ran(tn, counters);
  }
  return std::nullopt;
}

}  // namespace

std::vector<LadderRung> tolerance_ladder(double d0) {
  return {{true, 0.002},   {false, 2e-5 * d0}, {true, 0.004}, {true, 0.001}, {false, 1e-4 * d0},
          {true, 0.01},    {true, 0.03},       {true, 0.0004}, {false, 2e-6 * d0}};
}

namespace {

// The volumes the operation can give on operands of volumes va and vb.
std::pair<double, double> volume_range(BooleanKind kind, double va, double vb) {
  switch (kind) {
    case BooleanKind::Union:
      return {std::max(va, vb), va + vb};
    case BooleanKind::Cut:
      return {va - vb, va};
    case BooleanKind::Intersect:
      break;
  }
  if (vb >= 0.0) return {0.0, std::min(va, vb)};
  return {va + vb, va};
}

}  // namespace

bool plausible_volume(BooleanKind kind, double vr, double va, double vb) {
  const double vt = 0.001 * std::max(std::abs(va), std::abs(vb));
  const auto [lo, hi] = volume_range(kind, va, vb);
  return vr > vt && vr > lo - vt && vr < hi + vt;
}

bool plausible_thin_volume(BooleanKind kind, double vr, double area, double va, double vb,
                           double tolerance) {
  if (!(vr > 0.0) || !(area > 0.0)) return false;
  const double vt = 0.001 * std::max(std::abs(va), std::abs(vb));
  const auto [lo, hi] = volume_range(kind, va, vb);
  return vr > lo - vt && vr < hi + vt && vr / area > tolerance;
}

bool plausible_thin_result(BooleanKind kind, const Solid& result, double vr, double va, double vb,
                           double tolerance, double chord) {
  const double vt = 0.001 * std::max(std::abs(va), std::abs(vb));
  if (!(vr > 0.0) || vr > vt) return false;
  const KernelResult<MassSums> sums = solid_mass_sums(result, chord);
  return sums && plausible_thin_volume(kind, vr, sums.value().area, va, vb, tolerance);
}

Solid transform_solid(const Solid& solid, const Matrix4& m) {
  solid::TransformMaps maps;
  std::vector<Shell> shells;
  shells.reserve(solid.boundaries().size());
  for (const Shell& shell : solid.boundaries()) {
    Shell moved;
    solid::transform_shell_faces(shell.faces, m, maps, moved.faces);
    shells.push_back(std::move(moved));
  }
  return Solid::new_unchecked(std::move(shells));
}

std::optional<LadderSummary> last_ladder_summary() { return t_summary; }
std::uint64_t ladder_walk_count() { return t_walks; }

LadderWork pipeline_ladder_work(const BooleanOperator& op, const LadderOperands& operands) {
  LadderWork work;
  work.attempt = [token = current_cancel_token(), &op, operands](bool normalized, double tol) {
    const BooleanAttemptEnvironment env{token, operands.norm_a, operands.norm_b, operands.a, operands.b, op};
    return boolean_attempt(env, normalized, normalized ? tol * operands.tolerance_scale : tol);
  };
  work.magnified = [token = current_cancel_token(), &op, operands](double magnify, double tol) {
    const Matrix4 m = Matrix4::from_scale(magnify);
    const Solid a = transform_solid(operands.norm_a, m);
    const Solid b = transform_solid(operands.norm_b, m);
    const BooleanAttemptEnvironment env{token, a, b, a, b, op};
    return boolean_attempt(env, true, tol);
  };
  // The operands are measured on the meshes of the first normalized rung
  // (the attempt made them); a result made of their faces as they were is
  // checked on those same meshes rather than meshed again, coarser, and
  // one with faces the boolean made by its exact surfaces and edges.
  const double operand_chord = operand_measure_chord(operands.tolerance_scale);
  // The attempt meshed the operands with ruled grids where their curved
  // faces are apart and every plane that can meet one cuts it square to its
  // rulings (a similarity keeps that, so the real pair's answer is the
  // normalized pair's); the cache holds them under those options.
  const bool ruled = solid::ruled_grids_fit(operands.norm_a.boundaries(), operands.norm_b.boundaries());
  // A pair whose faces are all apart was meshed coarser (solid::
  // decision_chord), and is measured on those meshes, operands and result
  // alike: its result is made of operand faces as they were, so each of its
  // volumes is a sum of the same face volumes the operands' are, and the
  // plausibility verdict does not depend on the chord. That chord is a
  // length of the normalized frame, so the real pair and its results (in
  // model units, where the frame is scaled) are measured as before.
  const double coarse_chord =
      solid::decision_chord(operand_chord, operands.norm_a.boundaries(), operands.norm_b.boundaries());
  const bool coarse = coarse_chord != operand_chord;
  work.volume = [coarse_chord, coarse, operand_chord, ruled](std::span<const Shell> shells, double chord,
                                                             bool normalized) {
    if (coarse && normalized)
      return solids_check_volume(shells, std::max(chord, coarse_chord), coarse_chord, ruled);
    return solids_check_volume(shells, chord, operand_chord, ruled);
  };
  return work;
}

namespace {

// How a boolean treats curved faces its operands share: the pre-decision
// and, where it finds them overlapping, the coaxial cylinders' offset pair
// (never again inside that answer); or neither, for the two parts of a
// coaxial union, which only touch in their cap planes.
enum class SharedCurvedFaces : std::uint8_t { Decided, DecidedOnly, OnlyTouching };

KernelResult<api::ShapeHandle> ladder_boolean(const Solid& a, const Solid& b, BooleanKind kind,
                                              std::string_view label, Clock::time_point start,
                                              const LadderWorkFactory& make_work, SharedCurvedFaces shared) {
  // One round of remembered boxes for the whole boolean: the operands' boxes
  // are asked for here and again by the acceptance's checks, and the box the
  // result's seams leave for the next boolean on it must outlast both.
  const ShellBoxRound boxes;
  // 1. A sphere rebuilt along the other body's circle, else as it came.
  const std::optional<Solid> sphere_a = prepare_sphere_operand(a.boundaries(), b.boundaries());
  const std::optional<Solid> sphere_b = prepare_sphere_operand(b.boundaries(), a.boundaries());
  // A ring turned about its axis, its seams away from the other body's
  // planes beside them.
  const std::optional<Solid> ring_a = sphere_a ? std::nullopt : prepare_ring_operand(a, b.boundaries());
  const std::optional<Solid> ring_b = sphere_b ? std::nullopt : prepare_ring_operand(b, a.boundaries());
  const Solid& ap = sphere_a ? *sphere_a : ring_a ? *ring_a : a;
  const Solid& bp = sphere_b ? *sphere_b : ring_b ? *ring_b : b;

  // 2, 3. Shared curved faces may settle it at once.
  const double size = std::max({box_diagonal(ap), box_diagonal(bp), kOperandSizeFloor});
  CurvedFaceDecision decision;
  if (shared != SharedCurvedFaces::OnlyTouching)
    decision = curved_face_predecision(ap, bp, size, kind, label);
  if (decision.answer) return std::move(*decision.answer);
  if (decision.curved_overlap && shared == SharedCurvedFaces::Decided) {
    // The pairs it answers through share no part of a curved face; any
    // other pair still goes on to the ladder, and to its refusal.
    const CoaxialBoolean pair_boolean = [&](const Solid& x, const Solid& y, BooleanKind k, bool touching) {
      return ladder_boolean(x, y, k, api::boolean_label(k), start, make_work,
                            touching ? SharedCurvedFaces::OnlyTouching : SharedCurvedFaces::DecidedOnly);
    };
    // A stop inside it leaves the pair to the ladder, as before it was tried.
    try {
      if (std::optional<api::ShapeHandle> r = coaxial_cylinder_boolean(ap, bp, kind, size, pair_boolean))
        return std::move(*r);
    } catch (const base::KernelPanic&) {
    }
  }
  if (topology::ladder_trace_enabled())
    topology::ladder_trace_line("ADAPTER align+decide " + seconds_text(seconds_since(start)) + " faces " +
                                std::to_string(face_count(ap)) + "x" + std::to_string(face_count(bp)));

  // 5 to 12, guarded: a crash becomes the outcome "crashed".
  LadderSummary summary;
  LadderOutcome outcome = LadderCrashed{};
  // Kept past the walk for the finer attempt the acceptance may ask for.
  std::optional<LadderContext> context;
  std::optional<Solid> moved_a, moved_b;
  std::optional<LadderWork> work;
  LadderCost cost;
  try {
    const VertexFrame frame = vertex_frame(ap, bp);
    const bool fits = frame.has_vertices && frame_fits(frame);
    const double s = fits ? 1.0 : 100.0 / frame.d0;
    const double q = fits ? frame.d0 / 100.0 : 1.0;
    context = LadderContext{kind,
                            kind == BooleanKind::Union ? kUnionOperator
                            : kind == BooleanKind::Cut ? kDifferenceOperator
                                                       : kIntersectionOperator,
                            s,
                            q,
                            frame.d0,
                            Matrix4::identity(),
                            frame.has_vertices,
                            fits};
    LadderContext& cx = *context;
    const Vector3 to_centre = frame.centre - Point3(0, 0, 0);
    const Matrix4 normalize =
        Matrix4::mul(Matrix4::from_scale(s), Matrix4::from_translation(-1.0 * to_centre));
    cx.denormalize = Matrix4::mul(Matrix4::from_translation(to_centre), Matrix4::from_scale(1.0 / s));
    // Without a vertex the frame is meaningless; the copies are then never
    // used and stay empty. Fitting operands are their own normalized pair,
    // taken as they are: a copy of a body of many faces only to read it
    // cost more than the checks that read it.
    const auto normalized = [&](const Solid& x) {
      if (!frame.has_vertices) return Solid::new_unchecked({});
      return transform_solid(x, normalize);
    };
    if (!fits) {
      moved_a = normalized(ap);
      moved_b = normalized(bp);
    }
    const Solid& norm_a = moved_a ? *moved_a : ap;
    const Solid& norm_b = moved_b ? *moved_b : bp;
    const LadderOperands operands{ap, bp, norm_a, norm_b, q};
    work = make_work(cx.op, operands);
    outcome = walk_ladder(cx, operands, *work, summary, cost);
  } catch (...) {
    outcome = LadderCrashed{};
    summary = {};
    work.reset();
  }
  t_summary = summary;
  ++t_walks;

  // 14. A raised token ends the operation here, whatever the ladder found.
  cancel_checkpoint();
  BooleanAcceptance acceptance{ap, bp, kind, label, decision.curved_overlap, summary, {}};
  if (work && work->magnified && context->normalized_rungs)
    acceptance.finer_attempt = [&](const FinerAcceptable& acceptable) {
      return finer_attempt(*context, *work, cost, ap, bp, acceptable);
    };
  return accept_boolean_outcome(acceptance, std::move(outcome));
}

}  // namespace

KernelResult<api::ShapeHandle> normalized_boolean_with(const Solid& a, const Solid& b, BooleanKind kind,
                                                       std::string_view label, Clock::time_point start,
                                                       const LadderWorkFactory& make_work) {
  return ladder_boolean(a, b, kind, label, start, make_work, SharedCurvedFaces::Decided);
}

KernelResult<api::ShapeHandle> normalized_boolean(const Solid& a, const Solid& b, BooleanKind kind,
                                                  std::string_view label, Clock::time_point start) {
  return normalized_boolean_with(a, b, kind, label, start, pipeline_ladder_work);
}

}  // namespace vantorel::kernel::adapter
