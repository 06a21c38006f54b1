/*
 * Checks the reading, writing, refusal and schema choice of whole drawings, largely by comparing
 * complete texts. Files in testdata serve as the canonical forms, so a change in key order,
 * spacing or number form breaks these comparisons. The read helper goes through read_drawing_file
 * and is shared by tests that expect success; the refusal test calls that function itself. Tests
 * that change a document and write it assign storage_schema to it first, as write_json puts out
 * whatever schema text the document holds.
 */
#include "core/drawing/records/drawing_document.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/json/json.hpp"

namespace vantorel::core::drawing {
namespace {

std::string testdata(const char* name) {
  // Binary mode keeps line ends as they are on disk, which the byte comparisons need. A file that
  // does not open yields an empty string rather than a failure.
  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) + "/core/drawing/records/testdata/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

DrawingDocument read(std::string_view text) {
  auto r = read_drawing_file("x.vtdrw", text);
  // The check is non-fatal because ASSERT_TRUE cannot stand in a function that returns a value;
  // after a failure the test goes on with a default document.
  EXPECT_TRUE(r) << r.error().message;
  return r ? std::move(r).value() : DrawingDocument{};
}

TEST(DrawingFile, CanonicalFilesOfBothSchemasWriteBackByteForByte) {
  for (const char* name : {"drawing_v1.vtdrw", "drawing_v2.vtdrw"}) {
    SCOPED_TRACE(name);
    const std::string text = testdata(name);
    // Catches a testdata file that is missing or empty before it is parsed.
    ASSERT_FALSE(text.empty());
    const DrawingDocument doc = read(text);
    EXPECT_EQ(DrawingDocument::write_json(doc), text);
    // Equal bytes and equal documents are separate claims: this one reads the written text again
    // and compares all members, schema text included.
    EXPECT_EQ(read(DrawingDocument::write_json(doc)), doc);
  }
}

TEST(DrawingFile, EveryAcceptedSpellingWritesTheCanonicalFile) {
  // Skipped keys, aliases, one-member enum objects and "1:2" scales.
  EXPECT_EQ(DrawingDocument::write_json(read(testdata("drawing_v2_loose.json"))), testdata("drawing_v2.vtdrw"));
}

TEST(DrawingFile, ValueAndTextReadTheSameDocument) {
  const std::string text = testdata("drawing_v2_loose.json");
  // The loose file is parsed to a JSON value first and mapped from that, while read maps from the
  // text; both routes have to agree on aliases and skipped keys.
  auto from_value = json::from_value<DrawingDocument>(json::parse(text).value());
  ASSERT_TRUE(from_value) << from_value.error().text();
  EXPECT_EQ(from_value.value(), read(text));
}

TEST(DrawingFile, OnlySourceReadsAsTheDefaults) {
  // The projection key stands at the root, where unknown keys are skipped, so it does not reach
  // sheet.projection and the first-angle default remains.
  const DrawingDocument doc = read(R"({"source":{"model":"p.vtpt"},"projection":"third-angle"})");
  DrawingDocument expected;
  expected.source.model = "p.vtpt";
  EXPECT_EQ(doc, expected);
  EXPECT_EQ(doc.schema, "vantorel.drawing/1");
  EXPECT_EQ(doc.name, "Drawing");
  EXPECT_EQ(doc.sheet.projection, ProjectionAngle::kFirstAngle);
  // Empty parts are not treated alike: title block texts and the views, dimensions and annotations
  // lists are written even when empty, while an unset source kind and an empty sheets list are
  // left out.
  EXPECT_EQ(DrawingDocument::write_json(doc),
            "{\n  \"schema\": \"vantorel.drawing/1\",\n  \"name\": \"Drawing\",\n  \"sheet\": {\n    \"size\": \"A3\",\n"
            "    \"orientation\": \"landscape\",\n    \"projection\": \"first-angle\"\n  },\n  \"titleBlock\": {\n"
            "    \"title\": \"\",\n    \"partNumber\": \"\",\n    \"material\": \"\",\n    \"author\": \"\",\n"
            "    \"date\": \"\",\n    \"revision\": \"\"\n  },\n  \"source\": {\n    \"model\": \"p.vtpt\"\n  },\n"
            "  \"views\": [],\n  \"dimensions\": [],\n  \"annotations\": []\n}");
}

TEST(DrawingFile, RefusesWithTheFileSentenceOrTheSchemaMessage) {
  // Columns count from 1. For {"name":"x"} the missing source is reported at 12, the closing
  // brace. A null kind is reported at 31, the first letter of null, but a null name at 35, its
  // last letter. The schema comparison is case-sensitive, and an array of four elements stops one
  // short of source, the fifth field.
  const struct {
    const char* text;
    const char* message;
    const char* hint;
  } rows[] = {
      {R"({"schema":"vantorel.drawing/3","source":{"model":"a"}})", "unsupported drawing schema 'vantorel.drawing/3'",
       "this drawing was made by a newer Vantorel version"},
      {R"({"schema":"VANTOREL.DRAWING/1","source":{"model":"a"}})", "unsupported drawing schema 'VANTOREL.DRAWING/1'",
       "this drawing was made by a newer Vantorel version"},
      {R"({"name":"x"})", "x.vtdrw is not a valid Vantorel drawing: missing field `source` at line 1 column 12", ""},
      {R"({"source":{}})", "x.vtdrw is not a valid Vantorel drawing: missing field `model` at line 1 column 12", ""},
      {R"({"source":{"model":"a","kind":null}})", "x.vtdrw is not a valid Vantorel drawing: expected value at line 1 column 31", ""},
      {R"({"source":{"model":"a","kind":"Part"}})",
       "x.vtdrw is not a valid Vantorel drawing: unknown variant `Part`, expected one of `part`, `assembly`, `step` at line 1 column 36", ""},
      {R"({"source":{"model":"a"}} x)", "x.vtdrw is not a valid Vantorel drawing: trailing characters at line 1 column 26", ""},
      {R"({"source":{"model":"a"},"name":"b","name":"c"})",
       "x.vtdrw is not a valid Vantorel drawing: duplicate field `name` at line 1 column 41", ""},
      {R"({"source":{"model":"a"},"name":null})",
       "x.vtdrw is not a valid Vantorel drawing: invalid type: null, expected a string at line 1 column 35", ""},
      {R"({"source":{"model":"a"},"views":[{"type":"standard","Type":"standard"}]})",
       "x.vtdrw is not a valid Vantorel drawing: unknown field `Type`, expected one of `id`, `type`, `orientation`, `position`, `scale`, `showHidden`, `showTangent`, `showCenterlines`, `label`, `parent`, `center`, `radius`, `plane`, `name`, `sheet`, `explode` at line 1 column 58", ""},
      {R"(["vantorel.drawing/1","n",{},{}])",
       "x.vtdrw is not a valid Vantorel drawing: invalid length 4, expected struct DrawingDocument with 9 elements at line 1 column 32", ""},
      {"{\"source\":", "x.vtdrw is not a valid Vantorel drawing: EOF while parsing a value at line 1 column 10", ""},
  };
  // The path passed here begins the message of rows that fail on form, and their hint is empty;
  // rows that fail on the schema quote its text and carry the hint instead.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    auto r = read_drawing_file("x.vtdrw", row.text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, row.message);
    EXPECT_EQ(r.error().hint, row.hint);
  }
}

TEST(DrawingFile, ArrayFormReadsInDeclarationOrder) {
  // Five elements reach source, the one required field, and the remaining four take their
  // defaults. The kind is given in its object form, {"step":null}.
  const DrawingDocument doc = read(R"(["vantorel.drawing/2","n",{},{},{"model":"m","kind":{"step":null}}])");
  EXPECT_EQ(doc.schema, "vantorel.drawing/2");
  EXPECT_EQ(doc.source.kind, SourceKind::kStep);
}

TEST(StorageSchema, EachNewerFeatureAloneMakesVersionTwo) {
  // The base holds just content that version 1 covers, an explicit part source included, so that
  // an edit below is the sole reason for a different answer.
  DrawingDocument base;
  base.source.model = "p.vtpt";
  View front;
  front.id = "v1";
  front.orientation = ViewOrientation::kFront;
  base.views.push_back(front);
  for (int i = 0; i < 2; ++i) {
    Dimension d;
    d.id = "d" + std::to_string(i + 1);
    d.view = "v1";
    d.refs = {"b0:e1"};
    base.dimensions.push_back(d);
  }
  Annotation note;
  note.id = "n1";
  note.text = "x";
  base.annotations.push_back(note);
  base.source.kind = SourceKind::kPart;
  EXPECT_EQ(DrawingDocument::storage_schema(base), "vantorel.drawing/1");

  using Edit = void (*)(DrawingDocument&);
  // Lambdas without captures convert to the plain function pointer type. The tolerance goes on the
  // second dimension, so the check has to look past the first, and explode is set to 0.0, which
  // shows that presence decides.
  const Edit edits[] = {
      [](DrawingDocument& d) { d.sheets.push_back(Sheet{}); },
      [](DrawingDocument& d) { d.source.kind = SourceKind::kAssembly; },
      [](DrawingDocument& d) { d.source.kind = SourceKind::kStep; },
      [](DrawingDocument& d) { d.views[0].sheet = "s1"; },
      [](DrawingDocument& d) { d.views[0].explode = 0.0; },
      [](DrawingDocument& d) { d.dimensions[1].tolerance = Tolerance{}; },
      [](DrawingDocument& d) { d.dimensions[0].axis = DimensionAxis::kX; },
      [](DrawingDocument& d) { d.dimensions[0].kind = DrawingDimensionKind::kOrdinate; },
      [](DrawingDocument& d) { d.annotations[0].sheet = "s1"; },
      [](DrawingDocument& d) { d.annotations[0].type = AnnotationKind::kDatum; },
      [](DrawingDocument& d) { d.annotations[0].type = AnnotationKind::kFeatureControlFrame; },
      [](DrawingDocument& d) { d.annotations[0].type = AnnotationKind::kSurfaceFinish; },
      [](DrawingDocument& d) { d.annotations[0].type = AnnotationKind::kBomTable; },
      [](DrawingDocument& d) { d.annotations[0].type = AnnotationKind::kBalloon; },
  };
  for (std::size_t i = 0; i < std::size(edits); ++i) {
    SCOPED_TRACE(i);
    // A fresh copy per edit keeps earlier edits from deciding the result; the document owns its
    // parts by value, so base stays as it was.
    DrawingDocument d = base;
    edits[i](d);
    EXPECT_EQ(DrawingDocument::storage_schema(d), "vantorel.drawing/2");
  }
  // Together with the note in the base, these are the four annotation kinds that stay at version 1
  // while no sheet is set.
  for (AnnotationKind k : {AnnotationKind::kHoleCallout, AnnotationKind::kCenterline, AnnotationKind::kCenterMark}) {
    DrawingDocument d = base;
    d.annotations[0].type = k;
    EXPECT_EQ(DrawingDocument::storage_schema(d), "vantorel.drawing/1");
  }
}

TEST(StorageSchema, AddingAndRemovingASheetRecordSwitchesTheStoredVersion) {
  DrawingDocument doc = read(testdata("drawing_v1.vtdrw"));
  EXPECT_EQ(DrawingDocument::storage_schema(doc), "vantorel.drawing/1");
  DrawingDocument::ensure_default_sheet(doc);
  ASSERT_EQ(doc.sheets.size(), 1u);
  // The new record carries its id alone; sheet settings that are not set do not appear.
  EXPECT_EQ(json::to_text(doc.sheets[0]), R"({"id":"s1"})");
  // The repeated call finds a record and must not add another.
  DrawingDocument::ensure_default_sheet(doc);
  EXPECT_EQ(doc.sheets.size(), 1u);
  // Adding the sheet did not touch schema; without this line the text written below would still
  // say version 1.
  doc.schema = DrawingDocument::storage_schema(doc);
  EXPECT_EQ(doc.schema, "vantorel.drawing/2");
  EXPECT_NE(DrawingDocument::write_json(doc).find("\"sheets\": [\n    {\n      \"id\": \"s1\"\n    }\n  ]"),
            std::string::npos);
  doc.sheets.clear();
  // With the record gone the schema is worked out afresh, and the written text matches the
  // original file byte for byte, with no sheets key left.
  doc.schema = DrawingDocument::storage_schema(doc);
  EXPECT_EQ(DrawingDocument::write_json(doc), testdata("drawing_v1.vtdrw"));
}

TEST(StorageSchema, ADrawingOpenedAsAnAssemblyStoresItsKind) {
  DrawingDocument doc = read(testdata("drawing_v1.vtdrw"));
  // What the storing flows do with the kind recorded for the open drawing.
  doc.source.kind = SourceKind::kAssembly;
  doc.schema = DrawingDocument::storage_schema(doc);
  const std::string text = DrawingDocument::write_json(doc);
  EXPECT_NE(text.find("\"schema\": \"vantorel.drawing/2\""), std::string::npos);
  // The expected text spans a line break and its indentation, so it also ties kind to its place
  // directly after model.
  EXPECT_NE(text.find("\"model\": \"Bracket.vtpt\",\n    \"kind\": \"assembly\""), std::string::npos);
}

TEST(SheetIds, AreTheRecordsInOrderOrTheImplicitSheet) {
  DrawingDocument doc;
  EXPECT_EQ(DrawingDocument::sheet_ids(doc), std::vector<std::string>{"s1"});
  doc.sheets.resize(2);
  // Ids "b" and then "a" show that the list follows the records and is not sorted.
  doc.sheets[0].id = "b";
  doc.sheets[1].id = "a";
  EXPECT_EQ(DrawingDocument::sheet_ids(doc), (std::vector<std::string>{"b", "a"}));
}

}  // namespace
}  // namespace vantorel::core::drawing

namespace vantorel::core::drawing {
namespace {

TEST(DrawingLookups, ViewsByExactId) {
  std::vector<View> views(2);
  views[0].id = "v1";
  views[1].id = "v1";  // a duplicate: the first decides
  // Addresses are compared because the two views are equal in content, so comparing values could
  // not tell which one was found.
  EXPECT_EQ(DrawingDocument::find_view(views, "v1"), &views[0]);
  EXPECT_EQ(DrawingDocument::find_view(views, "V1"), nullptr);
}

}  // namespace
}  // namespace vantorel::core::drawing
