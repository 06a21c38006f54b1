/*
 * Turns a mate problem at given poses into residual rows and differentiates those rows
 * numerically. Each active constraint and each drag target forms one block of consecutive rows; a
 * list of which component appears in which block lets the Jacobian re-evaluate just the blocks a
 * moved component can change. The dense and sparse Jacobians share that differencing and differ in
 * how they store the values. Differencing and real solver steps move a component through the same
 * function, so a column describes exactly the variable that a step later changes. The sparse
 * result also carries the layout that the single-component step test reads afterwards, so it must
 * come from the same poses, mask and drag.
 */
#include "core/assembly/solver/mate_residuals.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

#include "base/checked.hpp"
#include "base/panic.hpp"
#include "core/assembly/solver/tolerances.hpp"

namespace vantorel::core::assembly::solver {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Merges several lambdas into one callable for std::visit by inheriting their call operators.
// Overload resolution then picks the handler, and an exact parameter type wins over a generic auto
// one.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Holds references, not copies, so it must not outlive the problem or the poses. The differencing
// code relies on this: it overwrites one entry of its pose list and the next evaluation sees the
// moved component.
struct Evaluation {
  const MateProblem& problem;
  const std::vector<Pose>& poses;
  const Pose& pose(std::size_t index) const { return base::checked_at(poses, index); }
  MateGeometry placed(std::size_t index, const MateGeometry& g) const { return g.transformed(pose(index)); }
  double scale() const { return problem.scale; }
};

// A refused pair of geometries adds no rows, so such a constraint has no effect on the solve
// instead of stopping it.
void append(Rows& out, const RowsOrError& rows) {
  if (rows) out.insert(out.end(), rows->begin(), rows->end());
}

// The axis a gear turns about: a plane's normal, an axis's direction, a
// circle's normal; a point has none.
std::optional<Vec3> turning_axis(const MateGeometry& g) {
  if (const auto* plane = std::get_if<MatePlane>(&g.kind)) return plane->normal;
  if (const auto* axis = std::get_if<MateAxis>(&g.kind)) return axis->direction;
  if (const auto* circle = std::get_if<MateCircle>(&g.kind)) return circle->normal;
  return std::nullopt;
}

// Compares where three points of b lie now with where a's pose and the stored relative pose would
// put them, giving nine rows in mm. The points are the pivot and two more at distance L along b's
// own x and y; not being on one line, they fix position and rotation together. With L = 100, a
// turn of 0.01 rad about b's own z through the pivot leaves the first point still and moves the
// other two by about 1 mm each.
Rows lock_rows(const Evaluation& e, const LockConstraint& c) {
  const Pose target = compose_pose(e.pose(c.a), c.relative);
  const Pose& pb = e.pose(c.b);
  const Vec3 q = base::checked_at(e.problem.components, c.b).pivot;
  const double l = e.scale();
  Rows rows;
  for (const Vec3& p : {q, q + Vec3{l, 0.0, 0.0}, q + Vec3{0.0, l, 0.0}}) {
    push_scaled(rows, pb.apply(p) - target.apply(p), 1.0);
  }
  return rows;
}

// The orientation rows come first, then one row for the bound: zero within the limits, otherwise
// the signed excess. With min 5 a measured 3 gives −2; with max 6 a measured 8 gives +2.
Rows limit_rows(const Evaluation& e, const LimitConstraint& c) {
  auto limit = check_limit_geometry(c.type, e.placed(c.a, c.geometry_a), e.placed(c.b, c.geometry_b), c.flip,
                                    e.scale());
  if (!limit) return {};
  Rows rows = limit->rows;
  const double v = limit->measured;
  double violation = 0.0;
  if (c.min && v < *c.min) {
    violation = v - *c.min;
  } else if (c.max && v > *c.max) {
    violation = v - *c.max;
  }
  // Degrees become radians times L, so that angle rows weigh like lengths: 2 degrees too far at L
  // = 100 counts as about 3.49 mm.
  if (c.type == MateType::kAngle) violation = violation * std::numbers::pi / 180.0 * e.scale();
  // Appended even when it is zero, because the number of rows must not depend on whether a bound
  // is violated.
  rows.push_back(violation);
  return rows;
}

// x reduced to [−π, π]: fmod keeps the sign of x.
double wrap_angle(double x) {
  // For 3.5 the remainder is above π, so the result is 3.5 − 2π ≈ −2.78; −7 leaves about −0.72,
  // which is already in range.
  x = std::fmod(x, kTwoPi);
  if (x > std::numbers::pi) {
    x -= kTwoPi;
  } else if (x < -std::numbers::pi) {
    x += kTwoPi;
  }
  return x;
}

// One row that is zero when b has turned by ratio times the turn of a, in the opposite sense while
// the axes point the same way. With ratio 2 and a turned by 0.5 rad, b has to stand at −1 rad, or
// at +1 rad with flip. Both angles are measured from the stored reference rotations, about axes in
// each component's own frame. Without a turning axis on both sides there are no rows.
Rows gear_rows(const Evaluation& e, const GearConstraint& c) {
  const std::optional<Vec3> ua = turning_axis(c.geometry_a);
  const std::optional<Vec3> ub = turning_axis(c.geometry_b);
  if (!ua || !ub) return {};
  const Pose& pa = e.pose(c.a);
  const Pose& pb = e.pose(c.b);
  const double theta_a = rotation_about_axis(pa, c.reference_a.rotation, *ua);
  const double theta_b = rotation_about_axis(pb, c.reference_b.rotation, *ub);
  // theta_b is measured about b's own axis, so its sign has to be reversed when the two placed
  // axes point against each other.
  const double s = dot(rotate(pa.rotation, *ua), rotate(pb.rotation, *ub)) < 0.0 ? -1.0 : 1.0;
  const double ratio = c.flip ? -c.ratio : c.ratio;
  // The wrap drops whole turns: when theta_b jumps by 2π on passing half a turn, the row does not
  // jump with it.
  return {wrap_angle(theta_a * ratio + s * theta_b) * e.scale()};
}

// Compares the rack's travel since its reference pose with the travel the pinion's turn calls for.
// At 50 mm per revolution a quarter turn needs 12.5 mm. The row is already in mm, so it is not
// multiplied by L.
Rows rack_pinion_rows(const Evaluation& e, const RackPinionConstraint& c) {
  const std::optional<Vec3> ua = turning_axis(c.geometry_a);
  if (!ua) return {};
  Vec3 p;
  Vec3 d;
  if (const auto* axis = std::get_if<MateAxis>(&c.geometry_b.kind)) {
    p = axis->point;
    d = axis->direction;
  } else if (const auto* circle = std::get_if<MateCircle>(&c.geometry_b.kind)) {
    p = circle->centre;
    d = circle->normal;
  } else {
    return {};
  }
  const Pose& reference = c.reference_b;
  // The direction is taken from the reference pose, not the current one, so turning the rack does
  // not turn the line along which its travel is measured.
  const double travel = dot(e.pose(c.b).apply(p) - reference.apply(p), rotate(reference.rotation, d));
  const double theta_a = rotation_about_axis(e.pose(c.a), c.reference_a.rotation, *ua);
  const double ratio = c.flip ? -c.ratio : c.ratio;
  return {travel - ratio * theta_a / kTwoPi};
}

// The closest point of triangle (t0, t1, t2) to q, by Voronoi regions in the
// order vertex t0, vertex t1, edge t0t1, vertex t2, edge t0t2, edge t1t2,
// interior.
Vec3 closest_point_on_triangle(const Vec3& q, const Triangle& t) {
  const Vec3& a = t[0];
  const Vec3& b = t[1];
  const Vec3& c = t[2];
  const Vec3 ab = b - a;
  const Vec3 ac = c - a;
  const Vec3 ap = q - a;
  const double d1 = dot(ab, ap);
  const double d2 = dot(ac, ap);
  // Both dot products are non-positive when q lies behind t0 along both edges, so no other point
  // of the triangle is closer.
  if (d1 <= 0.0 && d2 <= 0.0) return a;
  const Vec3 bp = q - b;
  const double d3 = dot(ab, bp);
  const double d4 = dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) return b;
  // vc is the unnormalised weight of t2; at zero or below, the projection of q is on or beyond the
  // line t0t1. For the corners (0, 0, 0), (4, 0, 0), (0, 3, 0) and q = (1, −2, 5), d1 = 4, d3 =
  // −12 and vc = −96, so the fraction 4 / 16 along the edge gives (1, 0, 0).
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return a + (d1 / (d1 - d3)) * ab;
  const Vec3 cp = q - c;
  const double d5 = dot(ab, cp);
  const double d6 = dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return a + (d2 / (d2 - d6)) * ac;
  const double va = d3 * d6 - d5 * d4;
  // The two differences are the projections of q on the edge t1t2, measured from either end; their
  // sum is the squared edge length, which makes the quotient a fraction from 0 to 1.
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
    return b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);
  }
  // Reached only after the vertex and edge regions have been ruled out. Dividing by the sum turns
  // the three weights into barycentric coordinates that add up to 1.
  const double denominator = 1.0 / (va + vb + vc);
  return a + (vb * denominator) * ab + (vc * denominator) * ac;
}

