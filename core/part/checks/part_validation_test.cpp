/*
 * Runs PartDocument::validate on small documents built in memory and checks two results: the error
 * text of a refusal, and the ids and names it writes into the document it is given. Small builders
 * supply features, references and parameters that are valid apart from what a test varies. Tests
 * of error text go through refusal(), which works on a copy, while tests of filled-in values call
 * validate on their own document and then read it back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/part/checks/document_checks.hpp"
#include "core/part/part_document.hpp"

namespace vantorel::core::part {
namespace {

// An absent name and an empty one are different inputs: nullopt asks validate for a default name,
// while "" counts as a given name and stays. An empty id asks for a generated one.
Feature extrude(std::string id, std::optional<std::string> name = std::nullopt) {
  return Feature{std::move(id), std::move(name), false, Extrude{}};
}
Feature sketch(std::string id, std::optional<std::string> name = std::nullopt) {
  return Feature{std::move(id), std::move(name), false, DeepBox<Sketch>{}};
}

Reference reference(std::string id, std::string name, std::string path) {
  Reference r;
  r.id = std::move(id);
  r.name = std::move(name);
  r.image.path = std::move(path);
  r.plane.base = BasePlane::kXY;
  r.placement.width = 100.0;
  return r;
}

PartDocument part() { return PartDocument::create("P"); }

Parameter parameter(std::string name) {
  Parameter p;
  p.name = std::move(name);
  return p;
}

// Taking the document by value matters: validate fills in ids and names, and here it does so on a
// copy, so the caller's document stays as it was and can be altered and checked again.
std::string refusal(PartDocument document) {
  auto r = PartDocument::validate(document);
  return r ? std::string("(valid)") : r.error();
}

TEST(PartValidation, SchemaUnitsAndParameterNames) {
  PartDocument doc = part();
  doc.schema = "vantorel.part/2";
  EXPECT_EQ(refusal(doc), "unsupported schema 'vantorel.part/2' (expected 'vantorel.part/1')");
  doc = part();
  doc.units = "MM";
  EXPECT_EQ(refusal(doc), "unsupported units 'MM' (only \"mm\")");

  for (const char* name : {"x1", "_a", "Length", "Pi"}) {
    doc = part();
    doc.parameters.push_back(parameter(name));
    EXPECT_EQ(refusal(doc), "(valid)") << name;
  }
  // "pi" and "sqrt" are well-formed names but reserved, and the match is case-sensitive, as "Pi"
  // passes above. The expression evaluator resolves pi before it asks its lookup, so a parameter
  // of that name could never be read.
  for (const char* name : {"1x", "a-b", "", "pi", "sqrt"}) {
    doc = part();
    doc.parameters.push_back(parameter(name));
    EXPECT_EQ(refusal(doc), "invalid parameter name '" + std::string(name) + "'") << name;
  }
  doc = part();
  doc.parameters = {parameter("a"), parameter("b"), parameter("a")};
  EXPECT_EQ(refusal(doc), "duplicate parameter 'a'");
  // Schema comes first, then units, then parameters.
  doc.units = "in";
  EXPECT_EQ(refusal(doc), "unsupported units 'in' (only \"mm\")");
}

TEST(PartValidation, FeatureIdsAreGeneratedAndChecked) {
  PartDocument doc = part();
  // Numbering continues from the highest f-number in the whole list, including later features: f7
  // stands after the first empty id, yet that id becomes f8 rather than f2.
  doc.features = {extrude("f1"), extrude(""), extrude("f7"), extrude("")};
  ASSERT_TRUE(PartDocument::validate(doc));
  EXPECT_EQ(doc.features[1].id, "f8");
  EXPECT_EQ(doc.features[3].id, "f9");

  doc = part();
  // "f007" counts as 7 despite its zeros, while "f" and "fx9" are valid ids that carry no number,
  // so the next id is f8.
  doc.features = {extrude("f007"), extrude("f"), extrude("fx9"), extrude("")};
  ASSERT_TRUE(PartDocument::validate(doc));
  EXPECT_EQ(doc.features[3].id, "f8");

  // Past the largest 64-bit number the next id is the same longer one
  // each time, which the duplicate check then meets.
  doc = part();
  doc.features = {extrude("f18446744073709551615"), extrude(""), extrude("")};
  EXPECT_EQ(refusal(doc), "duplicate feature id 'f18446744073709551616'");

  // 64 characters is the longest id accepted; the first row below adds one more to reach 65.
  const std::string id64(64, 'a');
  doc = part();
  doc.features = {extrude(id64)};
  EXPECT_EQ(refusal(doc), "(valid)");
  const struct {
    std::string id;
    std::string error;
  } rows[] = {
      {id64 + "a", "invalid feature id '" + id64 + "a' (use 1-64 letters, digits, '_' or '-')"},
      {"f\xC3\xA4", "invalid feature id 'f\xC3\xA4' (use 1-64 letters, digits, '_' or '-')"},
      {"f 1", "invalid feature id 'f 1' (use 1-64 letters, digits, '_' or '-')"},
  };
  for (const auto& row : rows) {
    doc = part();
    doc.features = {extrude(row.id)};
    EXPECT_EQ(refusal(doc), row.error);
  }
  doc = part();
  doc.features = {extrude("a"), sketch("b"), extrude("a")};
  EXPECT_EQ(refusal(doc), "duplicate feature id 'a'");
}

TEST(PartValidation, DefaultFeatureNamesCountEarlierFeatures) {
  PartDocument doc = part();
  doc.features = {extrude("a"), extrude("b"), extrude("c")};
  ASSERT_TRUE(PartDocument::validate(doc));
  EXPECT_EQ(*doc.features[0].name, "Extrude 1");
  EXPECT_EQ(*doc.features[1].name, "Extrude 2");
  EXPECT_EQ(*doc.features[2].name, "Extrude 3");

  doc = part();
  // Default names avoid those held by any kind of feature: the sketch already has "Extrude 1", so
  // the first extrude gets "Extrude 2".
  doc.features = {sketch("s", "Extrude 1"), extrude("e")};
  ASSERT_TRUE(PartDocument::validate(doc));
  EXPECT_EQ(*doc.features[1].name, "Extrude 2");

  doc = part();
  doc.features = {extrude("e", "")};
  ASSERT_TRUE(PartDocument::validate(doc));
  EXPECT_EQ(*doc.features[0].name, "");

  // Names taken by other kinds and later renamings out of order give the
  // same names as asking default_feature_name with each feature's
  // predecessors.
  const std::vector<Feature> mixed = {extrude("a"),        sketch("b", "Extrude 2"), extrude("c", "Extrude 5"),
                                      extrude("d"),        sketch("e"),              extrude("f", "Sketch 2"),
                                      sketch("g"),         extrude("h", "Extrude 4"), extrude("i"),
                                      extrude("j"),        sketch("k", "Sketch 4"),  sketch("l")};
  doc = part();
  doc.features = mixed;
  ASSERT_TRUE(PartDocument::validate(doc));
  std::vector<Feature> expected;
  // Each feature is appended with its name resolved, so the next default is computed from named
  // predecessors only, never from later features.
  for (const Feature& f : mixed) {
    Feature g = f;
    if (!g.name) g.name = default_feature_name(expected, g.kind);
    expected.push_back(g);
  }
  for (std::size_t i = 0; i < mixed.size(); ++i) EXPECT_EQ(*doc.features[i].name, *expected[i].name) << i;
  // At index 3 the names Extrude 1, 2 and 5 are taken, which leaves 3; by index 9, 1 to 6 are all
  // in use, 2 by a sketch.
  EXPECT_EQ(*doc.features[3].name, "Extrude 3");
  EXPECT_EQ(*doc.features[9].name, "Extrude 7");
}

TEST(PartValidation, ReferencesAndSeparateNameSpaces) {
  PartDocument doc = part();
  doc.parameters.push_back(parameter("same"));
  doc.features = {extrude("same")};
  // The id "same" may occur once each among parameters, features and references. A name of only
  // spaces is replaced by the file name without its last extension, and the third reference, which
  // has no path, is named by its place in the list.
  doc.references = {reference("same", "   ", "/scans/scan.front.png"), reference("", "Top", "/a.png"),
                    reference("", "", "/b.jpg")};
  doc.references[2].image.path.reset();
  doc.references[2].image.data_url = "data:image/png;base64,iVBORw0KGgo=";
  ASSERT_TRUE(PartDocument::validate(doc)) << refusal(doc);
  EXPECT_EQ(doc.references[0].name, "scan.front");
  EXPECT_EQ(doc.references[1].id, "ref1");
  EXPECT_EQ(doc.references[2].id, "ref2");
  EXPECT_EQ(doc.references[2].name, "Reference 3");

  // Validating a complete, valid document changes nothing.
  const PartDocument done = doc;
  ASSERT_TRUE(PartDocument::validate(doc));
  EXPECT_EQ(doc, done);

  doc = part();
  doc.references = {reference("r", "a", "/a.png"), reference("r", "b", "/b.png")};
  EXPECT_EQ(refusal(doc), "duplicate reference id 'r'");
  doc.references[1] = reference("s", "b", "relative.png");
  // rfind with position 0 is a prefix test, so only the reference named in the message is pinned,
  // not the wording after it.
  EXPECT_EQ(refusal(doc).rfind("reference 's'", 0), 0u) << refusal(doc);
}

TEST(PartValidation, ARefusalKeepsWhatWasFilledInBeforeIt) {
  PartDocument doc = part();
  // Features are completed one at a time, id and name together: the first is finished before the
  // second is refused, and the third is never reached.
  doc.features = {extrude(""), extrude("bad id"), extrude("")};
  auto r = PartDocument::validate(doc);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid feature id 'bad id' (use 1-64 letters, digits, '_' or '-')");
  EXPECT_EQ(doc.features[0].id, "f1");
  EXPECT_EQ(*doc.features[0].name, "Extrude 1");
  EXPECT_EQ(doc.features[2].id, "");
  EXPECT_FALSE(doc.features[2].name);
}

}  // namespace
}  // namespace vantorel::core::part
