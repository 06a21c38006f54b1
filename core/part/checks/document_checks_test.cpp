/*
 * These tests pin the exact answers of the name and id rules, the id and name generators, the
 * plane and reference image checks, and the error text shown to users. Most are tables of inputs
 * and expected messages, so a change of wording in a checked message fails here. Inputs for the
 * feature generators go through the JSON reader by way of document(), while the reference and
 * plane tests build their structs directly. The image rows each start from good_reference(), which
 * passes, and change it so that a single rule decides the answer.
 */
#include "core/part/checks/document_checks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/json/json.hpp"
#include "core/part/part_document.hpp"

namespace vantorel::core::part {
namespace {

// Reads JSON text into a part. A read failure is recorded with EXPECT and an empty part is
// returned, because gtest's ASSERT macros need a function that returns void.
PartDocument document(const std::string& text) {
  auto value = base::json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  auto doc = read_part_document(value.value());
  EXPECT_TRUE(doc.has_value()) << text << ": " << (doc.has_value() ? "" : doc.error());
  return doc.has_value() ? std::move(doc.value()) : PartDocument{};
}

// Builds a part of unnamed boxes with the given ids. The ids are pasted in unescaped, so they must
// not contain quotes or backslashes. The tests rely on the reader accepting ids such as "f+9",
// which validate_item_id would refuse.
std::string features_with_ids(std::initializer_list<const char*> ids) {
  std::string text = R"({"schema":"vantorel.part/1","name":"p","features":[)";
  bool first = true;
  for (const char* id : ids) {
    if (!first) text += ",";
    first = false;
    text += std::string(R"({"id":")") + id + R"(","type":"box","size":[1,1,1]})";
  }
  return text + "]}";
}

// A reference image that passes every check; each row spoils one field.
Reference good_reference() {
  Reference r;
  r.id = "ref1";
  // Only the form of the path matters here; no such image has to exist. Members left unset, such
  // as opacity and calibration, keep their defaults, and those must pass the check too.
  r.image.path = "/home/me/site.png";
  r.plane.base = BasePlane::kXY;
  r.placement.width = 100.0;
  return r;
}

TEST(NameRules, ParameterNamesAndReservedWords) {
  for (const char* name : {"_a1", "Width", "x", "_"}) EXPECT_TRUE(is_valid_parameter_name(name)) << name;
  // The non-ASCII letter stands once first and once last, because the first character and the
  // later ones follow different rules.
  for (const char* name : {"1a", "", "a-b", "a b", "\xC3\xA4x", "x\xC3\xA4"}) EXPECT_FALSE(is_valid_parameter_name(name)) << name;
  // The two functions answer separate questions: "pi" is well formed and still reserved. A caller
  // that accepts parameter names has to ask both, as check_parameters does.
  EXPECT_TRUE(is_valid_parameter_name("pi"));
  EXPECT_TRUE(is_reserved_expression_name("pi"));
  EXPECT_TRUE(is_reserved_expression_name("atan2"));
  EXPECT_TRUE(is_reserved_expression_name("floor"));
  // Reserved names are matched by exact case, so "PI" remains free for a parameter.
  EXPECT_FALSE(is_reserved_expression_name("PI"));
  EXPECT_FALSE(is_reserved_expression_name("Atan2"));
  EXPECT_FALSE(is_reserved_expression_name("log"));
}

TEST(NameRules, ItemIds) {
  // 64 bytes is the last accepted length and 65 the first refused one.
  EXPECT_EQ(validate_item_id(std::string(64, 'a')), std::nullopt);
  EXPECT_EQ(validate_item_id("f-1_x"), std::nullopt);
  EXPECT_EQ(validate_item_id(std::string(65, 'a')),
            "invalid feature id '" + std::string(65, 'a') + "' (use 1-64 letters, digits, '_' or '-')");
  EXPECT_EQ(validate_item_id("a.b"), "invalid feature id 'a.b' (use 1-64 letters, digits, '_' or '-')");
  // Spaces around an id are neither trimmed nor forgiven, and the message repeats the id exactly
  // as given.
  EXPECT_EQ(validate_item_id(" a b "), "invalid feature id ' a b ' (use 1-64 letters, digits, '_' or '-')");
  EXPECT_EQ(validate_item_id(""), "invalid feature id '' (use 1-64 letters, digits, '_' or '-')");
}

TEST(NameRules, DocumentNamesAreBounded) {
  // The limit is inclusive: exactly 1024 bytes still pass.
  EXPECT_EQ(check_document_name_length(std::string(kMaxDocumentNameBytes, 'n'), "the part name"),
            std::nullopt);
  // The message gives the length and not the name itself, so it stays short even for a name of 10
  // MB.
  EXPECT_EQ(check_document_name_length(std::string(10'000'000, 'n'), "the part name"),
            "the part name is 10000000 bytes long; names are limited to 1024 bytes");
}

TEST(Generators, NextIdsSkipWhatIsNoNumber) {
  // The result is f10 because "f+9" counts as 9, the largest number found. "f-12", "fx3" and the
  // bare "f" hold no number, "F20" has the wrong prefix, and 18446744073709551616 is one more than
  // 64 bits can hold, so it is passed over.
  const PartDocument doc = document(features_with_ids({"f1", "f7", "f+9", "f-12", "fx3", "F20", "f18446744073709551616", "f"}));
  EXPECT_EQ(next_feature_id(doc.features), "f10");
  // Leading zeros are read but not kept: 007 is 7, and the next id is f8 rather than f008.
  EXPECT_EQ(next_feature_id(document(features_with_ids({"f007"})).features), "f8");
  // A sign without digits is no number, so counting starts at 1 as it does for an empty list.
  EXPECT_EQ(next_feature_id(document(features_with_ids({"f+", "f-"})).features), "f1");
  EXPECT_EQ(next_feature_id({}), "f1");
  // The largest 64-bit number in use still gives an id no feature carries.
  EXPECT_EQ(next_feature_id(document(features_with_ids({"f18446744073709551615"})).features), "f18446744073709551616");

  // Neither "refA" nor the bare "ref" carries a number, so both leave the answer at ref1. Once one
  // id is ref12, the next is ref13, even though lower numbers are free.
  std::vector<Reference> refs(2);
  refs[0].id = "refA";
  refs[1].id = "ref";
  EXPECT_EQ(next_reference_id({}), "ref1");
  EXPECT_EQ(next_reference_id(refs), "ref1");
  refs[1].id = "ref12";
  EXPECT_EQ(next_reference_id(refs), "ref13");
}

TEST(Generators, DefaultFeatureNames) {
  // Makes two extrudes with the given names, followed by a box named "Box 1". The sketch "s" they
  // refer to is not in the document, which reading accepts.
  const auto extrudes = [](const char* a, const char* b) {
    return document(std::string(R"({"schema":"vantorel.part/1","name":"p","features":[)") +
                    R"({"id":"f1","name":")" + a + R"(","type":"extrude","sketch":"s","distance":1},)" +
                    R"({"id":"f2","name":")" + b + R"(","type":"extrude","sketch":"s","distance":1},)" +
                    R"({"id":"f3","name":"Box 1","type":"box","size":[1,1,1]}]})");
  };
  const PartDocument numbered = extrudes("Extrude 1", "Extrude 3");
  // This refers into `numbered`, which therefore has to outlive each later use of `extrude`.
  const FeatureKind& extrude = numbered.features[0].kind;
  // Two extrudes make the count start at 3. "Extrude 3" is taken, so the answer is "Extrude 4".
  // With the names "A" and "B" below, 3 is free and is used.
  EXPECT_EQ(default_feature_name(numbered.features, extrude), "Extrude 4");
  EXPECT_EQ(default_feature_name(extrudes("A", "B").features, extrude), "Extrude 3");
  // The box's own name is taken: the second box is "Box 2".
  EXPECT_EQ(default_feature_name(numbered.features, numbered.features[2].kind), "Box 2");
  // The pattern has no name, yet it still counts towards its kind: one pattern present gives
  // number 2, and an empty list gives 1.
  const PartDocument patterns = document(
      R"({"schema":"vantorel.part/1","name":"p","features":[{"id":"f1","type":"linear_pattern","features":["a"],"direction":[1,0,0],"count":2,"spacing":1}]})");
  EXPECT_EQ(default_feature_name(patterns.features, patterns.features[0].kind), "Linear pattern 2");
  EXPECT_EQ(default_feature_name({}, patterns.features[0].kind), "Linear pattern 1");
}

TEST(Generators, DefaultReferenceNames) {
  struct Row {
    std::optional<std::string> path;
    std::string name;
  };
  // Only the last extension is dropped, so "site.plan.PNG" keeps its inner dot, and ".png" is a
  // whole name rather than an extension. A trailing slash is ignored. Where no usable name remains
  // ("..", the root, bytes that are not UTF-8, or no path), the position passed in, 2, makes
  // "Reference 2".
  const Row rows[] = {
      {"/img/site.plan.PNG", "site.plan"},
      {"/img/.png", ".png"},
      {"/img/plan", "plan"},
      {"/img/plan/", "plan"},
      {"/img/..", "Reference 2"},
      {"/", "Reference 2"},
      {"/img/\xFF.png", "Reference 2"},
      {std::nullopt, "Reference 2"},
  };
  for (const Row& row : rows) {
    Reference r;
    r.image.path = row.path;
    if (!row.path) r.image.data_url = "data:image/png;base64,iVBORw0K";
    EXPECT_EQ(default_reference_name(r, 2), row.name) << row.path.value_or("(none)");
  }
}

TEST(PlaneRefCheck, OneWayOnly) {
  const std::string kWays =
      "a plane needs exactly one of: base (\"XY\"/\"XZ\"/\"YZ\"), face (a face selector), origin + normal, or ref (a plane "
      "feature id)";
  PlaneRef none;
  EXPECT_EQ(check_plane_ref(none), kWays);
  // Two ways at once get the same sentence as none at all, since the rule is exactly one.
  PlaneRef two;
  two.base = BasePlane::kXZ;
  two.ref = "p1";
  EXPECT_EQ(check_plane_ref(two), kWays);
  // A lone xDir counts as an attempt at an explicit plane, so the answer names the missing origin
  // and normal instead of listing the four ways.
  PlaneRef only_x;
  only_x.x_dir = ExprPoint3{};
  EXPECT_EQ(check_plane_ref(only_x), "an explicit plane needs both origin and normal (xDir is optional)");
  // Default points are enough here: what decides is which members are set, and xDir may be left
  // out.
  PlaneRef explicit_plane;
  explicit_plane.origin = ExprPoint3{};
  explicit_plane.normal = ExprPoint3{};
  EXPECT_EQ(check_plane_ref(explicit_plane), std::nullopt);
  // The plane itself is given correctly by its base; the body alone is refused, because it has
  // meaning only beside a face.
  PlaneRef body_with_base;
  body_with_base.base = BasePlane::kXY;
  body_with_base.body = "b1";
  EXPECT_EQ(check_plane_ref(body_with_base), "plane 'body' is only used with 'face'");
  PlaneRef face;
  face.face = FaceSelector{};
  face.body = "b1";
  EXPECT_EQ(check_plane_ref(face), std::nullopt);
}

TEST(ReferenceImageCheck, EachStepItsSentence) {
  EXPECT_EQ(validate_reference_image(good_reference()), std::nullopt);
  struct Row {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*spoil)(Reference&);
    const char* message;  // after "reference '<id>': " unless the id is bad
  };
  // The NaN rows matter because comparisons such as < and > are false for NaN: a test written as
  // "below 0 or above 1" would let it through. The plane row sets `ref` beside the base that
  // good_reference() already has. In the last row the points lie 1e-10 apart, which counts as the
  // same point.
  const Row rows[] = {
      {"bad id", [](Reference& r) { r.id = "a b"; }, "invalid reference id 'a b' (use 1-64 letters, digits, '_' or '-')"},
      {"both sources", [](Reference& r) { r.image.data_url = "data:image/png;base64,"; },
       "image needs exactly one of path (absolute PNG/JPEG file) or dataUrl"},
      {"no source", [](Reference& r) { r.image.path.reset(); },
       "image needs exactly one of path (absolute PNG/JPEG file) or dataUrl"},
      {"relative", [](Reference& r) { r.image.path = "img/a.png"; }, "image.path must be an absolute file path"},
      {"blank", [](Reference& r) { r.image.path = "   "; }, "image.path must be an absolute file path"},
      {"gif", [](Reference& r) { r.image.path = "/a/b.gif"; }, "image.path must be a .png, .jpg or .jpeg file"},
      {"no extension", [](Reference& r) { r.image.path = "/a/b"; }, "image.path must be a .png, .jpg or .jpeg file"},
      {"dot file", [](Reference& r) { r.image.path = "/a/.png"; }, "image.path must be a .png, .jpg or .jpeg file"},
      {"plane", [](Reference& r) { r.plane.ref = "p1"; },
       "plane: a plane needs exactly one of: base (\"XY\"/\"XZ\"/\"YZ\"), face (a face selector), origin + normal, or ref (a "
       "plane feature id)"},
      {"origin", [](Reference& r) { r.placement.origin[1] = std::nan(""); }, "placement values must be finite numbers"},
      {"rotation", [](Reference& r) { r.placement.rotation = INFINITY; }, "placement values must be finite numbers"},
      {"width", [](Reference& r) { r.placement.width = 0.0; }, "placement.width must be a positive number (mm)"},
      {"width inf", [](Reference& r) { r.placement.width = INFINITY; }, "placement.width must be a positive number (mm)"},
      {"opacity", [](Reference& r) { r.opacity = 1.0000001; }, "opacity must be between 0 and 1"},
      {"opacity nan", [](Reference& r) { r.opacity = std::nan(""); }, "opacity must be between 0 and 1"},
      {"calibration point",
       [](Reference& r) { r.calibration = Calibration{{0, 0}, {INFINITY, 0}, 1.0}; },
       "calibration points must be finite numbers"},
      {"calibration distance", [](Reference& r) { r.calibration = Calibration{{0, 0}, {1, 0}, -1.0}; },
       "calibration.distance must be a positive number (mm)"},
      {"calibration same", [](Reference& r) { r.calibration = Calibration{{0, 0}, {1e-10, 0}, 5.0}; },
       "calibration points p1 and p2 must differ"},
  };
  for (const Row& row : rows) {
    Reference r = good_reference();
    row.spoil(r);
    // A bad id gives a message that already names the id, so it is compared as it stands. Other
    // messages are expected after "reference 'ref1': ", built from the id as it is after spoiling.
    const std::string want = std::string(row.message).rfind("invalid", 0) == 0
                                 ? std::string(row.message)
                                 : "reference '" + r.id + "': " + row.message;
    EXPECT_EQ(validate_reference_image(r), want) << row.what;
  }

  // What passes: capital extensions, surrounding spaces, the edges of opacity, a calibration.
  for (const char* path : {"/a/b.JPG", "  /a/b.jpeg\t", "/a/b.Png"}) {
    Reference r = good_reference();
    r.image.path = path;
    EXPECT_EQ(validate_reference_image(r), std::nullopt) << path;
  }
  for (double opacity : {0.0, 1.0}) {
    Reference r = good_reference();
    r.opacity = opacity;
    r.calibration = Calibration{{0, 0}, {3, 4}, 5.0};
    EXPECT_EQ(validate_reference_image(r), std::nullopt);
  }
}

TEST(ReferenceImageCheck, DataUrls) {
  // "iVBORw0K" is the start of every PNG file, "/9j/" of every JPEG.
  struct Row {
    std::string url;
    const char* message;  // null: passes
  };
  // The media type ignores case, but "data:" and "base64" must be lower case. Missing '=' padding
  // and the URL-safe alphabet ('_' for '/') are accepted, while a space or an '=' inside the data
  // is not. The decoded bytes must match the declared type: "iVB" yields only two bytes, too few
  // to show a PNG.
  const Row rows[] = {
      {"data:image/png;base64,iVBORw0KGgo=", nullptr},
      {"data:IMAGE/PNG;base64,iVBORw0KGgo", nullptr},
      {"data:image/jpeg;base64,/9j/4AAQ", nullptr},
      {"data:image/jpg;base64,_9j_4AAQ", nullptr},
      {"Data:image/png;base64,iVBORw0K",
       "image.dataUrl must start with \"data:image/png;base64,\" or \"data:image/jpeg;base64,\""},
      {"data:image/png;base64", "image.dataUrl has no ',' before the data"},
      {"data:image/png;BASE64,iVBORw0K", "image.dataUrl must be base64 encoded (\";base64,\")"},
      {"data:image/GIF;base64,R0lGOD", "image.dataUrl must be a PNG or JPEG image (got 'image/gif')"},
      {"data:;base64,iVBORw0K", "image.dataUrl must be a PNG or JPEG image (got '')"},
      {"data:image/png;charset=x;base64,iVBORw0K", "image.dataUrl must be a PNG or JPEG image (got 'image/png;charset=x')"},
      {"data:image/png;base64,iVBO Rw0K", "image.dataUrl contains characters that are not base64"},
      {"data:image/png;base64,iV=BORw0K", "image.dataUrl contains characters that are not base64"},
      {"data:image/png;base64,/9j/4AAQ", "image.dataUrl data is not a PNG image"},
      {"data:image/jpeg;base64,iVBORw0K", "image.dataUrl data is not a JPEG image"},
      {"data:image/png;base64,iVB", "image.dataUrl data is not a PNG image"},
      {"data:image/png;base64,", "image.dataUrl data is not a PNG image"},
  };
  for (const Row& row : rows) {
    Reference r = good_reference();
    // good_reference() sets a path, and leaving it beside the data URL would fail the one-source
    // rule before the URL is looked at.
    r.image.path.reset();
    r.image.data_url = row.url;
    const auto got = validate_reference_image(r);
    if (row.message == nullptr) {
      EXPECT_EQ(got, std::nullopt) << row.url;
    } else {
      EXPECT_EQ(got, std::string("reference 'ref1': ") + row.message) << row.url;
    }
  }
}

TEST(ReferenceImageCheck, DataUrlSizeLimit) {
  const auto with_payload = [](std::size_t length) {
    std::string url = "data:image/png;base64,iVBORw0K";
    // The text ends in the 8 characters "iVBORw0K", so taking 8 off and adding `length` leaves a
    // payload of exactly `length` characters, filled up with 'A'.
    url.resize(url.size() - 8 + length, 'A');
    return url;
  };
  Reference r = good_reference();
  r.image.path.reset();
  r.image.data_url = with_payload(2796203);  // decodes to exactly 2 MiB
  EXPECT_EQ(validate_reference_image(r), std::nullopt);
  // Four characters carry three bytes, so 2796204 characters decode to 2097153 bytes, one over the
  // limit. The message still reads 2.0 MB because the size is rounded to one decimal.
  r.image.data_url = with_payload(2796204);
  EXPECT_EQ(validate_reference_image(r),
            "reference 'ref1': image.dataUrl is 2.0 MB; embedded images are limited to 2 MB (scale or compress it, or use "
            "image.path)");
  // 4194304 characters decode to 3145728 bytes, shown as 3.0 MB. The size reported is that of the
  // decoded image, not of the text.
  r.image.data_url = with_payload(4 * 1048576);
  EXPECT_EQ(validate_reference_image(r),
            "reference 'ref1': image.dataUrl is 3.0 MB; embedded images are limited to 2 MB (scale or compress it, or use "
            "image.path)");
}

TEST(NewPart, EmptyDocumentInMillimetres) {
  const PartDocument doc = PartDocument::create("Bracket");
  PartDocument want;
  want.schema = "vantorel.part/1";
  want.name = "Bracket";
  want.units = "mm";
  EXPECT_EQ(doc, want);
  std::string text;
  PartDocument::write_compact_json(doc, text);
  // What is written must read back as an equal document, so compact JSON may not lose any member
  // of a new part.
  EXPECT_EQ(document(text), doc);
}

TEST(DocumentErrors, QuotedValuesNeverReachTheMessage) {
  struct Row {
    const char* message;
    std::uint64_t line, column;
    const char* shown;
  };
  const Row rows[] = {
      {"invalid type: string \"secret plan\", expected f64", 3, 7,
       "invalid type: string \"\xE2\x80\xA6\", expected f64 at line 3 column 7"},
      {"missing field `distance`", 2, 1, "missing field `distance` at line 2 column 1"},
      {"unknown variant `abcdefghijabcdefghijabcdefghijabcdefghijk`, expected one of `sketch`, `box`", 0, 0,
       "unknown variant `\xE2\x80\xA6`, expected one of `sketch`, `box`"},
      {"unknown field `a.b`, expected `x`", 0, 0, "unknown field `\xE2\x80\xA6`, expected `x`"},
      {"empty `` quotes", 0, 0, "empty `` quotes"},
      {"invalid value: \"open and `never closed", 1, 2, "invalid value: \"\xE2\x80\xA6"},
      {"unclosed `x", 0, 0, "unclosed `\xE2\x80\xA6"},
      {"no quotes at all", 0, 5, "no quotes at all"},
  };
  for (const Row& row : rows) EXPECT_EQ(format_document_error(row.message, row.line, row.column), row.shown) << row.message;
}

}  // namespace
}  // namespace vantorel::core::part