// The row is the signed distance from the follower's point or centre to the nearest cam triangle,
// less the follower's radius. A ball of radius 5 with its centre 7 mm out on the normal side gives
// 2. With flip the target is −5, so contact is sought on the other side.
Rows cam_rows(const Evaluation& e, const CamConstraint& c) {
  Vec3 p;
  double r = 0.0;
  if (const auto* point = std::get_if<MatePoint>(&c.geometry_b.kind)) {
    p = point->point;
    r = point->radius.value_or(0.0);
  } else if (const auto* circle = std::get_if<MateCircle>(&c.geometry_b.kind)) {
    p = circle->centre;
    r = circle->radius;
  } else {
    return {};
  }
  if (!c.triangles || c.triangles->empty()) return {};
  const Pose& pa = e.pose(c.a);
  // The one follower point is brought into the cam's frame, which spares transforming the
  // triangles on each evaluation.
  const Vec3 q = rotate_back(pa.rotation, e.pose(c.b).apply(p) - pa.translation);
  const Triangle* best = nullptr;
  Vec3 best_point;
  double best_squared = 0.0;
  for (const Triangle& t : *c.triangles) {
    const Vec3 closest = closest_point_on_triangle(q, t);
    const Vec3 w = q - closest;
    const double squared = dot(w, w);
    // The strict comparison keeps the earliest triangle when several are equally near, as at a
    // shared edge; that triangle's normal then decides the sign below.
    if (best == nullptr || squared < best_squared) {
      best = &t;
      best_point = closest;
      best_squared = squared;
    }
  }
  const Triangle& t = *best;
  Vec3 n = cross(t[1] - t[0], t[2] - t[0]);
  const double n_length = length(n);
  // A NaN length would pass the comparison as false, so finiteness is tested separately before
  // dividing.
  if (n_length <= kDegenerateTriangle || !std::isfinite(n_length)) {
    n = {0.0, 0.0, 1.0};
  } else {
    n = {n.x / n_length, n.y / n_length, n.z / n_length};
  }
  const Vec3 w = q - best_point;
  double d = length(w);
  // The winding of the triangle decides the sign: the distance is positive on the side its normal
  // points to.
  if (dot(n, w) < 0.0) d = -d;
  const double target = c.flip ? -r : r;
  return {d - target};
}

