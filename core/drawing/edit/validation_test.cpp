/*
 * Tests the validation rules by reading small JSON drawings and comparing the complete answer
 * sentence. Nested text builders supply a valid surrounding drawing, so a row spells out just the
 * members under test. Most tests use simple replacement checks for fit classes and datums, which
 * keeps the expected sentences independent of the real tables. The last test runs the standard
 * checks and compares the two entry points with each other.
 */
#include "core/drawing/edit/validation.hpp"

#include <gtest/gtest.h>

namespace vantorel::core::drawing {
namespace {

// Wraps the members in a drawing file with a source and reads it as a file would be read, so enum
// names and defaults come from the reader. EXPECT does not stop the test, so a failed read falls
// back to an empty document instead of taking the value of a failed result; the printed text shows
// which JSON was refused.
DrawingDocument doc(std::string_view members) {
  const std::string text = std::string(R"({"source":{"model":"p.vtpart"},)") + std::string(members) + "}";
  auto r = read_drawing_file("x.vtdrw", text);
  EXPECT_TRUE(r) << r.error().message << "\n" << text;
  return r ? std::move(r).value() : DrawingDocument{};
}

// Stand-ins for the fit table and the datum grammar: "H7" and "g6" are
// classes, datum texts are one capital letter.
TextChecks checks() {
  // Both callbacks are set, so neither text check is skipped.
  TextChecks c;
  c.fit_class = [](std::string_view s) -> std::optional<std::string> {
    if (s == "H7" || s == "g6") return std::nullopt;
    return "unknown tolerance class '" + std::string(s) + "'";
  };
  c.datum_refs = [](std::string_view s) -> std::optional<std::string> {
    // The size is tested first, so an empty text never has its first character read.
    if (s.size() == 1 && s[0] >= 'A' && s[0] <= 'Z') return std::nullopt;
    return "bad datum '" + std::string(s) + "'";
  };
  return c;
}

// A valid orthographic view. It can be the parent of details and sections and the target of
// dimensions, so rows need not define one.
constexpr std::string_view kFront = R"({"id":"v1","orientation":"front"})";

// `name` and `message` only view their text, which is a literal in every row; `members` is put
// together at run time and therefore owns its string.
struct Row {
  std::string_view name;
  std::string members;
  std::optional<std::string_view> message;  // none: valid
};

// `more` is appended straight after the first view, so it must be empty or begin with a comma.
std::string views(std::string_view more) { return "\"views\":[" + std::string(kFront) + std::string(more) + "]"; }
// Takes the complete contents of the dimension list, without a leading comma, and puts them beside
// the one front view.
std::string dims(std::string_view list) { return views("") + ",\"dimensions\":[" + std::string(list) + "]"; }
// Adds the valid dimension "d1" on "v1", so frames can refer to an existing dimension and the
// dimension rules pass before the annotations are reached.
std::string notes(std::string_view list) {
  return views("") + ",\"dimensions\":[{\"id\":\"d1\",\"view\":\"v1\",\"kind\":\"linear\",\"refs\":[\"a\"]}]" +
         ",\"annotations\":[" + std::string(list) + "]";
}
// The frame already has a view and a ref, so the attachment rules hold and a row can vary the
// characteristic, tolerance and datums. `members` must not be empty, because a comma stands before
// it.
std::string fcf(std::string_view members) {
  return notes(R"({"id":"f","type":"fcf","view":"v1","refs":["e"],)" + std::string(members) + "}");
}

TEST(Validate, EveryRuleAnswersItsSentence) {
  // Many rows sit on either side of a limit: explode 10 passes and 10.5 fails, equal deviations
  // pass and reversed ones fail, a frame tolerance of 0 passes and -0.01 fails. Others break two
  // rules to fix their order. "ordinate axis first" has no axis and a single ref, and the axis is
  // named; "four datums before texts" uses lower-case letters, which the datum check would refuse,
  // yet the count is named. Changing the order of checks in the validation therefore breaks rows
  // here.
  const std::vector<Row> rows = {
      {"implicit s1 accepted", views(R"(,{"id":"v2","orientation":"top","sheet":"s1"})"), std::nullopt},
      {"other sheet refused", views(R"(,{"id":"v2","orientation":"top","sheet":"s2"})"), "view 'v2': no sheet 's2'"},
      {"sheet id", R"("sheets":[{"id":"a b"}])", "invalid id 'a b': use 1-64 letters, digits, '_' or '-'"},
      {"sheet twice", R"("sheets":[{"id":"s1"},{"id":"s1"}])", "duplicate sheet id 's1'"},
      {"sheet and view share an id", R"("sheets":[{"id":"s1"}],"views":[{"id":"s1","orientation":"iso"}])",
       std::nullopt},
      {"explode 10", views(R"(,{"id":"v2","orientation":"iso","explode":10})"), std::nullopt},
      {"explode 10.5", views(R"(,{"id":"v2","orientation":"iso","explode":10.5})"),
       "view 'v2': explode must be between 0 and 10"},
      {"explode below 0", views(R"(,{"id":"v2","orientation":"iso","explode":-0.1})"),
       "view 'v2': explode must be between 0 and 10"},
      {"view id good", views(R"(,{"id":"Front_View-2","orientation":"top"})"), std::nullopt},
      {"view id empty", views(R"(,{"id":"","orientation":"top"})"),
       "invalid id '': use 1-64 letters, digits, '_' or '-'"},
      {"view id non-ASCII", views(R"(,{"id":"vé","orientation":"top"})"),
       "invalid id 'vé': use 1-64 letters, digits, '_' or '-'"},
      {"view twice", views(R"(,{"id":"v1","orientation":"top"})"), "duplicate view id 'v1'"},
      {"no parent", views(R"(,{"id":"v2","type":"detail"})"), "view 'v2': needs 'parent' (a view id)"},
      {"missing parent", views(R"(,{"id":"v2","type":"detail","parent":"v9"})"),
       "view 'v2': parent 'v9' does not exist"},
      {"own parent", views(R"(,{"id":"v2","type":"detail","parent":"v2"})"), "view 'v2' cannot be its own parent"},
      {"detail radius 0", views(R"(,{"id":"v2","type":"detail","parent":"v1","center":[0,0],"radius":0})"),
       "detail view 'v2': needs 'center' [x, y] (parent view coordinates, mm) and 'radius' > 0"},
      {"section without plane", views(R"(,{"id":"v2","type":"section","parent":"v1"})"),
       "section view 'v2': needs 'plane': {point: [x, y], direction: \"vertical\"|\"horizontal\"}"},
      {"section of iso", views(R"(,{"id":"v2","orientation":"iso"},{"id":"v3","type":"section","parent":"v2","plane":{"point":[0,0]}})"),
       "section view 'v3': the parent must be an orthographic standard view"},
      {"section of section",
       views(R"(,{"id":"v2","type":"section","parent":"v1","plane":{"point":[0,0]}},{"id":"v3","type":"section","parent":"v2","plane":{"point":[0,0]}})"),
       "section view 'v3': the parent must be an orthographic standard view"},
      {"no orientation", views(R"(,{"id":"v2"})"),
       "view 'v2': a standard view needs 'orientation' (front, back, left, right, top, bottom, iso)"},
      {"dimension twice", dims(R"({"id":"d1","view":"v1","kind":"linear","refs":["a"]},{"id":"d1","view":"v1","kind":"linear","refs":["a"]})"),
       "duplicate dimension id 'd1'"},
      {"dimension view", dims(R"({"id":"d1","view":"v9","kind":"linear","refs":["a"]})"), "dimension 'd1': no view 'v9'"},
      {"dimension refs", dims(R"({"id":"d1","view":"v1","kind":"linear","refs":[]})"),
       "dimension 'd1': refs must not be empty"},
      {"ordinate axis first", dims(R"({"id":"d1","view":"v1","kind":"ordinate","refs":["a"]})"),
       "ordinate dimension 'd1': needs 'axis': \"x\" or \"y\""},
      {"ordinate refs", dims(R"({"id":"d1","view":"v1","kind":"ordinate","axis":"x","refs":["a"]})"),
       "ordinate dimension 'd1': refs = [origin, point]"},
      {"symmetric 0", dims(R"({"id":"d1","view":"v1","kind":"linear","refs":["a"],"tolerance":{"type":"symmetric","value":0}})"),
       "dimension 'd1': a symmetric tolerance needs 'value' > 0 (e.g. 0.1 for \u00b10.1)"},
      {"deviation equal", dims(R"({"id":"d1","view":"v1","kind":"linear","refs":["a"],"tolerance":{"type":"deviation","upper":0.1,"lower":0.1}})"),
       std::nullopt},
      {"deviation reversed", dims(R"({"id":"d1","view":"v1","kind":"linear","refs":["a"],"tolerance":{"type":"limits","upper":0.05,"lower":0.1}})"),
       "dimension 'd1': tolerance 'upper' must be \u2265 'lower'"},
      {"deviation half", dims(R"({"id":"d1","view":"v1","kind":"linear","refs":["a"],"tolerance":{"type":"deviation","upper":0.05}})"),
       "dimension 'd1': deviation / limits tolerances need 'upper' and 'lower' (signed, mm), e.g. upper 0.1, lower -0.05"},
      {"fit pair", dims(R"({"id":"d1","view":"v1","kind":"linear","refs":["a"],"tolerance":{"type":"fit","fit":"H7/g6"}})"),
       std::nullopt},
      {"fit second piece", dims(R"({"id":"d1","view":"v1","kind":"linear","refs":["a"],"tolerance":{"type":"fit","fit":"H7/q9"}})"),
       "dimension 'd1': unknown tolerance class 'q9'"},
      {"fit blank", dims(R"({"id":"d1","view":"v1","kind":"linear","refs":["a"],"tolerance":{"type":"fit","fit":"  "}})"),
       "dimension 'd1': a fit tolerance needs 'fit', e.g. \"H7\", \"g6\" or \"H7/g6\""},
      {"annotation twice", notes(R"({"id":"n","type":"note","text":"x"},{"id":"n","type":"note","text":"x"})"),
       "duplicate annotation id 'n'"},
      {"annotation view", notes(R"({"id":"n","type":"balloon","view":"v9","refs":["e"]})"), "annotation 'n': no view 'v9'"},
      {"blank note", notes(R"({"id":"n","type":"note","text":" \t"})"), "note 'n': needs 'text'"},
      {"fcf without view", notes(R"({"id":"n","type":"fcf"})"), "annotation 'n': needs 'view'"},
      {"bom table free", notes(R"({"id":"n","type":"bom_table"})"), std::nullopt},
      {"centre mark needs view", notes(R"({"id":"n","type":"center_mark"})"), "annotation 'n': needs 'view'"},
      {"annotation sheet", notes(R"({"id":"n","type":"note","text":"x","sheet":"s3"})"), "annotation 'n': no sheet 's3'"},
      {"datum trimmed", notes(R"({"id":"n","type":"datum","view":"v1","refs":["e"],"text":" AB "})"), std::nullopt},
      {"datum digit", notes(R"({"id":"n","type":"datum","view":"v1","refs":["e"],"text":"A1"})"),
       "datum 'n': 'text' must be the datum letter(s), e.g. \"A\""},
      {"datum too long", notes(R"({"id":"n","type":"datum","view":"v1","refs":["e"],"text":"ABCD"})"),
       "datum 'n': 'text' must be the datum letter(s), e.g. \"A\""},
      {"datum refs", notes(R"({"id":"n","type":"datum","view":"v1","text":"A"})"),
       "datum 'n': needs refs: [an edge of the view]"},
      {"finish refs", notes(R"({"id":"n","type":"surface_finish","view":"v1"})"),
       "surface finish 'n': needs refs: [an edge of the view]"},
      {"balloon refs", notes(R"({"id":"n","type":"balloon","view":"v1"})"), "balloon 'n': needs refs: [an edge of the view]"},
      {"density", notes(R"({"id":"n","type":"bom_table","density":0})"), "BOM table 'n': density must be positive"},
      {"fcf characteristic", fcf(R"("tolerance":0.1)"),
       "feature control frame 'f': needs 'characteristic' (flatness, perpendicularity, position, ...)"},
      {"fcf tolerance 0", fcf(R"("characteristic":"position","tolerance":0)"), std::nullopt},
      {"fcf negative", fcf(R"("characteristic":"position","tolerance":-0.01)"),
       "feature control frame 'f': needs 'tolerance' \u2265 0 (mm)"},
      {"fcf missing dimension", notes(R"({"id":"f","type":"fcf","dimension":"d9","characteristic":"position","tolerance":0.1})"),
       "feature control frame 'f': no dimension 'd9'"},
      {"fcf on a dimension", notes(R"({"id":"f","type":"fcf","dimension":"d1","characteristic":"position","tolerance":0.1})"),
       std::nullopt},
      {"perpendicularity", fcf(R"("characteristic":"perpendicularity","tolerance":0.1)"),
       "feature control frame 'f': perpendicularity needs datums, e.g. [\"A\"]"},
      {"runout", fcf(R"("characteristic":"runout","tolerance":0.1)"),
       "feature control frame 'f': circular runout needs datums, e.g. [\"A\"]"},
      {"flatness with datums", fcf(R"("characteristic":"flatness","tolerance":0.1,"datums":["A"])"),
       "feature control frame 'f': flatness is a form tolerance and takes no datums"},
      {"four datums before texts", fcf(R"("characteristic":"position","tolerance":0.1,"datums":["a","b","c","d"])"),
       "feature control frame 'f': at most 3 datums"},
      {"datum text", fcf(R"("characteristic":"position","tolerance":0.1,"datums":["A","b"])"),
       "feature control frame 'f': bad datum 'b'"},
      {"note with a dimension", notes(R"({"id":"n","type":"note","text":"x","dimension":"d1"})"),
       "annotation 'n': 'dimension' (d1) is only for feature control frames"},
  };
  for (const Row& row : rows) {
    // Names the row in each failure, as all rows share the same assertion.
    SCOPED_TRACE(row.name);
    const DrawingDocument d = doc(row.members);
    const auto answer = validate_drawing(d, checks());
    // Compares optionals, so a row without a message fails on any answer at all, and the failure
    // prints the unexpected sentence. The message is copied into a string so that both sides have
    // the same type.
    EXPECT_EQ(answer, row.message ? std::optional<std::string>(*row.message) : std::nullopt);
  }
}

// The order of the rules is part of what callers see, since only one fault is reported per run.
TEST(Validate, TwoFaultsReportTheFirstInCheckOrder) {
  // A bad dimension and a bad view: views are checked first.
  const DrawingDocument d = doc(R"("views":[{"id":"v1"}],"dimensions":[{"id":"d1","view":"v9","kind":"linear","refs":[]}])");
  // "v1" has no orientation, while "d1" names a missing view and has empty refs. The answer
  // concerns "v1" because the view list is finished before the first dimension is looked at.
  EXPECT_EQ(validate_drawing(d, checks()),
            "view 'v1': a standard view needs 'orientation' (front, back, left, right, top, bottom, iso)");
  // Within one view the sheet comes before the id.
  EXPECT_EQ(validate_drawing(doc(R"("views":[{"id":"a b","sheet":"x"}])"), checks()), "view 'a b': no sheet 'x'");
}

TEST(Validate, ScalesMustBePositiveAndFinite) {
  // A very small scale is still valid: the rule asks for more than zero and sets no lower limit
  // beyond that.
  DrawingDocument d = doc(R"("views":[{"id":"v1","orientation":"front","scale":0.000001}])");
  // The document has no tolerances or annotations, so the standard checks are never called and the
  // scale alone decides.
  EXPECT_EQ(DrawingDocument::validate(d), std::nullopt);
  // Replaces the scale in the record itself, past the reader, to reach the rule in check_view.
  d.views[0].scale = Scale{0.0};  // the reader refuses 0; a record built in code may hold it
  EXPECT_EQ(DrawingDocument::validate(d), "view 'v1': scale must be positive");
}

}  // namespace
}  // namespace vantorel::core::drawing

