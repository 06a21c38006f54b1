#include "core/assembly/interference/interference_check.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "base/json/json.hpp"
#include "core/assembly/regen/testing/regen_test_support.hpp"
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

// Blocks placed by mates share face planes; their overlap is still found.
// Two 10 mm blocks overlap along x with their side faces in common planes
// on one, two or three sides; the tolerance is set small enough for each
// overlap to be marginal, so the exact stage settles it. The volume is the
// exact one within 1e-6; only an overlap thinner than the kernel's finest
// tolerance (1e-5 here: the kernel refuses it) may be the mesh estimate,
// marked as such. Never 0 and "contact".
TEST(InterferenceCheckTest, OverlapsOfBlocksWithCoplanarSideFacesKeepTheirVolume) {
  struct Case {
    double overlap;
    double scale;  // sets the tolerance t = scale · 1e-4
    bool exact;    // the kernel resolves it
  };
  struct Sides {
    const char* what;
    Point3 lo, hi;  // of the second block, before its shift along x
  };
  const Case overlaps[] = {{0.05, 100, true}, {1e-3, 1, true}, {1e-5, 0.01, false}};
  const Sides sides[] = {
      {"one side", {0, 0, -1}, {10, 12, 11}},
      {"two sides", {0, 0, 0}, {10, 12, 12}},
      {"three sides", {0, 0, 0}, {10, 10, 12}},
  };
  const FailingOps plain(FailingOps::Fail::kNone);
  for (const Case& c : overlaps) {
    for (const Sides& side : sides) {
      AssemblyRegenResult r;
      r.scale = c.scale;
      auto second = std::make_shared<LoadedSource>();
      second->key = second->name = "second";
      second->bodies.push_back(box_body("b0", side.lo, side.hi, true));
      r.components.push_back(placed("c1", bar(10)));
      r.components.push_back(placed("c2", second, {10 - c.overlap, 0, 0}));
      const auto report = check_interference(r, std::nullopt, &plain, {}).value();
      const double expected = c.overlap * 100;
      const std::string row = std::to_string(c.overlap) + " " + side.what;
      ASSERT_EQ(report.pairs.size() + report.contacts.size(), 1u) << row;
      const InterferencePair& p = report.pairs.empty() ? report.contacts[0] : report.pairs[0];
      EXPECT_TRUE(p.exact || !c.exact) << row;
      if (p.exact) {
        EXPECT_NEAR(p.volume, expected, 1e-6 * expected) << row;
      } else {
        // The display meshes hold single-precision positions: about 1e-6 mm
        // near 10 mm, over the 100 mm² of the overlap's face.
        EXPECT_NEAR(p.volume, expected, 1e-2 * expected + 1e-4) << row;
        EXPECT_EQ(p.classification, PairClassification::kMarginal) << row;
      }
    }
  }
}

