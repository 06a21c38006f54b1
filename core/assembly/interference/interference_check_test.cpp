#include "core/assembly/interference/interference_check.hpp"

#include <gtest/gtest.h>

#include <map>

#include "base/json/json.hpp"
#include "core/assembly/regen/regen_test_support.hpp"
#include "kernel/api/forwarding_operations.hpp"

namespace vantorel::core::assembly {
namespace {

using kernel::api::KernelResult;
using kernel::api::ShapeHandle;
using kernel::core::Point3;
using regen::AssemblyRegenResult;
using regen::ComponentState;
using regen::LoadedSource;
using regen::SourceHandle;
using regen::testing::box_body;
using regen::testing::ops;

ComponentState placed(std::string id, SourceHandle source, solver::Vec3 at = {0, 0, 0},
                      refs::ComponentLoadState state = refs::ComponentLoadState::kOk) {
  ComponentState c;
  c.name = "N" + id;
  c.id = std::move(id);
  c.state = state;
  c.source = std::move(source);
  c.placement.translation = at;
  return c;
}

// A bar along x of a 10 mm square section, or of a 12 mm one around it
// (so that two bars share no face plane, which the kernel's booleans
// refuse).
SourceHandle bar(double length, bool exact = true, bool wide = false) {
  auto m = std::make_shared<LoadedSource>();
  m->key = m->name = "bar";
  const double lo = wide ? -1 : 0;
  const double hi = wide ? 11 : 10;
  m->bodies.push_back(box_body("b0", {0, lo, lo}, {length, hi, hi}, exact));
  m->kind = exact ? ComponentSourceKind::kPart : ComponentSourceKind::kStep;
  if (!exact) m->source_path = wide ? "/parts/wide.step" : "/parts/bar.step";
  return m;
}

AssemblyRegenResult two_bars(double overlap, double length, bool exact = true) {
  AssemblyRegenResult r;
  r.scale = 100;
  r.components.push_back(placed("c1", bar(length, exact)));
  r.components.push_back(placed("c2", bar(length, exact, true), {length - overlap, 0, 0}));
  return r;
}

TEST(InterferenceCheckTest, DepthAtScaleHundredGivesContactMarginalOrClash) {
  struct Case {
    double overlap;
    std::size_t pairs;
    std::size_t contacts;
    PairClassification kind;
  };
  const Case cases[] = {
      {0.015, 0, 1, PairClassification::kContact},
      {0.05, 1, 0, PairClassification::kMarginal},
      {5.0, 1, 0, PairClassification::kClash},
      {-1.0, 0, 0, PairClassification::kClash},  // apart: dropped by the box test
  };
  for (const Case& c : cases) {
    const auto report = check_interference(two_bars(c.overlap, 100), std::nullopt, nullptr, {}).value();
    EXPECT_DOUBLE_EQ(report.tolerance, 0.01);
    EXPECT_EQ(report.checked_pairs, 1u);
    EXPECT_EQ(report.method, "mesh");
    ASSERT_EQ(report.pairs.size(), c.pairs) << c.overlap;
    ASSERT_EQ(report.contacts.size(), c.contacts) << c.overlap;
    if (c.pairs + c.contacts == 0) continue;
    const InterferencePair& p = c.pairs ? report.pairs[0] : report.contacts[0];
    EXPECT_EQ(p.classification, c.kind) << c.overlap;
    EXPECT_NEAR(p.depth, c.overlap, 1e-6) << c.overlap;
    EXPECT_NEAR(p.volume, c.overlap * 100, 1e-3 * c.overlap * 100) << c.overlap;
    EXPECT_FALSE(p.exact);
    EXPECT_EQ(p.a_name, "Nc1");
  }
}

// Fails one kind of kernel call of the exact stage.
struct FailingOps : kernel::api::ForwardingOperations {
  enum class Fail { kNone, kTransform, kIntersect, kVolume } fail;
  FailingOps(Fail f) : ForwardingOperations(ops()), fail(f) {}
  KernelResult<ShapeHandle> transform(const ShapeHandle& s, const kernel::api::Matrix4& m) const override {
    if (fail == Fail::kTransform) return base::Err(kernel::api::KernelError::invalid("no placement"));
    return ForwardingOperations::transform(s, m);
  }
  KernelResult<ShapeHandle> boolean(const ShapeHandle& a, const ShapeHandle& b, kernel::api::BooleanKind k) const override {
    if (fail == Fail::kIntersect) return base::Err(kernel::api::KernelError::invalid("coincident faces"));
    return ForwardingOperations::boolean(a, b, k);
  }
  KernelResult<kernel::api::MassProperties> mass_properties(const ShapeHandle& s) const override {
    if (fail == Fail::kVolume) return base::Err(kernel::api::KernelError::invalid("no volume"));
    return ForwardingOperations::mass_properties(s);
  }
};

TEST(InterferenceCheckTest, MarginalPairsSettleExactlyOrStayMarginal) {
  using Fail = FailingOps::Fail;
  for (const Fail fail : {Fail::kNone, Fail::kTransform, Fail::kIntersect, Fail::kVolume}) {
    const FailingOps kernel_ops(fail);
    const auto report = check_interference(two_bars(0.05, 10), std::nullopt, &kernel_ops, {}).value();
    ASSERT_EQ(report.pairs.size(), 1u);
    const InterferencePair& p = report.pairs[0];
    if (fail == Fail::kNone) {
      EXPECT_TRUE(p.exact);
      EXPECT_NEAR(p.volume, 5.0, 1e-6);
      EXPECT_EQ(p.classification, PairClassification::kClash);
      EXPECT_EQ(report.method, "mesh+exact");
    } else {
      EXPECT_FALSE(p.exact) << static_cast<int>(fail);
      EXPECT_EQ(p.classification, PairClassification::kMarginal);
      EXPECT_EQ(report.method, "mesh");
    }
  }
  // Exact solids that share nothing (the kernel refuses the empty
  // intersection) settle as a contact of volume 0.
  const FailingOps plain(Fail::kNone);
  auto sliver = two_bars(0.05, 10);
  sliver.components[1].source = [] {
    auto m = std::make_shared<LoadedSource>();
    m->key = m->name = "shifted";
    auto body = box_body("b0", {0, -1, -1}, {10, 11, 11}, true);
    body.solid = ops().box({0.1, -1, -1}, {10, 11, 11}).value();
    m->bodies.push_back(std::move(body));
    return m;
  }();
  const auto settled = check_interference(sliver, std::nullopt, &plain, {}).value();
  EXPECT_TRUE(settled.pairs.empty());
  ASSERT_EQ(settled.contacts.size(), 1u);
  EXPECT_TRUE(settled.contacts[0].exact);
  EXPECT_EQ(settled.contacts[0].volume, 0.0);
  EXPECT_EQ(settled.method, "mesh+exact");
}

TEST(InterferenceCheckTest, StepPartsAreImportedAgainOncePerPath) {
  const FailingOps plain(FailingOps::Fail::kNone);
  struct Case {
    const char* what;
    Point3 imported_hi;
    bool available;
    bool exact;
  };
  const Case cases[] = {
      {"the same body", {10, 10, 10}, true, true},
      {"the body changed", {12, 10, 10}, true, false},
      {"the file is gone", {10, 10, 10}, false, false},
  };
  for (const Case& c : cases) {
    std::map<std::filesystem::path, int> loads;
    const StepModelLoader loader =
        [&](const std::filesystem::path& path) -> std::shared_ptr<const kernel::api::StepImportResult> {
      ++loads[path];
      if (!c.available) return nullptr;
      const bool wide = path == "/parts/wide.step";
      auto model = std::make_shared<kernel::api::StepImportResult>();
      model->bodies.push_back({"Other", ops().box({0, 0, 0}, {1, 1, 1}).value()});
      model->bodies.push_back({"Box", ops().box({0, wide ? -1.0 : 0.0, wide ? -1.0 : 0.0},
                                                {c.imported_hi.x, c.imported_hi.y + (wide ? 1 : 0),
                                                 c.imported_hi.z + (wide ? 1 : 0)})
                                          .value()});
      return model;
    };
    // c1 meets a wide bar on either side: its file is still read once.
    AssemblyRegenResult r = two_bars(0.05, 10, false);
    r.components.push_back(placed("c3", bar(10, false, true), {-9.95, 0, 0}));
    const auto report = check_interference(r, std::nullopt, &plain, loader).value();
    ASSERT_EQ(report.pairs.size(), 2u) << c.what;
    for (const InterferencePair& p : report.pairs) {
      EXPECT_EQ(p.exact, c.exact) << c.what;
      if (c.exact) {
        EXPECT_NEAR(p.volume, 5.0, 1e-6) << c.what;
      }
    }
    // Once c1 cannot be resolved its partners are not looked at.
    std::map<std::filesystem::path, int> expected{{"/parts/bar.step", 1}};
    if (c.exact) expected["/parts/wide.step"] = 1;
    EXPECT_EQ(loads, expected) << c.what;
  }
}

TEST(InterferenceCheckTest, SubAssemblyPartsAndTheComponentFilter) {
  // A frame holding a plate and a pin through it, placed as s1; a block c2 apart.
  auto frame = std::make_shared<LoadedSource>();
  frame->key = frame->name = "frame";
  frame->kind = ComponentSourceKind::kAssembly;
  frame->bodies.push_back(box_body("plate.b0", {0, 0, 0}, {20, 20, 5}, true));
  frame->bodies.push_back(box_body("pin.b0", {8, 8, -5}, {12, 12, 10}, true));
  frame->bodies.push_back(box_body("pin.b1", {8, 8, 10}, {12, 12, 12}, true));
  frame->members.push_back({"plate", "Plate", nullptr, {}});
  frame->members.push_back({"pin", "Pin", nullptr, {}});
  AssemblyRegenResult r;
  r.scale = 100;
  r.components.push_back(placed("s1", frame));
  r.components.push_back(placed("c2", bar(10), {100, 0, 0}));
  r.components.push_back(placed("c3", nullptr, {}, refs::ComponentLoadState::kSuppressed));

  const std::vector<PartInstance> instances = build_part_instances(r);
  ASSERT_EQ(instances.size(), 3u);
  EXPECT_EQ(instances[0].id, "s1/plate");
  EXPECT_EQ(instances[1].id, "s1/pin");
  EXPECT_EQ(instances[1].name, "Ns1 \u203a Pin");
  EXPECT_EQ(instances[1].triangles.size(), 24u);  // both bodies of the pin
  EXPECT_DOUBLE_EQ(instances[1].box.max[2], 12.0);

  struct Case {
    std::optional<std::vector<std::string>> ids;
    std::uint64_t checked;
    std::size_t clashes;
  };
  const Case cases[] = {
      {std::nullopt, 3, 1},
      {std::vector<std::string>{"s1"}, 3, 1},
      {std::vector<std::string>{"s1/pin"}, 2, 1},
      {std::vector<std::string>{"c2"}, 2, 0},
      {std::vector<std::string>{"c3"}, 0, 0},
      {std::vector<std::string>{}, 0, 0},
  };
  for (const Case& c : cases) {
    const auto report = check_interference(r, c.ids, nullptr, {}).value();
    EXPECT_EQ(report.checked_pairs, c.checked);
    ASSERT_EQ(report.pairs.size(), c.clashes);
    if (c.clashes) {
      EXPECT_EQ(report.pairs[0].a, "s1/plate");
      EXPECT_EQ(report.pairs[0].b, "s1/pin");
      EXPECT_NEAR(report.pairs[0].volume, 80.0, 0.5);
    }
  }
  const auto unknown = check_interference(r, std::vector<std::string>{"s1", "s9"}, nullptr, {});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "no component 's9'");
  EXPECT_FALSE(check_interference(r, std::vector<std::string>{"s"}, nullptr, {}));
}

TEST(InterferenceCheckTest, PairsListLargestVolumeFirstAndWriteTheirMembers) {
  AssemblyRegenResult r;
  r.scale = 100;
  r.components.push_back(placed("c1", bar(10)));
  r.components.push_back(placed("c2", bar(10), {9, 0, 0}));   // 100 mm³
  r.components.push_back(placed("c3", bar(10), {-5, 0, 0}));  // 500 mm³ with c1
  const auto report = check_interference(r, std::nullopt, nullptr, {}).value();
  ASSERT_EQ(report.pairs.size(), 2u);
  EXPECT_EQ(report.pairs[0].b, "c3");
  EXPECT_EQ(report.pairs[1].b, "c2");

  InterferenceReport small;
  small.tolerance = 0.01;
  InterferencePair p;
  p.a = "a";
  p.b = "b";
  p.a_name = "A";
  p.b_name = "B";
  p.volume = 2;
  p.depth = 0.5;
  p.span = 1;
  p.classification = PairClassification::kMarginal;
  p.bbox = Box3{{0, 0, 0}, {1, 2, 3}};
  small.pairs.push_back(p);
  EXPECT_EQ(base::json::to_text(to_json_value(small)),
            R"({"checkedPairs":0,"contacts":[],"method":"mesh","ms":0.0,"pairs":[{"a":"a","aName":"A","b":"b","bName":"B",)"
            R"("bbox":{"max":[1.0,2.0,3.0],"min":[0.0,0.0,0.0]},"classification":"marginal","depth":0.5,"exact":false,)"
            R"("span":1.0,"volume":2.0}],"tolerance":0.01})");
}

}  // namespace
}  // namespace vantorel::core::assembly
