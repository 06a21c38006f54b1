#include "core/document/store/interference.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "base/number_text.hpp"
#include "core/document/loading/component_loader.hpp"
#include "core/document/loading/testing/loading_test_support.hpp"
#include "core/document/loading/testing/store_test_support.hpp"
#include "core/regen/imports/step_content_key.hpp"

namespace vantorel::core::document {
namespace {

using testing::assembly_of;
using testing::box_part;
using testing::path_component;

TEST(AssemblyInterference, SettlesAMarginalPairOfOpenPartsExactly) {
  testing::LoadingFolder temp;
  temp.write("block.vtpt", box_part("block"));
  // 10 mm long but 12 mm across, so that no face plane is shared.
  temp.write("wide.vtpt",
             R"({"schema":"vantorel.part/1","name":"wide","units":"mm","features":[)"
             R"({"id":"f1","type":"box","size":[10,12,12],"corner":[0,-1,-1]}]})");
  const auto store = std::make_shared<ModelStore>(testing::real_kernel());
  const std::string id = testing::open_assembly_text(
      *store,
      assembly_of("pair",
                  path_component("c1", "block.vtpt", R"(,"fixed":true)") + "," +
                      path_component("c2", "wide.vtpt",
                                     R"(,"fixed":true,"transform":{"position":[9.95,0,0]})")),
      temp.path);
  ASSERT_FALSE(id.empty());

  const auto report = check_interference(*store, id, std::nullopt);
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(report->checked_pairs, 1u);
  ASSERT_EQ(report->pairs.size(), 1u);
  const assembly::InterferencePair& pair = report->pairs[0];
  EXPECT_EQ(pair.a, "c1");
  EXPECT_EQ(pair.b, "c2");
  EXPECT_TRUE(pair.exact);
  EXPECT_NEAR(pair.volume, 5.0, 1e-6);
  EXPECT_EQ(pair.classification, assembly::PairClassification::kClash);
  EXPECT_EQ(report->method, "mesh+exact");

  const auto unknown = check_interference(*store, id, std::vector<std::string>{"zz"});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, operation::ErrorCode::kBadRequest);
  EXPECT_EQ(unknown.error().message, "no component 'zz'");

  const std::string part_id = testing::open_small_part(*store);
  const auto not_assembly = check_interference(*store, part_id, std::nullopt);
  ASSERT_FALSE(not_assembly);
  EXPECT_EQ(not_assembly.error().message, "model '" + part_id + "' is not an assembly");
}

TEST(AssemblyInterference, StepComponentsAreImportedAgainForTheExactStage) {
  testing::LoadingFolder temp;
  const auto& ops = *testing::real_kernel()->operations();
  const kernel::api::ShapeHandle box = ops.box({0, 0, 0}, {10, 10, 10}).value();
  const std::string step_text = ops.step_export(std::span<const kernel::api::ShapeHandle>(&box, 1), "block").value();
  temp.write("block.step", step_text);
  temp.write("wide.vtpt",
             R"({"schema":"vantorel.part/1","name":"wide","units":"mm","features":[)"
             R"({"id":"f1","type":"box","size":[10,12,12],"corner":[0,-1,-1]}]})");
  const auto store = std::make_shared<ModelStore>(testing::real_kernel());
  auto open = std::make_shared<OpenAssembly>();
  open->document = assembly::AssemblyDocument::deserialize(
                       assembly_of("pair", R"({"id":"c1","source":{"step":"block.step"},"fixed":true},)" +
                                               path_component("c2", "wide.vtpt",
                                                              R"(,"fixed":true,"transform":{"position":[9.95,0,0]})")))
                       .value();
  auto regenerated = regenerate_assembly_guarded(*store, open->document, temp.path, std::nullopt);
  ASSERT_TRUE(regenerated) << regenerated.error();
  ASSERT_FALSE(regenerated->components[0].source->bodies.at(0).solid);  // loaded mesh-only
  open->result = std::make_shared<const assembly::regen::AssemblyRegenResult>(std::move(regenerated).value());
  const std::string id = store->next_model_id();
  store->add_model({id, open});

  const auto report = check_interference(*store, id, std::nullopt);
  ASSERT_TRUE(report) << report.error().message;
  ASSERT_EQ(report->pairs.size(), 1u);
  EXPECT_TRUE(report->pairs[0].exact);
  EXPECT_NEAR(report->pairs[0].volume, 5.0, 1e-6);
  // The re-import is kept for later checks.
  const std::vector<std::uint8_t> bytes(step_text.begin(), step_text.end());
  EXPECT_TRUE(store->imports()->get(regen::step_content_key(bytes)));

  // Moved away, the file cannot be read again: the pair stays marginal.
  std::filesystem::rename(temp.path / "block.step", temp.path / "moved.step");
  const auto moved = check_interference(*store, id, std::nullopt);
  ASSERT_TRUE(moved) << moved.error().message;
  ASSERT_EQ(moved->pairs.size(), 1u);
  EXPECT_FALSE(moved->pairs[0].exact);
  EXPECT_EQ(moved->pairs[0].classification, assembly::PairClassification::kMarginal);
}

// An enclosure X × Y × Z with every edge rounded R and shelled t open at
// the top ends its walls in knife edges around the sharp opening of
// X − 2R by Y − 2R at z = Z: seen across a wall, measured outward from the
// opening's edge and upward from the round's centre line (w = z − Z + R),
// the wall lies between the inner round √((R − t)² − w²), the inner face
// rising straight from w = R − t (at 0), and the outer round √(R² − w²).
// Its lid is a plate with a lip d deep below it (3 unless said), c = 0.2
// inside the opening. Moved by s across a wall, the lip reaches s − c beyond
// the opening and cuts into the wall over its length L along it.
struct Enclosure {
  double x, y, z, round, wall;
  static constexpr double kClearance = 0.2;
  static constexpr double kLip = 3;

