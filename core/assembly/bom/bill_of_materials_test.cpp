/*
 * Builds small component lists in memory and checks the rows, totals and JSON text that
 * bill_of_materials makes of them. Data runs from BodyFixture lists through model() into shared
 * sources, then through Placed, whose bom() passes the component records and their load states on
 * together. Some tests compare whole JSON texts, others single row fields, where an empty optional
 * means that the value could not be worked out. The structure words and the path text are tested
 * at the end without components.
 */
#include "core/assembly/bom/bill_of_materials.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "base/json/json.hpp"

namespace vantorel::core::assembly {
namespace {

using regen::ComponentState;
using regen::LoadedSource;
using regen::SourceHandle;
using refs::ComponentLoadState;

struct BodyFixture {
  std::optional<double> volume;
  // Name and density. Mass is volume times density over 1000 throughout the expectations, so a
  // volume of 1000 at 2.7 weighs 2.7.
  std::optional<std::pair<std::string, double>> material;
};

// The key doubles as name and as the tail of the path, which is why "pin.vtpt" is expected as
// "/parts/pin.vtpt" in the JSON. Bodies are numbered from b0 in the order given.
std::shared_ptr<LoadedSource> model(std::string key, std::vector<BodyFixture> bodies,
                                    ComponentSourceKind kind = ComponentSourceKind::kPart) {
  auto m = std::make_shared<LoadedSource>();
  m->key = key;
  m->name = key;
  m->kind = kind;
  m->source_path = "/parts/" + key;
  std::size_t n = 0;
  for (const BodyFixture& given : bodies) {
    regen::SourceBody body;
    body.id = "b" + std::to_string(n++);
    body.volume = given.volume;
    // A fixture without a material leaves the appearance unset, so the body has neither a material
    // name nor a density.
    if (given.material) {
      core::regen::BodyAppearance appearance;
      appearance.material = operation::BodyMaterial{"", given.material->first, given.material->second};
      body.appearance = appearance;
    }
    m->bodies.push_back(std::move(body));
  }
  return m;
}

SourceHandle aluminium_part(std::string key, double volume) { return model(std::move(key), {{volume, {{"Aluminium", 2.7}}}}); }

// The two lists run in parallel: add() appends one record to each under the same id, so entry i
// describes component i.
struct Placed {
  std::vector<Component> components;
  std::vector<ComponentState> entries;

