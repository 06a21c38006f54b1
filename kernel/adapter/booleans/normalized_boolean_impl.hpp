#pragma once
// The work the ladder runs, replaceable so that tests can script rungs.
#include <functional>
#include <span>

#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/normalized_boolean.hpp"

namespace vantorel::kernel::adapter {

struct LadderWork {
  // One attempt on the normalized pair (true) or the real pair, at the
  // rung's tolerance as the ladder lists it (for the normalized pair in
  // units of D0 / 100, which the work turns into the pair's own units).
  std::function<BooleanAttemptResult(bool normalized, double tolerance)> attempt;
  // The enclosed volume of shells at a chord tolerance in the shells' units:
  // the normalized pair's or its results' (true), or the real pair's or its
  // results' (false).
  std::function<double(std::span<const topology::Shell>, double, bool normalized)> volume;
  // One attempt on the normalized pair magnified `magnify` times about the
  // origin, at `tolerance` in the magnified pair's own units; empty where
  // the work offers none (the ladder then makes no finer attempt).
  std::function<BooleanAttemptResult(double magnify, double tolerance)> magnified;
};

// What the ladder works on; it outlives the work made for it.
struct LadderOperands {
  const topology::Solid& a;  // a′, b′: the operands as prepared
  const topology::Solid& b;
  const topology::Solid& norm_a;
  const topology::Solid& norm_b;
  // q: a length of D0 / 100 in the normalized pair's units.
  double tolerance_scale = 1.0;
};

// normalized_boolean with `make_work` supplying the attempts: it receives
// the operator code and the operands once they are built.
using LadderWorkFactory =
    std::function<LadderWork(const BooleanOperator&, const LadderOperands&)>;

KernelResult<api::ShapeHandle> normalized_boolean_with(const topology::Solid& a,
                                                       const topology::Solid& b,
                                                       api::BooleanKind kind,
                                                       std::string_view label,
                                                       std::chrono::steady_clock::time_point start,
                                                       const LadderWorkFactory& make_work);

// The production work: boolean_attempt on the normalized or the real pair
// with the calling thread's token as it is when the work is made, and
// solids_check_volume.
LadderWork pipeline_ladder_work(const BooleanOperator& op, const LadderOperands& operands);

}  // namespace vantorel::kernel::adapter