  std::string box_part() const {
    using base::plain_number;
    return R"({"schema":"vantorel.part/1","name":"enclosure","units":"mm","features":[)"
           R"({"id":"f1","type":"box","size":[)" +
           plain_number(x) + "," + plain_number(y) + "," + plain_number(z) + R"(],"corner":[)" +
           plain_number(-x / 2) + "," + plain_number(-y / 2) +
           R"(,0]},)"
           R"({"id":"f2","type":"fillet","edges":{"all":true},"radius":)" +
           plain_number(round) + R"(},{"id":"f3","type":"shell","thickness":)" +
           plain_number(wall) + R"(,"openFaces":{"plane":"max_z"}}]})";
  }
  // The lid in its own frame: the plate on z = 0, the lip below it.
  std::string lid_part(double lip = kLip) const {
    using base::plain_number;
    const double lx = x - 2 * round - 2 * kClearance, ly = y - 2 * round - 2 * kClearance;
    return R"({"schema":"vantorel.part/1","name":"lid","units":"mm","features":[)"
           R"({"id":"f1","type":"box","size":[)" +
           plain_number(x) + "," + plain_number(y) + R"(,3],"corner":[)" + plain_number(-x / 2) +
           "," + plain_number(-y / 2) + R"(,0]},{"id":"f2","type":"box","size":[)" +
           plain_number(lx) + "," + plain_number(ly) + "," + plain_number(lip) + R"(],"corner":[)" +
           plain_number(-lx / 2) + "," + plain_number(-ly / 2) + "," + plain_number(-lip) +
           R"(],"operation":"add"}]})";
  }
  // The volume the lip shares with the wall when moved by s across it:
  // L times the section's area between the lip's bottom (w = R − d, above
  // the rounds' centre line) and the knife edge (w = R).
  double lip_in_wall(double s, double length, double lip = kLip) const {
    const auto quarter = [](double w, double r) {  // ∫₀ʷ √(r² − u²) du
      return 0.5 * (w * std::sqrt(r * r - w * w) + r * r * std::asin(std::min(w / r, 1.0)));
    };
    const double reach = s - kClearance;
    if (reach <= 0) return 0;
    const double inner_round = round - wall;
    // Below the straight inner face the lip meets the inner round from w0
    // up, where √((R − t)² − w0²) = reach, or from its own bottom.
    const double w0 =
        std::max(round - lip, std::sqrt(std::max(0.0, inner_round * inner_round - reach * reach)));
    const double lower =
        reach * (inner_round - w0) - (quarter(inner_round, inner_round) - quarter(w0, inner_round));
    // Above it the outer round cuts the reach off from w1 up.
    const double w1 = std::sqrt(round * round - reach * reach);
    const double upper = reach * (w1 - inner_round) + (quarter(round, round) - quarter(w1, round));
    return length * (lower + upper);
  }
  // Along x the lip runs beside the walls at ±y, and the other way round.
  double lip_length(bool along_x) const { return (along_x ? y : x) - 2 * round - 2 * kClearance; }
};

// R·p for the rotation of `degrees` about x, then y, then z, as placements
// read them.
std::array<double, 3> turned(const std::array<double, 3>& degrees, const std::array<double, 3>& p) {
  const double k = std::numbers::pi / 180;
  const double cx = std::cos(degrees[0] * k), sx = std::sin(degrees[0] * k);
  const double cy = std::cos(degrees[1] * k), sy = std::sin(degrees[1] * k);
  const double cz = std::cos(degrees[2] * k), sz = std::sin(degrees[2] * k);
  const std::array<double, 3> a{p[0], cx * p[1] - sx * p[2], sx * p[1] + cx * p[2]};
  const std::array<double, 3> b{cy * a[0] + sy * a[2], a[1], -sy * a[0] + cy * a[2]};
  return {cz * b[0] - sz * b[1], sz * b[0] + cz * b[1], b[2]};
}

// The lid pushed sideways into its enclosure's rounded, shelled rim shares
// the closed form's volume, settled exactly (it touches the rim's knife
// edges elsewhere, which the kernel cannot intersect as they stand); only
// resting on the rim or flush with the opening it shares nothing.
TEST(AssemblyInterference, ALidPushedIntoItsEnclosureIsSettledExactly) {
  const Enclosure enclosures[] = {
      {80, 60, 40, 5, 2}, {100, 50, 30, 4, 1.5}, {80, 60, 40, 5, 1}, {80, 60, 40, 4, 2}};
  struct Case {
    const char* what;
    std::size_t enclosure;
    double dx, dy;                   // the lid's move in the enclosure's frame
    std::array<double, 3> rotation;  // of both parts, degrees
    bool lid_first;                  // the lid is the first component
    double lip = Enclosure::kLip;
  };
  const Case cases[] = {
      {"moved 2 along +x", 0, 2, 0, {0, 0, 0}, false},
      {"moved 1 along +x", 0, 1, 0, {0, 0, 0}, false},
      {"moved 2 along +y", 0, 0, 2, {0, 0, 0}, false},
      {"moved 1 along +y", 0, 0, 1, {0, 0, 0}, false},
      {"moved 1 along +x, the lid first", 0, 1, 0, {0, 0, 0}, true},
      {"both turned 90° about z, moved 1 along +x", 0, 1, 0, {0, 0, 90}, false},
      {"both turned 90° about z, moved 2 along +y", 0, 0, 2, {0, 0, 90}, false},
      {"both turned 30° about z, moved 1 along +x", 0, 1, 0, {0, 0, 30}, false},
      {"both turned 90° about x, moved 1 along +y", 0, 0, 1, {90, 0, 0}, false},
      {"resting", 0, 0, 0, {0, 0, 0}, false},
      {"lip flush with the opening", 0, Enclosure::kClearance, 0, {0, 0, 0}, false},
      {"another size: moved 1 along +x", 1, 1, 0, {0, 0, 0}, false},
      {"another size: moved 2 along +y", 1, 0, 2, {0, 0, 0}, false},
      {"a thin wall: moved 1 along +x", 2, 1, 0, {0, 0, 0}, false},
      {"a thin wall: moved 2 along +y", 2, 0, 2, {0, 0, 0}, false},
      // Moved 1.9 across the inner round of 2, the lip's bottom edge at the
      // depth 3 runs 0.03 inside the round, its side crossing it 0.05 above
      // that edge.
      {"R 4: moved 1.9 along +x, the lip's edge by the inner round", 3, 1.9, 0, {0, 0, 0}, false},
      {"R 4: moved 1.9 along +y, the lip's edge by the inner round", 3, 0, 1.9, {0, 0, 0}, false},
      {"R 4: moved 1.9 along +x, the lid first", 3, 1.9, 0, {0, 0, 0}, true},
      {"R 4: moved 1.9 along +x, the lip 2.9 deep", 3, 1.9, 0, {0, 0, 0}, false, 2.9},
      {"R 4: moved 1.9 along +x, the lip 2.99 deep", 3, 1.9, 0, {0, 0, 0}, false, 2.99},
      {"R 4: moved 1.9 along +x, the lip 3.01 deep", 3, 1.9, 0, {0, 0, 0}, false, 3.01},
      {"R 4: moved 1.9 along +x, the lip 3.05 deep", 3, 1.9, 0, {0, 0, 0}, false, 3.05},
  };
  const auto store = std::make_shared<ModelStore>(testing::real_kernel());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Enclosure& e = enclosures[c.enclosure];
    testing::LoadingFolder temp;
    temp.write("enclosure.vtpt", e.box_part());
    temp.write("lid.vtpt", e.lid_part(c.lip));
    const auto transform = [&](const std::array<double, 3>& at) {
      using base::plain_number;
      return R"(,"fixed":true,"transform":{"position":[)" + plain_number(at[0]) + "," +
             plain_number(at[1]) + "," + plain_number(at[2]) + R"(],"rotation":[)" +
             plain_number(c.rotation[0]) + "," + plain_number(c.rotation[1]) + "," +
             plain_number(c.rotation[2]) + "]}";
    };
    const std::string box = path_component("box", "enclosure.vtpt", transform({0, 0, 0}));
    const std::string lid =
        path_component("lid", "lid.vtpt", transform(turned(c.rotation, {c.dx, c.dy, e.z})));
    const std::string id = testing::open_assembly_text(
        *store, assembly_of("closed", c.lid_first ? lid + "," + box : box + "," + lid), temp.path);
    ASSERT_FALSE(id.empty());

    const auto report = check_interference(*store, id, std::nullopt);
    ASSERT_TRUE(report) << report.error().message;
    const double shared = e.lip_in_wall(std::max(c.dx, c.dy), e.lip_length(c.dx > 0), c.lip);
    if (shared == 0) {  // a touch: no overlap, at most a contact
      EXPECT_TRUE(report->pairs.empty());
      continue;
    }
    ASSERT_EQ(report->pairs.size(), 1u);
    const assembly::InterferencePair& pair = report->pairs[0];
    EXPECT_TRUE(pair.exact);
    EXPECT_EQ(pair.classification, assembly::PairClassification::kClash);
    EXPECT_NEAR(pair.volume, shared, 1e-6 * shared);
    EXPECT_EQ(report->method, "mesh+exact");
  }
}

}  // namespace
}  // namespace vantorel::core::document