// Each kind has its own handler and there is no generic one, so adding a kind to the variant
// without a handler here does not compile.
Rows constraint_rows(const Evaluation& e, const MateConstraint& constraint) {
  const double l = e.scale();
  return std::visit(
      Overloaded{
          [&](const PlainMate& c) -> Rows {
            auto rows = check_mate_geometry(c.type, e.placed(c.a, c.geometry_a), e.placed(c.b, c.geometry_b),
                                            c.value, c.flip, l);
            return rows ? std::move(rows).value() : Rows{};
          },
          [&](const LockConstraint& c) { return lock_rows(e, c); },
          [&](const LimitConstraint& c) { return limit_rows(e, c); },
          [&](const GearConstraint& c) { return gear_rows(e, c); },
          [&](const RackPinionConstraint& c) { return rack_pinion_rows(e, c); },
          [&](const CamConstraint& c) { return cam_rows(e, c); },
          [&](const SymmetricConstraint& c) -> Rows {
            Rows rows;
            append(rows, check_symmetric(e.placed(c.a, c.geometry_a), e.placed(c.b, c.geometry_b),
                                         e.placed(c.c, c.geometry_c), l));
            return rows;
          },
          [&](const WidthConstraint& c) -> Rows {
            Rows rows;
            append(rows, check_width(e.placed(c.a, c.geometry_a), e.placed(c.b, c.geometry_b),
                                     e.placed(c.c, c.geometry_c), e.placed(c.d, c.geometry_d), l));
            return rows;
          },
      },
      constraint.kind);
}

