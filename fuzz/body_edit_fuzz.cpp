// Features that edit an existing body, with numbers and face selectors from
// the input: shell, draft, delete, offset and move faces, resize holes and
// cosmetic threads on a block that may have a hole, evaluated against the
// real kernel.
//
// Checks: nothing throws; a refusal is a sentence and leaves every body's
// solid and the thread list as they were; a success leaves bodies with a
// bounding box and a note, and a thread feature adds exactly one record.
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/regen/driver/evaluate_feature.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace part = vantorel::core::part;
namespace regen = vantorel::core::regen;
using vantorel::fuzz::fail;
using vantorel::fuzz::Input;

// The kernel is built on the first call and kept in a static, so the returned reference stays
// valid and every input of a run shares one kernel.
const vantorel::kernel::api::KernelOperations& kernel() {
  static const auto k = vantorel::kernel::adapter::make_kernel();
  return *k->operations();
}

part::Expr number(Input& in) { return part::Expr(in.coordinate()); }

// Sets exactly one of the four criteria. The first byte picks it and later bytes fill it: 6 then
// 17 gives 6 % 4 = 2 and 17 % 12 = 5, so ids holds just 5.
part::FaceSelector faces(Input& in) {
  part::FaceSelector s;
  switch (in.byte() % 4) {
    // The cast is unchecked, so the modulus has to match the enumerators of BoundsFilter, as the
    // next case's must match SurfaceKind.
    case 0: s.plane = static_cast<part::BoundsFilter>(in.byte() % 6); break;
    case 1: s.surface = static_cast<part::SurfaceKind>(in.byte() % 6); break;
    case 2: s.ids = std::vector<std::uint32_t>{static_cast<std::uint32_t>(in.byte() % 12)}; break;
    // Braces evaluate left to right, so the three reads take input bytes in a fixed order and a
    // saved input replays the same point.
    default: s.near = std::vector<part::ExprPoint3>{{number(in), number(in), number(in)}}; break;
  }
  return s;
}

std::optional<part::ExprPoint3> maybe_vector(Input& in) {
  if (!in.flag()) return std::nullopt;
  return part::ExprPoint3{number(in), number(in), number(in)};
}

// The first byte modulo 7 picks the feature, with 6 falling to the thread; a byte of 20 gives a
// thread. Inserting a case or reordering reads changes what stored inputs mean.
part::FeatureKind feature(Input& in) {
  switch (in.byte() % 7) {
    case 0: {
      part::Shell f{number(in), std::nullopt, std::nullopt};
      if (in.flag()) f.open_faces = faces(in);
      return f;
    }
    case 1: {
      part::Draft f{faces(in), number(in), std::nullopt, std::nullopt, std::nullopt};
      if (in.flag()) f.pull = static_cast<part::AxisDirection>(in.byte() % 6);
      if (in.flag()) f.neutral = number(in);
      return f;
    }
    case 2: return part::DeleteFace{faces(in), std::nullopt};
    case 3: return part::OffsetFace{faces(in), number(in), in.flag(), std::nullopt};
    case 4: {
      part::MoveFace f{faces(in), std::nullopt, number(in), in.flag(), std::nullopt};
      f.direction = maybe_vector(in);
      return f;
    }
    case 5: return part::ResizeHole{faces(in), number(in), std::nullopt};
    default: {
      part::Thread f;
      f.faces = faces(in);
      // Two flags are read here: the first decides whether a size is given at all, the second
      // chooses the metric or the inch one.
      if (in.flag()) f.size = in.flag() ? "M6" : "1/4-20 UNC";
      if (in.flag()) f.length = number(in);
      if (in.flag()) f.offset = number(in);
      f.reverse = in.flag();
      return f;
    }
  }
}

void one(std::span<const std::uint8_t> data) {
  Input in(data);
  part::PartDocument document;
  part::ParameterScope scope;
  regen::RegenContext context(kernel(), document, scope);
  auto block = kernel().box({0, 0, 0}, {20, 10, 5}).value();
  if (in.flag()) {
    // Height 5 cuts through the whole block, while 3 leaves 2 of material above the hole.
    auto hole = kernel().cylinder({10, 5, 0}, {0, 0, 1}, 2.5, in.flag() ? 5 : 3).value();
    block = kernel().boolean(block, hole, vantorel::kernel::api::BooleanKind::Cut).value();
  }
  context.bodies.push_back({"b0", "Body 1", block});
  context.next_body_number = 1;
  part::Feature f;
  f.id = "f1";
  f.kind = feature(in);
  // A copy, because evaluation edits the context's own list and the refusal checks need the
  // earlier bodies.
  const std::vector<regen::BodyEntry> before = context.bodies;
  const std::size_t threads = context.threads.with([](auto& t) { return t.size(); });
  const regen::FeatureOutcome outcome = regen::evaluate_feature(context, f);
  const std::size_t threads_after = context.threads.with([](auto& t) { return t.size(); });
  if (!outcome.ok) {
    if (outcome.message.empty()) fail("a refusal without its sentence", data);
    // Compared before the loop, which indexes the current list by the old count and would run past
    // a shorter one.
    if (context.bodies.size() != before.size()) fail("a refusal changed the body list", data);
    for (std::size_t i = 0; i < before.size(); ++i)
      if (!context.bodies[i].body.same_shape(before[i].body)) fail("a refusal changed a body", data);
    if (threads_after != threads) fail("a refusal recorded a thread", data);
    return;
  }
  if (!outcome.note || outcome.note->empty()) fail("a success without its note", data);
  // Only thread features are held to a count here: with 0 records before, there must be 1 after.
  if (part::feature_body<part::Thread>(f.kind) != nullptr && threads_after != threads + 1)
    fail("a thread feature did not record one thread", data);
  // An empty body list passes, since there is nothing left to measure.
  for (const auto& body : context.bodies) {
    auto box = kernel().bounding_box(body.body);
    if (!box || box.value().empty()) fail("an edited body has no bounding box", data);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(body_edit) { return vantorel::fuzz::run(argc, argv, "body_edit", one); }
