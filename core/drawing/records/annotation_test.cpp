/*
 * Pins down the JSON form of an annotation and the choice of its next free id. One table pairs
 * accepted input with the exact text written back, the other pairs malformed input with the
 * message from reading text and the message from reading a parsed value. Both tables are run by
 * shared helpers, which get the value reader as a function. The messages spell out key order and
 * vocabulary names in full, so renaming or reordering either means changing the texts here too.
 */
#include "core/drawing/records/annotation.hpp"

#include <gtest/gtest.h>

#include "core/drawing/records/testing/record_test_support.hpp"

namespace vantorel::core::drawing {
namespace {

using testing::expect_reads;
using testing::expect_refusals;

// Gives both tables the reader whose messages start with "invalid annotation: ".
base::Result<Annotation, std::string> payload(const json::Value& v) { return Annotation::from_json_value(v); }

// Input may be looser than output. `fcf` and `geometric_tolerance` both come back as
// `feature_control_frame`, a null option counts as unset, and whole numbers gain a decimal, so
// height 3 is written as 3.0. The array row fills id, type, view, refs and text by position and
// may stop there, since the other keys have defaults. The last row gives its keys in reverse and
// gets them back in record order; its tolerance of 0 is still written, because a set zero differs
// from no tolerance. A repeated column is kept.
TEST(Annotation, ReadsEveryAcceptedFormAndWritesItsCanonicalForm) {
  expect_reads<Annotation>(
      {
          {R"({"type":"note"})", R"({"id":"","type":"note"})"},
          {R"({"type":"fcf"})", R"({"id":"","type":"feature_control_frame"})"},
          {R"({"type":{"geometric_tolerance":null}})", R"({"id":"","type":"feature_control_frame"})"},
          {R"({"type":"note","text":null,"view":null,"characteristic":null,"modifier":null,"process":null,"structure":null,"diameter":false,"refs":[],"datums":[],"columns":[]})",
           R"({"id":"","type":"note"})"},
          {R"({"type":"bom_table","columns":["item",{"mass":null},"item"]})",
           R"({"id":"","type":"bom_table","columns":["item","mass","item"]})"},
          {R"({"type":"note","position":[1,2],"height":3})", R"({"id":"","type":"note","position":[1.0,2.0],"height":3.0})"},
          {R"(["n1","datum",null,["b0:e1"],"A"])", R"({"id":"n1","type":"datum","refs":["b0:e1"],"text":"A"})"},
          {R"j({"density":7.85,"columns":["name"],"structure":"flat","process":"no_removal","datums":["A-B","C(L)"],"modifier":"L","diameter":true,"tolerance":0,"characteristic":"runout","dimension":"d1","sheet":"s1","height":2,"position":[0,0],"text":"t","refs":["a"],"view":"v1","type":"balloon","id":"n9"})j",
           R"j({"id":"n9","type":"balloon","view":"v1","refs":["a"],"text":"t","position":[0.0,0.0],"height":2.0,"sheet":"s1","dimension":"d1","characteristic":"runout","tolerance":0.0,"diameter":true,"modifier":"L","datums":["A-B","C(L)"],"process":"no_removal","structure":"flat","columns":["name"],"density":7.85})j"},
      },
      payload);
}

// Names are matched exactly, so a capital, a leading blank or a hyphen is enough to refuse them.
// Null is refused for `type`, `diameter` and the lists, though an empty list or a false `diameter`
// is accepted. The array `["n1"]` fails on its length because it ends before `type`, the one key
// without a default.
TEST(Annotation, RefusesMalformedValuesWithTheMappingsReasons) {
  const char* kinds =
      "expected one of `note`, `hole_callout`, `centerline`, `center_mark`, `datum`, `fcf`, "
      "`feature_control_frame`, `geometric_tolerance`, `surface_finish`, `bom_table`, `balloon`";
  // Must follow the order of the fields in the record, as the message lists the keys that way.
  const char* keys =
      "expected one of `id`, `type`, `view`, `refs`, `text`, `position`, `height`, `sheet`, `dimension`, "
      "`characteristic`, `tolerance`, `diameter`, `modifier`, `datums`, `process`, `structure`, `columns`, `density`";
  const char* columns = "expected one of `item`, `name`, `quantity`, `file`, `volume`, `mass`, `material`";
  struct Texts {
    // `text` ends with the line and column; `value` has the record's name in front and no
    // position, since a parsed value has none to report.
    std::string text, value;
  };
  // Builds both messages from one core, so that they differ only in prefix and position.
  const auto kind = [&](const char* found, int column) {
    const std::string m = std::string("unknown variant `") + found + "`, " + kinds;
    return Texts{m + " at line 1 column " + std::to_string(column), "invalid annotation: " + m};
  };
  // The column is that of the closing quote of the refused name. In `{"type":"Note"}` the value's
  // opening quote is character 9 and its closing one character 14; the empty name closes at 10.
  const Texts upper = kind("Note", 14), blank = kind(" note", 15), hyphen = kind("hole-callout", 22), empty = kind("", 10);
  const std::string k = std::string("unknown field `Text`, ") + keys;
  // An unknown key is refused as soon as its name ends: `"Text"` takes characters 16 to 21, before
  // its value is reached.
  const Texts key{k + " at line 1 column 21", "invalid annotation: " + k};
  const std::string c = std::string("unknown variant `QTY`, ") + columns;
  const Texts column{c + " at line 1 column 36", "invalid annotation: " + c};
  // The rows hold bare pointers into the strings built above, so those strings must be named
  // locals that outlive this call, not temporaries.
  expect_refusals<Annotation>(
      {
          {R"({"type":"Note"})", upper.text.c_str(), upper.value.c_str()},
          {R"({"type":" note"})", blank.text.c_str(), blank.value.c_str()},
          {R"({"type":"hole-callout"})", hyphen.text.c_str(), hyphen.value.c_str()},
          {R"({"type":""})", empty.text.c_str(), empty.value.c_str()},
          {R"({"type":"note","Text":"x"})", key.text.c_str(), key.value.c_str()},
          {R"({"type":"bom_table","columns":["QTY"]})", column.text.c_str(), column.value.c_str()},
          {R"({"id":"n1"})", "missing field `type` at line 1 column 11", "invalid annotation: missing field `type`"},
          {R"({"type":null})", "expected value at line 1 column 9",
           "invalid annotation: invalid type: null, expected string or map"},
          {R"({"type":{"note":"x"}})", "invalid type: string \"x\", expected unit at line 1 column 19",
           "invalid annotation: invalid type: string \"x\", expected unit"},
          {R"({"type":"fcf","modifier":"MMC"})", "unknown variant `MMC`, expected `M` or `L` at line 1 column 30",
           "invalid annotation: unknown variant `MMC`, expected `M` or `L`"},
          {R"({"type":"fcf","modifier":"m"})", "unknown variant `m`, expected `M` or `L` at line 1 column 28",
           "invalid annotation: unknown variant `m`, expected `M` or `L`"},
          {R"({"type":"fcf","characteristic":"circular runout"})",
           "unknown variant `circular runout`, expected one of `straightness`, `flatness`, `circularity`, `cylindricity`, `profile_line`, `profile_surface`, `perpendicularity`, `parallelism`, `angularity`, `position`, `concentricity`, `symmetry`, `runout`, `total_runout` at line 1 column 48",
           "invalid annotation: unknown variant `circular runout`, expected one of `straightness`, `flatness`, `circularity`, `cylindricity`, `profile_line`, `profile_surface`, `perpendicularity`, `parallelism`, `angularity`, `position`, `concentricity`, `symmetry`, `runout`, `total_runout`"},
          {R"({"type":"fcf","characteristic":"Runout"})",
           "unknown variant `Runout`, expected one of `straightness`, `flatness`, `circularity`, `cylindricity`, `profile_line`, `profile_surface`, `perpendicularity`, `parallelism`, `angularity`, `position`, `concentricity`, `symmetry`, `runout`, `total_runout` at line 1 column 39",
           "invalid annotation: unknown variant `Runout`, expected one of `straightness`, `flatness`, `circularity`, `cylindricity`, `profile_line`, `profile_surface`, `perpendicularity`, `parallelism`, `angularity`, `position`, `concentricity`, `symmetry`, `runout`, `total_runout`"},
          {R"({"type":"bom_table","columns":null})", "invalid type: null, expected a sequence at line 1 column 34",
           "invalid annotation: invalid type: null, expected a sequence"},
          {R"({"type":"bom_table","columns":"item"})", "invalid type: string \"item\", expected a sequence at line 1 column 36",
           "invalid annotation: invalid type: string \"item\", expected a sequence"},
          {R"({"type":"fcf","diameter":"yes"})", "invalid type: string \"yes\", expected a boolean at line 1 column 30",
           "invalid annotation: invalid type: string \"yes\", expected a boolean"},
          {R"({"type":"fcf","diameter":null})", "invalid type: null, expected a boolean at line 1 column 29",
           "invalid annotation: invalid type: null, expected a boolean"},
          {R"({"type":"note","refs":null})", "invalid type: null, expected a sequence at line 1 column 26",
           "invalid annotation: invalid type: null, expected a sequence"},
          {R"({"type":"note","position":[10]})", "invalid length 1, expected an array of length 2 at line 1 column 30",
           "invalid annotation: invalid length 1, expected an array of length 2"},
          {R"(["n1"])", "invalid length 1, expected struct Annotation with 18 elements at line 1 column 6",
           "invalid annotation: invalid length 1, expected struct Annotation with 18 elements"},
          {R"({"type":"note","type":"datum"})", "duplicate field `type` at line 1 column 21", ""},
      },
      payload);
}

// An id with another letter takes up no number: beside "n2" and "d1" the number 1 is still free,
// so the gap below 2 is filled first. Once "d1" becomes "n1", both 1 and 2 are taken and the
// answer is "n3", although the list holds "n2" before "n1". An empty list starts at "n1".
TEST(NextAnnotationId, TakesTheSmallestFreeNumberAmongAnnotationIds) {
  std::vector<Annotation> list(2);
  list[0].id = "n2";
  list[1].id = "d1";
  EXPECT_EQ(next_annotation_id({}), "n1");
  EXPECT_EQ(next_annotation_id(list), "n1");
  list[1].id = "n1";
  EXPECT_EQ(next_annotation_id(list), "n3");
}

}  // namespace
}  // namespace vantorel::core::drawing