namespace vantorel::core::drawing {
namespace {

TEST(Validate, TheStandardChecksAreTheFitTableAndTheDatumReader) {
  // The text goes into the JSON unescaped, so it must not contain quotes or backslashes.
  // Everything but the fit is the same in each document, which lets the answers for two fits be
  // compared directly.
  const auto fit = [](std::string_view text) {
    return dims(R"({"id":"d1","view":"v1","kind":"linear","refs":["a"],"tolerance":{"type":"fit","fit":")" +
                std::string(text) + R"("}})");
  };
  // Both pieces must be known to the real table at the nominal size the standard check uses.
  EXPECT_EQ(DrawingDocument::validate(doc(fit("H7/g6"))), std::nullopt);
  // The same document through the other entry point, with the standard checks passed by hand, must
  // give the same answer.
  EXPECT_EQ(validate_drawing(doc(fit("H7/g6")), standard_text_checks()), std::nullopt);
  // The first piece the table does not know decides, with the table's own sentence.
  const auto unknown = DrawingDocument::validate(doc(fit("H7/zz6")));
  // Has to stop the test, because the last line dereferences the answer.
  ASSERT_TRUE(unknown.has_value());
  // "H7" passes, so the fault comes from "zz6". The answer must equal the one for "zz6" alone,
  // including the "dimension 'd1': " in front, which shows that pieces are judged separately and
  // that the first one leaves no trace in the sentence.
  EXPECT_EQ(unknown, validate_drawing(doc(fit("zz6")), standard_text_checks()));
  // Equality alone would also hold for two sentences that say nothing about the class, so the
  // refused piece must appear in the text.
  EXPECT_NE(unknown->find("zz6"), std::string::npos) << *unknown;
}

}  // namespace
}  // namespace vantorel::core::drawing