// The components a constraint names, each once, in the order named.
std::vector<std::size_t> named_components_of(const MateConstraint& constraint) {
  // A component named twice must appear once: a duplicate would list the block twice for that
  // component and give its sparse rows two sets of the same columns.
  std::vector<std::size_t> out;
  const auto add = [&](std::size_t index) {
    if (std::find(out.begin(), out.end(), index) == out.end()) out.push_back(index);
  };
  // The last handler takes any kind not listed before it and reports a and b alone. A new kind
  // with further components needs its own handler, or its other columns would stay zero.
  std::visit(Overloaded{
                 [&](const SymmetricConstraint& c) {
                   add(c.a);
                   add(c.b);
                   add(c.c);
                 },
                 [&](const WidthConstraint& c) {
                   add(c.a);
                   add(c.b);
                   add(c.c);
                   add(c.d);
                 },
                 [&](const auto& c) {
                   add(c.a);
                   add(c.b);
                 },
             },
             constraint.kind);
  return out;
}

// Evaluates one block at whatever poses e currently refers to. A negative constraint index marks a
// drag block, which needs drag.targets to be present; start and count are not read, so it can also
// be called before they are set.
Rows block_rows(const Evaluation& e, const ResidualBlock& block, const DragTerm& drag) {
  if (block.constraint >= 0) {
    return constraint_rows(e, e.problem.constraints[static_cast<std::size_t>(block.constraint)]);
  }
  const DragTarget& target = (*drag.targets)[block.target];
  const Vec3 w = e.pose(target.component).apply(target.grab) - target.target;
  return {w.x * drag.weight, w.y * drag.weight, w.z * drag.weight};
}

// The residual set and the blocks it is made of, in row order, into `out`
// and `blocks` (emptied first).
void evaluate_blocks(const MateProblem& problem, const std::vector<Pose>& poses, const ActiveMask& mask,
                     const DragTerm& drag, ResidualSet& out, std::vector<ResidualBlock>* blocks) {
  const Evaluation e{problem, poses};
  out.rows.clear();
  out.owners.clear();
  if (blocks) blocks->clear();
  const auto add = [&](ResidualBlock block) {
    const Rows rows = block_rows(e, block, drag);
    block.start = out.rows.size();
    block.count = rows.size();
    out.rows.insert(out.rows.end(), rows.begin(), rows.end());
    out.owners.insert(out.owners.end(), rows.size(), block.constraint);
    if (blocks) blocks->push_back(block);
  };
  for (std::size_t i = 0; i < problem.constraints.size(); ++i) {
    // Constraints beyond the end of a short mask count as inactive.
    if (i >= mask.size() || !mask[i]) continue;
    add({static_cast<long>(i), 0, 0, 0});
  }
  // Drag rows come after the constraint rows, so they do not shift the row numbers of the
  // constraints.
  if (drag.targets) {
    for (std::size_t t = 0; t < drag.targets->size(); ++t) add({-1, t, 0, 0});
  }
}

// The components a block names, each once.
template <class F>
void for_each_named(const MateProblem& problem, const ResidualBlock& block, const DragTerm& drag, F&& f) {
  if (block.constraint >= 0) {
    for (const std::size_t index : named_components_of(problem.constraints[static_cast<std::size_t>(block.constraint)]))
      f(index);
  } else {
    f((*drag.targets)[block.target].component);
  }
}