  // The returned reference points into entries and can dangle after the next add(), which may
  // reallocate the vector. Use it at once, as the tests do to set an override material.
  ComponentState& add(std::string id, SourceHandle source, ComponentSource from = ComponentSource::of_path("p"),
                      ComponentLoadState state = ComponentLoadState::kOk) {
    Component c;
    // Copied rather than moved, because the same id is moved into the entry below.
    c.id = id;
    c.source = std::move(from);
    components.push_back(std::move(c));
    ComponentState e;
    e.id = std::move(id);
    e.state = state;
    e.source = std::move(source);
    entries.push_back(std::move(e));
    return entries.back();
  }
  BillOfMaterials bom(BomStructure structure = BomStructure::kTop, std::optional<double> density = std::nullopt) const {
    return bill_of_materials(components, entries, density, structure);
  }
};

std::string text(const BillOfMaterials& bom) { return base::json::to_text(to_json_value(bom)); }

// A sub-assembly of one plate and two pins, placed twice (s1, s2).
Placed plate_and_pins() {
  // The frame's own bodies add up to 520 of steel, so one unit weighs 520 * 7.85 / 1000 = 4.082.
  // Its members weigh 2.7 + 2 * 0.0785 = 2.857. The two figures differ on purpose of comparison: a
  // total shows whether it was taken from the assembly's bodies or from its members.
  auto sub = model("frame.vtas", {{500.0, {{"Steel", 7.85}}}, {10.0, {{"Steel", 7.85}}}, {10.0, {{"Steel", 7.85}}}},
                   ComponentSourceKind::kAssembly);
  const SourceHandle plate = aluminium_part("plate.vtpt", 1000.0);
  const SourceHandle pin = model("pin.vtpt", {{10.0, {{"Steel", 7.85}}}});
  // Both pins share one source, so they fall into one row with a quantity of 2 per frame.
  sub->members = {{"plate", "Plate", plate, {}}, {"pin1", "Pin", pin, {}}, {"pin2", "Pin", pin, {}}};
  Placed p;
  p.add("s1", sub);
  p.add("s2", sub);
  return p;
}

TEST(BillOfMaterialsTest, SubAssemblyInEachStructure) {
  const Placed p = plate_and_pins();
  struct Case {
    BomStructure structure;
    std::string json;
  };
  // Top and indented count the two placed frames: 2 * 4.082 = 8.164. The indented child rows add
  // nothing to the totals, and their quantity is per parent while their components list the paths
  // under both frames. Flat drops the frame and counts leaves: 2 plates and 4 pins make 6
  // components and 2 * 2.7 + 4 * 0.0785 = 5.714.
  const Case cases[] = {
      {BomStructure::kTop,
       R"({"items":[{"components":["s1","s2"],"item":1,"mass":4.082,"material":"Steel","name":"frame.vtas","number":"1",)"
       R"("path":"/parts/frame.vtas","quantity":2,"source":"assembly","volume":520.0}],"structure":"top",)"
       R"("totalComponents":2,"totalMass":8.164})"},
      {BomStructure::kIndented,
       R"({"items":[{"components":["s1","s2"],"item":1,"mass":4.082,"material":"Steel","name":"frame.vtas","number":"1",)"
       R"("path":"/parts/frame.vtas","quantity":2,"source":"assembly","volume":520.0},)"
       R"({"components":["s1/plate","s2/plate"],"item":1,"level":1,"mass":2.7,"material":"Aluminium","name":"plate.vtpt",)"
       R"("number":"1.1","path":"/parts/plate.vtpt","quantity":1,"source":"path","volume":1000.0},)"
       R"({"components":["s1/pin1","s1/pin2","s2/pin1","s2/pin2"],"item":1,"level":1,"mass":0.0785,"material":"Steel",)"
       R"("name":"pin.vtpt","number":"1.2","path":"/parts/pin.vtpt","quantity":2,"source":"path","volume":10.0}],)"
       R"("structure":"indented","totalComponents":2,"totalMass":8.164})"},
      {BomStructure::kFlat,
       R"({"items":[{"components":["s1/plate","s2/plate"],"item":1,"mass":2.7,"material":"Aluminium","name":"plate.vtpt",)"
       R"("number":"1","path":"/parts/plate.vtpt","quantity":2,"source":"path","volume":1000.0},)"
       R"({"components":["s1/pin1","s1/pin2","s2/pin1","s2/pin2"],"item":2,"mass":0.0785,"material":"Steel",)"
       R"("name":"pin.vtpt","number":"2","path":"/parts/pin.vtpt","quantity":4,"source":"path","volume":10.0}],)"
       R"("structure":"flat","totalComponents":6,"totalMass":5.714})"},
  };
  for (const Case& c : cases) {
    const BillOfMaterials bom = p.bom(c.structure);
    // Masses are sums of products: compare the text after rounding them.
    ASSERT_TRUE(bom.total_mass);
    // Asserted first because the rounding below dereferences the mass of each row.
    for (const BomItem& row : bom.items) ASSERT_TRUE(row.mass);
    BillOfMaterials rounded = bom;
    for (BomItem& row : rounded.items) row.mass = std::round(*row.mass * 1e6) / 1e6;
    rounded.total_mass = std::round(*bom.total_mass * 1e6) / 1e6;
    EXPECT_EQ(text(rounded), c.json) << bom_structure_word(c.structure);
  }
}

TEST(BillOfMaterialsTest, GroupsByFirstOccurrenceAndOverrideMaterial) {
  Placed p;
  const SourceHandle bracket = aluminium_part("bracket.vtpt", 100.0);
  const SourceHandle nut = aluminium_part("nut.vtpt", 2.0);
  p.add("c1", bracket);
  p.add("c2", nut);
  // c3 is suppressed and c4 failed to load, so neither gets a row or counts in the totals; their
  // ids are listed in excluded instead.
  p.add("c3", bracket, ComponentSource::of_path("p"), ComponentLoadState::kSuppressed);
  p.add("c4", nullptr, ComponentSource::of_path("missing"), ComponentLoadState::kError);
  p.add("c5", bracket);
  part::ResolvedMaterial steel;
  steel.material.name = "Steel";
  steel.material.density = 7.85;
  // Same source as c1 and c5, but the override keeps c6 in a row of its own, weighing 100 * 7.85 /
  // 1000 = 0.785.
  p.add("c6", bracket).material = steel;

  const BillOfMaterials bom = p.bom();
  ASSERT_EQ(bom.items.size(), 3u);
  EXPECT_EQ(bom.items[0].components, (std::vector<std::string>{"c1", "c5"}));
  EXPECT_EQ(bom.items[0].quantity, 2u);
  EXPECT_DOUBLE_EQ(*bom.items[0].mass, 0.27);
  EXPECT_EQ(bom.items[1].components, (std::vector<std::string>{"c2"}));
  EXPECT_EQ(bom.items[2].components, (std::vector<std::string>{"c6"}));
  EXPECT_EQ(bom.items[2].material, "Steel");
  EXPECT_DOUBLE_EQ(*bom.items[2].mass, 0.785);
  EXPECT_EQ(bom.items[2].number, "3");
  EXPECT_EQ(bom.excluded, (std::vector<std::string>{"c3", "c4"}));
  EXPECT_EQ(bom.total_components, 4u);
  // Two brackets, one nut and the steel bracket: 0.54 + 0.0054 + 0.785 = 1.3304.
  EXPECT_DOUBLE_EQ(*bom.total_mass, 2 * 0.27 + 2.0 * 2.7 / 1000 + 0.785);
  EXPECT_FALSE(bom.density);

  // A counted density replaces every density, the override's too; others are ignored.
  const BillOfMaterials dense = p.bom(BomStructure::kTop, 1.0);
  EXPECT_EQ(dense.density, 1.0);
  EXPECT_DOUBLE_EQ(*dense.items[0].mass, 0.1);
  EXPECT_DOUBLE_EQ(*dense.items[2].mass, 0.1);
  for (const double ignored : {0.0, -2.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    const BillOfMaterials b = p.bom(BomStructure::kTop, ignored);
    EXPECT_FALSE(b.density);
    EXPECT_DOUBLE_EQ(*b.items[0].mass, 0.27);
  }
}

TEST(BillOfMaterialsTest, MaterialAndMassOfOneUnit) {
  struct Case {
    const char* what;
    std::vector<BodyFixture> bodies;
    std::optional<double> density;
    std::optional<std::string> material;
    std::optional<double> volume;
    std::optional<double> mass;
  };
  const std::pair<std::string, double> al{"Aluminium", 2.7};
  const std::pair<std::string, double> st{"Steel", 8.0};
  // A body without a material counts as a different one, so the row becomes "mixed". One body
  // without a density leaves the whole mass empty instead of giving a partial sum, unless a
  // density is passed in: 20 * 1.0 / 1000 = 0.02. A body without volume empties both volume and
  // mass, even with a density. In the alternating case the first and last materials agree, so
  // comparing just those two would miss the steel between them.
  const Case cases[] = {
      {"two materials", {{10.0, al}, {10.0, st}}, std::nullopt, "mixed", 20.0, 0.027 + 0.08},
      {"one body unnamed", {{10.0, al}, {10.0, std::nullopt}}, std::nullopt, "mixed", 20.0, std::nullopt},
      {"one body unnamed, with a density", {{10.0, al}, {10.0, std::nullopt}}, 1.0, "mixed", 20.0, 0.02},
      {"alternating materials", {{1.0, al}, {1.0, st}, {1.0, al}}, std::nullopt, "mixed", 3.0, 0.0027 * 2 + 0.008},
      {"one material twice", {{10.0, al}, {30.0, al}}, std::nullopt, "Aluminium", 40.0, 0.108},
      {"a body without volume", {{10.0, al}, {std::nullopt, al}}, 2.0, "Aluminium", std::nullopt, std::nullopt},
      {"no material", {{10.0, std::nullopt}}, std::nullopt, std::nullopt, 10.0, std::nullopt},
      {"no body", {}, 2.0, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Placed p;
    p.add("c1", model("m", c.bodies));
    const BillOfMaterials bom = p.bom(BomStructure::kTop, c.density);
    ASSERT_EQ(bom.items.size(), 1u) << c.what;
    const BomItem& row = bom.items[0];
    EXPECT_EQ(row.material, c.material) << c.what;
    EXPECT_EQ(row.volume.has_value(), c.volume.has_value()) << c.what;
    // EXPECT does not stop the test, so both optionals are tested again before they are
    // dereferenced.
    if (c.volume && row.volume) {
      EXPECT_DOUBLE_EQ(*row.volume, *c.volume) << c.what;
    }
    EXPECT_EQ(row.mass.has_value(), c.mass.has_value()) << c.what;
    if (c.mass && row.mass) {
      EXPECT_DOUBLE_EQ(*row.mass, *c.mass) << c.what;
    }
    // With a single row, the total has a mass exactly when the row has one.
    EXPECT_EQ(bom.total_mass.has_value(), c.mass.has_value()) << c.what;
  }

  // An override names the row's material even without bodies.
  Placed empty;
  part::ResolvedMaterial steel;
  steel.material.name = "Steel";
  steel.material.density = 7.85;
  empty.add("c1", model("m", {})).material = steel;
  // Copied out of the temporary bill, which is gone at the end of this statement.
  const BomItem row = empty.bom().items.at(0);
  EXPECT_EQ(row.material, "Steel");
  EXPECT_FALSE(row.volume);
  EXPECT_FALSE(row.mass);
}

TEST(BillOfMaterialsTest, SourcesNumbersAndEmptyAssembly) {
  const Placed none;
  // Without components the totalMass member is left out rather than written as 0.
  EXPECT_EQ(text(none.bom()), R"({"items":[],"structure":"top","totalComponents":0})");

  Placed p;
  p.add("c0", model("embedded", {{1.0, std::nullopt}}), ComponentSource::of_part({}));
  // Its component has the same kind of path source as c2, so the word "step" comes from the loaded
  // source's kind.
  p.add("c1", model("scan.step", {{1.0, std::nullopt}}, ComponentSourceKind::kStep));
  // Distinct keys keep the components in separate rows, twelve in all, so the last row shows a
  // two-digit number.
  for (int i = 2; i < 12; ++i) p.add("c" + std::to_string(i), model("m" + std::to_string(i), {{1.0, std::nullopt}}));
  const BillOfMaterials bom = p.bom();
  EXPECT_EQ(bom.items[0].source, "part");
  EXPECT_EQ(bom.items[1].source, "step");
  EXPECT_EQ(bom.items[2].source, "path");
  EXPECT_EQ(bom.items[11].number, "12");
  EXPECT_EQ(bom.items[11].item, 12u);
}

TEST(BillOfMaterialsTest, StructureWords) {
  for (const BomStructure s : {BomStructure::kTop, BomStructure::kIndented, BomStructure::kFlat})
    EXPECT_EQ(parse_bom_structure(bom_structure_word(s)), s);
  // Words must match exactly: neither case nor trailing spaces are forgiven.
  for (const char* other : {"Top", "", "flat ", "tree"}) EXPECT_FALSE(parse_bom_structure(other)) << other;
}

TEST(BillOfMaterialsTest, PathTextReplacesMalformedBytes) {
  EXPECT_EQ(lossy_path_text("/a/\xC3\xA9.vtpt"), "/a/\xC3\xA9.vtpt");
  // FF never occurs in UTF-8, and C3 needs a continuation byte but meets '.'. Each becomes one
  // U+FFFD (EF BF BD), and the '.' survives.
  EXPECT_EQ(lossy_path_text("/a/\xFF\xC3.vtpt"), "/a/\xEF\xBF\xBD\xEF\xBF\xBD.vtpt");
  // These bytes would encode a surrogate, which UTF-8 forbids, and each of the three is replaced
  // separately.
  EXPECT_EQ(lossy_path_text("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(lossy_path_text("\xF0\x9F\x94\xA9"), "\xF0\x9F\x94\xA9");
}

}  // namespace
}  // namespace vantorel::core::assembly
