// The reader of picked entities and their resolution and measurement under
// mutated texts.
//
// Each input is parsed as JSON and read as an entity reference; an accepted
// reference is resolved against a fixed store (an imported model "m1" with
// one box-shaped display mesh, a box part "m2") and measured alone and
// against a fixed point. Checks:
//   * reading, resolving and measuring never throw; a refusal is one
//     non-empty sentence;
//   * a resolved entity has shapes, and every primitive's group names one;
//   * a measurement's distance is finite and not negative, its angle within
//     [0, 90], and its text is written.
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "core/document/store/entity_resolution.hpp"
#include "core/document/store/measurement.hpp"
#include "core/document/store/part_opening.hpp"
#include "fuzz/harness.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kdm_buffer.hpp"

namespace {

namespace json = vantorel::base::json;
namespace document = vantorel::core::document;
namespace check = vantorel::core::check;

long g_read = 0;
long g_resolved = 0;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

document::ModelStore& fixed_store() {
  static document::ModelStore* store = [] {
    auto* s = new document::ModelStore(vantorel::kernel::adapter::make_kernel());
    const auto& ops = *s->kernel()->operations();
    const auto mesh = ops.tessellation(ops.box({0, 0, 0}, {4, 3, 2}).value(), 0.05).value();
    auto import = std::make_shared<document::OpenImport>();
    import->id = s->next_model_id();
    import->bodies.push_back(
        {"s1", "Shell", std::make_shared<const std::vector<std::uint8_t>>(vantorel::kernel::api::encode_kdm_buffer(mesh).value())});
    s->add_model({import->id, import});
    const char* text = R"({"schema":"vantorel.part/1","name":"p","features":[{"type":"box","size":[5,5,5]}]})";
    (void)document::open_part_file(*s, vantorel::core::part::read_part_document(json::parse(text).value()).value(),
                                   std::nullopt, true, {}, std::nullopt);
    return s;
  }();
  return *store;
}

void check_measurement(const vantorel::base::Result<check::Measurement, vantorel::core::operation::OpError>& m,
                       std::span<const std::uint8_t> input) {
  if (!m) {
    expect(!m.error().message.empty(), "empty refusal of a measurement", input);
    return;
  }
  if (m.value().distance) {
    const double d = m.value().distance->value;
    expect(std::isfinite(d) && d >= 0.0, "distance not finite or negative", input);
  }
  if (m.value().angle) {
    const double a = m.value().angle->degrees;
    expect(a >= 0.0 && a <= 90.0, "angle outside [0, 90]", input);
  }
  expect(!check::measurement_json(m.value()).empty(), "no measurement text", input);
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  auto value = json::parse(text);
  if (!value) return;
  auto ref = document::read_entity_ref(value.value());
  if (!ref) {
    expect(!ref.error().empty(), "empty refusal of an entity reference", input);
    return;
  }
  ++g_read;
  document::ModelStore& store = fixed_store();
  auto resolved = document::resolve_entity(store, "m1", ref.value());
  if (!resolved) {
    expect(!resolved.error().message.empty(), "empty refusal of a resolution", input);
    return;
  }
  ++g_resolved;
  const check::MeasuredEntity& e = resolved.value();
  expect(!e.shapes.empty(), "an entity without shapes", input);
  for (const check::DistancePrimitive& p : e.primitives)
    expect(p.group < e.shapes.size(), "a primitive's group names no shape", input);
  const document::EntityRef origin{check::EntityKind::kPoint, std::nullopt, std::nullopt, std::nullopt,
                                   std::array<double, 3>{0.5, -1, 7}};
  check_measurement(document::measure(store, "m1", ref.value(), std::nullopt), input);
  check_measurement(document::measure(store, "m1", ref.value(), origin), input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(entity_ref) {
  const int code = vantorel::fuzz::run(argc, argv, "entity_ref", one);
  std::fprintf(stderr, "entity_ref: %ld references read, %ld resolved\n", g_read, g_resolved);
  return code;
}