// (component, block) pairs sorted by component, so each free component
// finds the blocks naming it by binary search.
void name_blocks(const MateProblem& problem, const std::vector<ResidualBlock>& blocks, const DragTerm& drag,
                 std::vector<std::pair<std::size_t, std::size_t>>& naming) {
  naming.clear();
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    for_each_named(problem, blocks[b], drag, [&](std::size_t index) { naming.emplace_back(index, b); });
  }
  // Pairs sort by component and then by block, so the blocks of one component come out in row
  // order.
  std::sort(naming.begin(), naming.end());
}

using Naming = std::vector<std::pair<std::size_t, std::size_t>>;

// The pair {index, 0} sorts before or equal to every entry of that component. In {(0,0), (1,0),
// (1,2), (3,1)}, index 1 yields the two middle entries and index 2 an empty range.
std::pair<Naming::const_iterator, Naming::const_iterator> blocks_naming(const Naming& naming, std::size_t index) {
  const auto first = std::lower_bound(naming.begin(), naming.end(), std::pair<std::size_t, std::size_t>{index, 0});
  auto last = first;
  while (last != naming.end() && last->first == index) ++last;
  return {first, last};
}

// The pose after a move by d and a turn by ω about the world pivot.
Pose stepped_pose(const Pose& pose, const Vec3& pivot, const Vec3& d, const Vec3& omega) {
  const Rotation turn = rotation_from_vector(omega);
  // The pivot is given in the component's own frame; c is where it lies in the world before the
  // move.
  const Vec3 c = pose.apply(pivot);
  Pose out = pose;
  out.rotation = multiply(turn, pose.rotation);
  // Turning the translation about c leaves the pivot at exactly c + d, whatever ω is, so the three
  // rotation variables do not shift the pivot.
  out.translation = rotate(turn, pose.translation - c) + c + d;
  return out;
}

// Kept per thread and not reset here, so callers can use the difference between two readings taken
// on the same thread.
thread_local std::uint64_t jacobian_evaluations = 0;

// The columns of the Jacobian at `poses`, one finite difference each,
// handed to `put`(block, row in block, column, value). A column moves one
// component, so only the blocks naming it can change: the rows of every
// other block are left at zero without being evaluated, which keeps a
// Jacobian linear in the rows however many components are free.
template <class Put>
void jacobian_columns(const MateProblem& problem, const std::vector<Pose>& poses,
                      const std::vector<std::size_t>& free, const DragTerm& drag,
                      const std::vector<ResidualBlock>& blocks, const Naming& naming, Put&& put) {
  // The step grows with L. A rotation variable is divided by L again below, so the turn in radians
  // is the same at any assembly size.
  const double h = kDifferenceStep * problem.scale;
  const double l = problem.scale;
  std::vector<Pose> work = poses;
  // Bound to work, not to poses, so that the moves below are seen by block_rows.
  const Evaluation e{problem, work};
  std::vector<Rows> plus;
  std::vector<Rows> minus;
  for (std::size_t k = 0; k < free.size(); ++k) {
    const std::size_t index = free[k];
    const auto [first, last] = blocks_naming(naming, index);
    if (first == last) continue;
    // Read from the untouched poses, so each move starts from the base pose and errors do not
    // build up from axis to axis.
    const Pose& pose = base::checked_at(poses, index);
    const Vec3 pivot = base::checked_at(problem.components, index).pivot;
    for (std::size_t axis = 0; axis < 6; ++axis) {
      const auto move = [&](double s) {
        double v[6] = {};
        v[axis] = s;
        work[index] = stepped_pose(pose, pivot, {v[0], v[1], v[2]}, {v[3] / l, v[4] / l, v[5] / l});
      };
      plus.clear();
      minus.clear();
      bool same_rows = true;
      move(h);
      for (auto it = first; it != last; ++it) plus.push_back(block_rows(e, blocks[it->second], drag));
      move(-h);
      for (auto it = first; it != last; ++it) minus.push_back(block_rows(e, blocks[it->second], drag));
      // Must be restored before the next component, whose blocks may name this one too.
      work[index] = pose;
      jacobian_evaluations += 2 * static_cast<std::uint64_t>(last - first);
      for (auto it = first; it != last && same_rows; ++it) {
        const std::size_t n = blocks[it->second].count;
        const auto at = static_cast<std::size_t>(it - first);
        same_rows = plus[at].size() == n && minus[at].size() == n;
      }
      // If a block gave a different number of rows at either side, rows cannot be paired, and the
      // whole column stays zero.
      if (!same_rows) continue;
      const std::size_t column = 6 * k + axis;
      for (auto it = first; it != last; ++it) {
        const ResidualBlock& block = blocks[it->second];
        const auto at = static_cast<std::size_t>(it - first);
        // A central difference: the second-order terms of the two sides cancel. All six variables
        // are lengths, so the same 2h divides each of them.
        for (std::size_t i = 0; i < block.count; ++i) put(block, i, column, (plus[at][i] - minus[at][i]) / (2.0 * h));
      }
    }
  }
}

}  // namespace

