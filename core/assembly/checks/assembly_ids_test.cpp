/*
 * Checks id syntax, the reading and giving of numbered ids, and the order in which the document
 * check reports failures. Small helpers build components and mates that pass unless a test spoils
 * them. The document tests hand in their own material check, so they do not depend on a material
 * library.
 */
#include "core/assembly/checks/assembly_ids.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel::core::assembly::checks {
namespace {

Component component(const std::string& id, ComponentSource source = ComponentSource::of_path("/parts/a.vtpt")) {
  Component c;
  c.id = id;
  c.source = std::move(source);
  return c;
}

Mate mate(const std::string& id, const char* a, const char* b) {
  Mate m;
  m.id = id;
  m.type = MateType::kCoincident;
  m.a.component = a;
  m.a.plane = part::BasePlane::kXY;
  // The second reference must hold a MateRef before its members can be set through the arrow.
  m.b = MateRef{};
  m.b->component = b;
  m.b->plane = part::BasePlane::kXY;
  return m;
}

// Accepts every specification, so the cases of the document test can fail on ids, sources and
// mates alone.
base::Result<void, std::string> any_material(const part::MaterialSpec&) { return {}; }

TEST(AssemblyIdsTest, IdSyntax) {
  const std::string sixty_four(64, 'a');
  for (const std::string& id : {std::string("c1"), std::string("bolt_M6-2"), sixty_four}) {
    EXPECT_TRUE(check_id(id, "component").has_value()) << id;
  }
  // One character too long, empty, a space, a dot, and a two-byte letter outside ASCII.
  for (const std::string& id : {sixty_four + "a", std::string(), std::string("a b"), std::string("a.b"),
                                std::string("\xc3\xa9")}) {
    const auto got = check_id(id, "component");
    ASSERT_FALSE(got.has_value()) << id;
    EXPECT_EQ(got.error(), "invalid component id '" + id + "' (use 1-64 letters, digits, '_' or '-')");
  }
}

TEST(AssemblyIdsTest, NumberedIdsAndTheNextFreeOne) {
  EXPECT_EQ(parse_numbered_id('c', "c+4"), 4u);
  EXPECT_EQ(parse_numbered_id('c', "c18446744073709551615"), 18446744073709551615u);
  // The long number is 2^64, one more than fits. "C7" and "m1" fail on the prefix, which is
  // case-sensitive, and "c1x" on its trailing letter.
  for (const char* unnumbered : {"c", "c+", "c-3", "C7", "c1x", "c18446744073709551616", "m1", ""}) {
    EXPECT_FALSE(parse_numbered_id('c', unnumbered).has_value()) << unnumbered;
  }
  std::vector<Component> components;
  EXPECT_EQ(next_component_id(components), "c1");
  // "C99" and "bolt" are not numbered ids for 'c', so the largest number is 10 and the next id is
  // c11.
  for (const char* id : {"c1", "c10", "bolt", "C99", "c+4"}) components.push_back(component(id));
  EXPECT_EQ(next_component_id(components), "c11");
  EXPECT_EQ(next_component_id({component("c-3"), component("c")}), "c1");
  // The largest number plus one wraps to 0.
  EXPECT_EQ(next_component_id({component("c18446744073709551615")}), "c0");
  // The c9 in the mate list is skipped because its prefix is not 'm', which leaves 2 as the
  // largest number.
  EXPECT_EQ(next_mate_id({mate("m2", "c1", "c2"), mate("c9", "c1", "c2")}), "m3");
}

TEST(AssemblyIdsTest, DocumentCheckStopsAtTheFirstFailureAndNamesItsId) {
  struct Case {
    const char* name;
    std::vector<Component> components;
    std::vector<Mate> mates;
    std::optional<IdFailure> failure;
  };
  // Where two things are wrong, the expected failure is the one met first: the bad component id
  // hides the bad mate id. The duplicate mate has its ends swapped, which shows that the id alone
  // decides.
  const std::vector<Case> cases = {
      {"valid", {component("c1"), component("c2")}, {mate("m1", "c1", "c2")}, std::nullopt},
      {"bad component id before a bad mate", {component("c 1")}, {mate("m 1", "c1", "c2")},
       IdFailure{"c 1", "invalid component id 'c 1' (use 1-64 letters, digits, '_' or '-')"}},
      {"duplicate component", {component("c1"), component("c1")}, {},
       IdFailure{"c1", "duplicate component id 'c1'"}},
      {"open model source", {component("c1", ComponentSource::of_model("m7"))}, {},
       IdFailure{"c1", "component 'c1': source {\"model\": \"m7\"} is only valid in ops"}},
      {"bad mate id", {component("c1"), component("c2")}, {mate("", "c1", "c2")},
       IdFailure{"", "invalid mate id '' (use 1-64 letters, digits, '_' or '-')"}},
      {"duplicate mate", {component("c1"), component("c2")}, {mate("m1", "c1", "c2"), mate("m1", "c2", "c1")},
       IdFailure{"m1", "duplicate mate id 'm1'"}},
      {"mate fields", {component("c1"), component("c2")}, {mate("m1", "c1", "c3")},
       IdFailure{"m1", "mate 'm1': no component with id 'c3'"}},
  };
  for (const Case& c : cases) {
    AssemblyDocument document;
    document.components = c.components;
    document.mates = c.mates;
    const auto got = check_assembly_ids(document, any_material);
    if (!c.failure) {
      EXPECT_TRUE(got.has_value()) << c.name;
    } else {
      // Must stop the test here, since error() below may be read only on a failed result.
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error(), *c.failure) << c.name;
    }
  }
}

TEST(AssemblyIdsTest, MaterialFailuresNameTheComponent) {
  AssemblyDocument document;
  document.components = {component("c1")};
  document.components[0].material = part::MaterialSpec{std::string("unobtainium")};
  const auto got = check_assembly_ids(document, [](const part::MaterialSpec& spec) -> base::Result<void, std::string> {
    // std::get throws if the specification is not a plain name, so this check suits documents that
    // name their material by string.
    return base::Err("unknown material '" + std::get<std::string>(spec) + "'");
  });
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), (IdFailure{"c1", "component 'c1': unknown material 'unobtainium'"}));
}

}  // namespace
}  // namespace vantorel::core::assembly::checks
