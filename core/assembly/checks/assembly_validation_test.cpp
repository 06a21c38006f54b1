/*
 * Runs validate_assembly_document on small documents and checks its refusal sentences, the ids it
 * fills in, the embedded parts it completes and that a complete document is left unchanged.
 * Validation edits the document it is given, so several tests inspect the document afterwards,
 * even after a refusal. Each test starts from the empty but valid document of assembly() and adds
 * what it needs.
 */
#include "core/assembly/checks/assembly_validation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/assembly/checks/assembly_ids.hpp"

namespace vantorel::core::assembly::checks {
namespace {

Component component(const std::string& id, ComponentSource source = ComponentSource::of_path("/parts/a.vtpt")) {
  Component c;
  c.id = id;
  c.source = std::move(source);
  return c;
}

// The ends are fixed to c1 and c2, so a document using this mate needs components with these ids,
// given or filled in, to pass the mate checks.
Mate mate(const std::string& id) {
  Mate m;
  m.id = id;
  m.type = MateType::kCoincident;
  m.a.component = "c1";
  m.a.plane = part::BasePlane::kXY;
  m.b = MateRef{};
  m.b->component = "c2";
  m.b->plane = part::BasePlane::kXY;
  return m;
}

AssemblyDocument assembly() {
  AssemblyDocument doc;
  doc.schema = "vantorel.assembly/1";
  doc.name = "A";
  return doc;
}

part::Parameter parameter(std::string name) {
  part::Parameter p;
  p.name = std::move(name);
  return p;
}

// Takes the document by value, so ids filled in during validation do not reach the caller's copy.
std::string refusal(AssemblyDocument doc) {
  auto r = validate_assembly_document(doc);
  return r ? std::string("(valid)") : r.error();
}

TEST(AssemblyValidation, RefusalsInTheirOrder) {
  struct Row {
    void (*spoil)(AssemblyDocument&);
    std::string error;
  };
  // "pi" and "sin" are refused with the same sentence as the malformed "2x". In the duplicate row
  // "D" passes beside "d", because names are compared with case.
  const Row rows[] = {
      {[](AssemblyDocument& d) { d.schema = "vantorel.part/1"; },
       "unsupported schema 'vantorel.part/1' (expected 'vantorel.assembly/1')"},
      {[](AssemblyDocument& d) { d.units = "MM"; }, "unsupported units 'MM' (only \"mm\")"},
      {[](AssemblyDocument& d) { d.parameters = {parameter("pi")}; }, "invalid parameter name 'pi'"},
      {[](AssemblyDocument& d) { d.parameters = {parameter("sin")}; }, "invalid parameter name 'sin'"},
      {[](AssemblyDocument& d) { d.parameters = {parameter("2x")}; }, "invalid parameter name '2x'"},
      {[](AssemblyDocument& d) { d.parameters = {parameter("d"), parameter("D"), parameter("d")}; },
       "duplicate parameter 'd'"},
      {[](AssemblyDocument& d) { d.components = {component("c1"), component("c1")}; },
       "duplicate component id 'c1'"},
      {[](AssemblyDocument& d) { d.components = {component("c1", ComponentSource::of_model("m7"))}; },
       "component 'c1': source {\"model\": \"m7\"} is only valid in ops"},
      {[](AssemblyDocument& d) {
         d.components = {component("c1")};
         d.components[0].material = part::MaterialSpec(std::string("unobtainium"));
       },
       "component 'c1': unknown material 'unobtainium': e.g. aluminium_6061, steel_1018, stainless_304, abs, pla "
       "(list_materials lists all); or give a custom material {name, density}"},
      {[](AssemblyDocument& d) {
         // Both components exist, so the first m1 passes its field checks and the walk gets as far
         // as the repeated id.
         d.components = {component("c1"), component("c2")};
         d.mates = {mate("m1"), mate("m1")};
       },
       "duplicate mate id 'm1'"},
      // The parameter names are judged before the ids.
      {[](AssemblyDocument& d) {
         // Two faults at once: the duplicate c1 goes unreported because the parameter name is
         // refused first.
         d.components = {component("c1"), component("c1")};
         d.parameters = {parameter("pi")};
       },
       "invalid parameter name 'pi'"},
  };
  for (const Row& row : rows) {
    AssemblyDocument doc = assembly();
    row.spoil(doc);
    EXPECT_EQ(refusal(doc), row.error);
  }
}

TEST(AssemblyValidation, MissingIdsAreNumberedOverTheWholeList) {
  AssemblyDocument doc = assembly();
  doc.components = {component("c3"), component(""), component("")};
  ASSERT_TRUE(validate_assembly_document(doc));
  EXPECT_EQ(doc.components[1].id, "c4");
  EXPECT_EQ(doc.components[2].id, "c5");

  doc = assembly();
  // The first component gets c3, not c1, because the numbers of the whole list are taken in before
  // any id is given. The mates likewise continue after m9 with m10 and m11.
  doc.components = {component(""), component("c1"), component("c2")};
  doc.mates = {mate(""), mate("m9"), mate("")};
  ASSERT_TRUE(validate_assembly_document(doc));
  EXPECT_EQ(doc.components[0].id, "c3");
  EXPECT_EQ(doc.mates[0].id, "m10");
  EXPECT_EQ(doc.mates[2].id, "m11");

  // The same ids as asking next_component_id of the list at each step,
  // also where the numbers wrap (the repeated id is then refused).
  std::vector<Component> list = {component("bolt"), component(""), component("c7"), component(""),
                                 component("c18446744073709551615"), component("")};
  std::vector<Component> expected = list;
  // Each call sees the ids given so far. The largest number is present from the start, so the next
  // one wraps to 0; 0 never becomes the largest, and each empty id therefore turns into c0.
  for (Component& c : expected) {
    if (c.id.empty()) c.id = next_component_id(expected);
  }
  doc = assembly();
  doc.components = list;
  auto r = validate_assembly_document(doc);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "duplicate component id 'c0'");
  // The ids stay in the document although it was refused, so they can be compared with the
  // expected list.
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(doc.components[i].id, expected[i].id) << i;
}

TEST(AssemblyValidation, EmbeddedPartsAreValidatedAndCompleted) {
  part::PartDocument inner = part::PartDocument::create("p");
  // The feature has neither id nor name; validating the embedded part fills in "f1" and "Box 1"
  // within the assembly document.
  part::Feature box{"", std::nullopt, false, part::BoxFeature{}};
  inner.features.push_back(box);
  AssemblyDocument doc = assembly();
  doc.components = {component("", ComponentSource::of_part(inner))};
  ASSERT_TRUE(validate_assembly_document(doc));
  const part::PartDocument& done = doc.components[0].source.part_document();
  EXPECT_EQ(done.features[0].id, "f1");
  EXPECT_EQ(*done.features[0].name, "Box 1");

  inner.units = "in";
  doc = assembly();
  // The second id is filled in before its part is validated, so the sentence can name c2. The walk
  // stops there and leaves the third id empty.
  doc.components = {component("c1"), component("", ComponentSource::of_part(inner)), component("")};
  auto r = validate_assembly_document(doc);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "component c2: embedded part: unsupported units 'in' (only \"mm\")");
  EXPECT_EQ(describe_component_error(doc.components, 1, "x"), "component c2: embedded part: x");
  // The components after it are not looked at; ids given stay.
  EXPECT_EQ(doc.components[1].id, "c2");
  EXPECT_EQ(doc.components[2].id, "");
}

TEST(AssemblyValidation, AValidDocumentStaysAsItWas) {
  AssemblyDocument doc = assembly();
  const AssemblyDocument before = doc;
  ASSERT_TRUE(validate_assembly_document(doc));
  EXPECT_EQ(doc, before);
  doc.components = {component("c1"), component("c2")};
  // This spelling resolves too, and the comparison at the end shows that it is kept as written
  // rather than replaced by a library name.
  doc.components[0].material = part::MaterialSpec(std::string("aluminum_6061"));
  doc.mates = {mate("m1")};
  // The names differ in case alone, which is enough to make them distinct.
  doc.parameters = {parameter("w"), parameter("W")};
  const AssemblyDocument full = doc;
  ASSERT_TRUE(validate_assembly_document(doc)) << refusal(doc);
  EXPECT_EQ(doc, full);
}

}  // namespace
}  // namespace vantorel::core::assembly::checks