ResidualSet mate_residuals(const MateProblem& problem, const std::vector<Pose>& poses,
                           const ActiveMask& mask, const DragTerm& drag) {
  ResidualSet out;
  evaluate_blocks(problem, poses, mask, drag, out, nullptr);
  return out;
}

JacobianSet residual_jacobian(const MateProblem& problem, const std::vector<Pose>& poses,
                              const std::vector<std::size_t>& free, const ActiveMask& mask,
                              const DragTerm& drag) {
  JacobianSet out;
  std::vector<ResidualBlock> blocks;
  evaluate_blocks(problem, poses, mask, drag, out.base, &blocks);
  out.columns = 6 * free.size();
  const std::size_t rows = out.base.rows.size();
  out.jacobian.assign(rows * out.columns, 0.0);
  if (rows == 0) return out;
  Naming naming;
  name_blocks(problem, blocks, drag, naming);
  jacobian_columns(problem, poses, free, drag, blocks, naming,
                   [&](const ResidualBlock& block, std::size_t i, std::size_t column, double v) {
                     // Row-major storage: with two free components there are 12 columns, and row
                     // 3, column 7 is entry 3 · 12 + 7 = 43.
                     out.jacobian[(block.start + i) * out.columns + column] = v;
                   });
  return out;
}

// Gives the same derivatives as the dense form, but stores entries only for the free components a
// block names. The vectors in out are refilled, so one object can serve many calls and keep its
// memory.
void residual_jacobian(const MateProblem& problem, const std::vector<Pose>& poses,
                       const std::vector<std::size_t>& free, const ActiveMask& mask, const DragTerm& drag,
                       SparseJacobian& out) {
  evaluate_blocks(problem, poses, mask, drag, out.base, &out.blocks);
  out.columns = 6 * free.size();
  name_blocks(problem, out.blocks, drag, out.naming);
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  out.slot.assign(problem.components.size(), none);
  // slot is the inverse of free: component index to position in free, with none for a component
  // not listed. The entries of free must be valid component indices, since this write is not
  // checked.
  for (std::size_t k = 0; k < free.size(); ++k) out.slot[free[k]] = k;
  // Row layout: each row of a block has six entries per free component the
  // block names, those components in ascending free index.
  const std::size_t rows = out.base.rows.size();
  out.row_begin.assign(rows + 1, 0);
  out.column.clear();
  std::vector<std::size_t> slots;
  std::vector<std::size_t> block_slots_begin(out.blocks.size() + 1, 0);
  std::vector<std::size_t> block_slots;
  for (std::size_t b = 0; b < out.blocks.size(); ++b) {
    slots.clear();
    for_each_named(problem, out.blocks[b], drag, [&](std::size_t index) {
      if (index < out.slot.size() && out.slot[index] != none) slots.push_back(out.slot[index]);
    });
    // A constraint names its components in the order a, b, c, d, which need not be ascending;
    // sorting makes the columns of each row ascend.
    std::sort(slots.begin(), slots.end());
    block_slots.insert(block_slots.end(), slots.begin(), slots.end());
    block_slots_begin[b + 1] = block_slots.size();
    const ResidualBlock& block = out.blocks[b];
    for (std::size_t i = 0; i < block.count; ++i) {
      out.row_begin[block.start + i] = out.column.size();
      for (const std::size_t k : slots)
        for (std::size_t axis = 0; axis < 6; ++axis) out.column.push_back(6 * k + axis);
    }
  }
  // The extra last entry closes the final row, so row r runs from row_begin[r] to row_begin[r +
  // 1].
  out.row_begin[rows] = out.column.size();
  out.value.assign(out.column.size(), 0.0);
  if (rows == 0) return;
  jacobian_columns(problem, poses, free, drag, out.blocks, out.naming,
                   [&](const ResidualBlock& block, std::size_t i, std::size_t column, double v) {
                     // Works because jacobian_columns passes references to elements of out.blocks
                     // itself; handing over a copy would make this subtraction meaningless.
                     const std::size_t b = static_cast<std::size_t>(&block - out.blocks.data());
                     const std::size_t k = column / 6;
                     // The search ends because a column is reported only for blocks that name its
                     // component, and that component's slot was recorded above.
                     std::size_t at = block_slots_begin[b];
                     while (block_slots[at] != k) ++at;
                     // For a block with slots 1 and 4, column 26 belongs to slot 4, the second, at
                     // axis 2, so it lands 6 · 1 + 2 = 8 entries into the row.
                     const std::size_t entry = out.row_begin[block.start + i] + 6 * (at - block_slots_begin[b]) + column % 6;
                     out.value[entry] = v;
                   });
}