// A box 80 × 50 × 30 rounded 3 on every edge and shelled 2 open at the top
// ends its walls in knife edges at z = 30 (the outer round runs up into
// that plane where the inner rim rises straight from the inner round). A
// lid 80 × 50 × 3 resting on it shares nothing; sunk into it by d it shares
// the walls above 30 − d: per height z the rounded rectangle of straight
// sides 74 and 44 and corner radius ρ = √(9 − (z − 27)²) less the sharp
// 74 × 44 opening, (2 · 118 ρ + π ρ²) in all.
TEST(InterferenceCheckTest, ALidOnAShelledRoundedBoxSettlesExactly) {
  constexpr double pi = 3.14159265358979323846;
  const auto& k = ops();
  const ShapeHandle block = k.box({-40, -25, 0}, {40, 25, 30}).value();
  std::vector<std::uint32_t> edges;
  for (const kernel::api::ListedEdge& e : k.edge_listing(block).value()) edges.push_back(e.index);
  const ShapeHandle rounded = k.fillet(block, edges, 3, kernel::api::EdgeBlend::Fillet).value();
  std::vector<std::uint32_t> top;
  for (const kernel::api::ListedFace& f : k.face_listing(rounded).value())
    if (f.planar && f.normal && f.normal->z > 0.99) top.push_back(f.index);
  ASSERT_EQ(top.size(), 1u);
  const ShapeHandle enclosure = k.shell(rounded, 2, top).value();
  const auto source = [&](std::string name, const ShapeHandle& shape) {
    auto m = std::make_shared<LoadedSource>();
    m->key = m->name = name;
    regen::SourceBody body;
    body.id = "b0";
    body.name = name;
    body.solid = shape;
    auto mesh = k.tessellation(shape, 0.05).value();
    body.kdm = std::make_shared<const std::vector<std::uint8_t>>(
        kernel::api::encode_kdm_buffer(mesh).value());
    body.mesh = std::make_shared<const kernel::meshing::DisplayMesh>(std::move(mesh));
    body.bounds = k.bounding_box(shape).value();
    m->bodies.push_back(std::move(body));
    return SourceHandle(m);
  };
  const auto shared_above = [&](double d) {
    // ∫ over w = z − 27 from 3 − d to 3 of 236 ρ + π ρ², ρ = √(9 − w²).
    const auto rho_integral = [](double w) {
      return 0.5 * (w * std::sqrt(9 - w * w) + 9 * std::asin(w / 3));
    };
    const auto rho2_integral = [](double w) { return 9 * w - w * w * w / 3; };
    const double w0 = 3 - d;
    return 236 * (rho_integral(3) - rho_integral(w0)) + pi * (rho2_integral(3) - rho2_integral(w0));
  };
  struct Lid {
    const char* what;
    double sunk;
    double shift;  // along x
  };
  const Lid lids[] = {{"resting", 0, 0},
                      {"resting, moved 1 along x", 0, 1},
                      {"sunk 0.2", 0.2, 0},
                      {"sunk 0.5", 0.5, 0}};
  const FailingOps plain(FailingOps::Fail::kNone);
  for (const Lid& lid : lids) {
    SCOPED_TRACE(lid.what);
    const double z = 30 - lid.sunk;
    const ShapeHandle plate = k.box({-40 + lid.shift, -25, z}, {40 + lid.shift, 25, z + 3}).value();
    AssemblyRegenResult r;
    r.scale = 100;
    r.components.push_back(placed("box", source("box", enclosure)));
    r.components.push_back(placed("lid", source("lid", plate)));
    const auto report = check_interference(r, std::nullopt, &plain, {}).value();
    // A lid that only rests on the rim may share nothing even on the meshes.
    if (lid.sunk == 0 && report.pairs.empty() && report.contacts.empty()) continue;
    ASSERT_EQ(report.pairs.size() + report.contacts.size(), 1u);
    const InterferencePair& p = report.pairs.empty() ? report.contacts[0] : report.pairs[0];
    EXPECT_TRUE(p.exact);
    if (lid.sunk == 0) {
      EXPECT_EQ(p.classification, PairClassification::kContact);
      EXPECT_EQ(p.volume, 0.0);
    } else {
      EXPECT_EQ(p.classification, PairClassification::kClash);
      EXPECT_NEAR(p.volume, shared_above(lid.sunk), 1e-6);
    }
  }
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


TEST(InterferenceCheckTest, ClashPairsSortInATotalOrderWithVolumesThatAreNoNumbersLast) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* a;
    const char* b;
    double volume;
  };
  const Row given[] = {{"c4", "c5", nan}, {"c1", "c2", 5}, {"c1", "c3", nan}, {"c2", "c3", 7},
                       {"c1", "c4", inf}, {"c2", "c4", 5}, {"c0", "c9", nan}, {"c3", "c4", 0}};
  std::vector<InterferencePair> pairs;
  for (const Row& r : given) {
    InterferencePair p;
    p.a = r.a;
    p.b = r.b;
    p.volume = r.volume;
    pairs.push_back(p);
  }
  sort_clash_pairs(pairs);
  const std::vector<std::string> expected = {"c2-c3", "c1-c2", "c2-c4", "c3-c4", "c0-c9", "c1-c3", "c1-c4", "c4-c5"};
  std::vector<std::string> got;
  for (const InterferencePair& p : pairs) got.push_back(p.a + "-" + p.b);
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace vantorel::core::assembly