// Tells whether moving only the k-th free component by step leaves each row within tolerance of
// its base value. j must have been filled for the same poses, free list, mask and drag, because
// its base rows and naming are used without recomputing. A component that no block names gives
// true at once.
bool step_changes_no_row(const MateProblem& problem, const std::vector<Pose>& poses,
                         const std::vector<std::size_t>& free, std::size_t k, const double (&step)[6],
                         const ActiveMask& mask, const DragTerm& drag, const SparseJacobian& j,
                         double tolerance) {
  const double l = problem.scale;
  const ResidualSet& before = j.base;
  // A row that is not a finite number compares false with anything, so
  // every row has to be evaluated again.
  const bool finite = std::all_of(before.rows.begin(), before.rows.end(), [](double v) { return std::isfinite(v); });
  if (!finite) {
    std::vector<double> whole(6 * free.size(), 0.0);
    for (std::size_t r = 0; r < 6; ++r) whole[6 * k + r] = step[r];
    const ResidualSet moved = mate_residuals(problem, apply_pose_step(problem, poses, free, whole), mask, drag);
    if (moved.rows.size() != before.rows.size()) return false;
    for (std::size_t i = 0; i < before.rows.size(); ++i)
      if (!(std::abs(moved.rows[i] - before.rows[i]) <= tolerance)) return false;
    return true;
  }
  const std::size_t index = free[k];
  const auto [first, last] = blocks_naming(j.naming, index);
  std::vector<Pose> work = poses;
  const Evaluation e{problem, work};
  const auto placed = [&](std::size_t component, const double (&s)[6]) {
    work[component] = stepped_pose(poses[component], base::checked_at(problem.components, component).pivot,
                                   {s[0], s[1], s[2]}, {s[3] / l, s[4] / l, s[5] / l});
  };
  constexpr double kStill[6] = {};
  for (auto it = first; it != last; ++it) {
    const ResidualBlock& block = j.blocks[it->second];
    // The block's other free components take the zero step, which may
    // still round their translations.
    for_each_named(problem, block, drag, [&](std::size_t other) {
      if (other < j.slot.size() && j.slot[other] != static_cast<std::size_t>(-1)) placed(other, kStill);
    });
    // Has to follow the loop above, which also gives this component the zero step.
    placed(index, step);
    const Rows rows = block_rows(e, block, drag);
    // Puts the base poses back so that the next block starts from an unmoved list.
    for_each_named(problem, block, drag, [&](std::size_t other) { work[other] = poses[other]; });
    if (rows.size() != block.count) return false;
    // The negated comparison makes a row that has become NaN count as changed.
    for (std::size_t i = 0; i < block.count; ++i)
      if (!(std::abs(rows[i] - before.rows[block.start + i]) <= tolerance)) return false;
  }
  return true;
}

std::uint64_t jacobian_block_evaluations() { return jacobian_evaluations; }

std::vector<std::size_t> constraint_components(const MateConstraint& constraint) {
  return named_components_of(constraint);
}

std::vector<Pose> apply_pose_step(const MateProblem& problem, const std::vector<Pose>& poses,
                                  const std::vector<std::size_t>& free, const std::vector<double>& step) {
  // The step has the layout of the Jacobian's columns, so a different length means it was made for
  // another free list.
  if (step.size() != 6 * free.size()) base::panic("a pose step needs 6 entries per free component");
  std::vector<Pose> out = poses;
  const double l = problem.scale;
  for (std::size_t k = 0; k < free.size(); ++k) {
    const std::size_t index = free[k];
    Pose& pose = base::checked_at(out, index);
    const std::size_t v = 6 * k;
    const Vec3 d{step[v], step[v + 1], step[v + 2]};
    // Rotation entries are lengths: at L = 100 an entry of 1 is a turn of 0.01 rad.
    const Vec3 omega{step[v + 3] / l, step[v + 4] / l, step[v + 5] / l};
    pose = stepped_pose(pose, base::checked_at(problem.components, index).pivot, d, omega);
  }
  return out;
}

// Narrower than free_components: a component that no active constraint or drag target names is
// left out, since its columns would all be zero. The result ascends, as the order of the variables
// requires.
std::vector<std::size_t> moving_components(const MateProblem& problem, const ActiveMask& mask,
                                           const DragTerm& drag) {
  std::vector<bool> named(problem.components.size(), false);
  for (std::size_t i = 0; i < problem.constraints.size() && i < mask.size(); ++i) {
    if (!mask[i]) continue;
    for (const std::size_t index : named_components_of(problem.constraints[i])) {
      if (index < named.size()) named[index] = true;
    }
  }
  if (drag.targets) {
    for (const DragTarget& target : *drag.targets) {
      if (target.component < named.size()) named[target.component] = true;
    }
  }
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < problem.components.size(); ++i) {
    if (named[i] && !problem.components[i].fixed) out.push_back(i);
  }
  return out;
}

std::vector<std::size_t> free_components(const std::vector<SolverComponent>& components) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (!components[i].fixed) out.push_back(i);
  }
  return out;
}

// The signed angle by which pose has turned from reference about u, an axis in the component's own
// frame. A vector p across u is carried by both rotations, and the reference image is projected
// onto the plane across the current axis, so a tilt of the axis itself is not counted as turning.
// For u = z, no reference rotation and a quarter turn about z, p = (0, 1, 0) goes to (−1, 0, 0)
// and the result is π/2.
double rotation_about_axis(const Pose& pose, const Rotation& reference, const Vec3& u) {
  // The helper must not be parallel to u, or the cross product would vanish; a u close to x
  // therefore takes y instead.
  const Vec3 h = std::abs(u.x) < kHelperAxisSwitch ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 1.0, 0.0};
  Vec3 p = cross(u, h);
  const double p_length = length(p);
  if (p_length <= kNoDirection || !std::isfinite(p_length)) {
    p = {0.0, 0.0, 1.0};
  } else {
    p = {p.x / p_length, p.y / p_length, p.z / p_length};
  }
  const Vec3 n = rotate(pose.rotation, u);
  const Vec3 r = rotate(pose.rotation, p);
  const Vec3 q = rotate(reference, p);
  Vec3 projected = q - dot(q, n) * n;
  const double projected_length = length(projected);
  if (projected_length <= kNoDirection || !std::isfinite(projected_length)) {
    // The reference image lies along the axis and has no direction across it; using r itself makes
    // the angle 0.
    projected = r;
  } else {
    projected = {projected.x / projected_length, projected.y / projected_length, projected.z / projected_length};
  }
  // atan2 of sine and cosine keeps the sign and covers the full range from −π to π, which an arc
  // cosine would not.
  return std::atan2(dot(n, cross(projected, r)), dot(projected, r));
}

std::vector<std::string> constraint_labels(const MateProblem& problem, const std::vector<std::size_t>& indices) {
  std::vector<std::string> out;
  out.reserve(indices.size());
  for (const std::size_t i : indices) out.push_back(base::checked_at(problem.constraints, i).label);
  return out;
}

// The mask is sized to the constraints present now; constraints added later are inactive until a
// new mask is made.
ActiveMask full_mask(const MateProblem& problem) { return ActiveMask(problem.constraints.size(), true); }

}  // namespace vantorel::core::assembly::solver
