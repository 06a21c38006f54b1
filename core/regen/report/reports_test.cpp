/*
 * Checks the JSON form of the regeneration reports in both directions: the exact text written,
 * records that survive a round trip, and inputs that must be refused. Sketch reports get the
 * closest look, since their solve result shares the object with their own keys and may be lost
 * without failing the rest. The tests build texts from one sample frame, which exists both as JSON
 * and as a record.
 */
#include "core/regen/report/reports.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/json/json.hpp"

namespace vantorel::core::regen {
namespace {

// Yields "(read)" for a text that was accepted, so tests that need only some refusal compare
// against that marker.
template <class T>
std::string refusal(const std::string& text) {
  auto read = base::json::from_text<T>(text);
  return read.has_value() ? "(read)" : read.error().message;
}

template <class T>
T read(const std::string& text) {
  auto r = base::json::from_text<T>(text);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r.has_value() ? "" : r.error().message);
  return r.has_value() ? std::move(r.value()) : T{};
}

// Has to describe the same frame as frame() below, as texts built from it are compared with that
// record.
constexpr const char* kFrame = R"({"origin":[0,0,1],"uAxis":[1,0,0],"vAxis":[0,1,0],"normal":[0,0,1]})";

FrameReport frame() { return FrameReport{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

TEST(Reports, WrittenFormsInTheirKeyOrder) {
  EXPECT_EQ(base::json::to_text(FeatureReport{"f1", FeatureStatus::kOk, "1 note", 2.5}),
            R"({"id":"f1","status":"ok","message":"1 note","ms":2.5})");
  // An absent message leaves no key, whereas ms is written even at 0.
  EXPECT_EQ(base::json::to_text(FeatureReport{"f2", FeatureStatus::kSkipped, std::nullopt, 0.0}),
            R"({"id":"f2","status":"skipped","ms":0.0})");
  EXPECT_EQ(base::json::to_text(PlaneReport{"p", frame()}),
            std::string(R"({"id":"p","frame":)") + R"({"origin":[0.0,0.0,1.0],"uAxis":[1.0,0.0,0.0],"vAxis":[0.0,1.0,0.0],"normal":[0.0,0.0,1.0]}})");
  EXPECT_EQ(base::json::to_text(ReferenceReport{"r", std::nullopt, "plane: unknown plane id 'q'"}),
            R"({"id":"r","error":"plane: unknown plane id 'q'"})");

  SketchReport sketch{"s1", frame(), 2, std::nullopt};
  // status stands for the whole solve part here: without a solve result none of its keys may
  // appear.
  EXPECT_EQ(base::json::to_text(sketch).find("\"status\""), std::string::npos);
  sketch.solve = SketchSolveReport{SketchSolveStatus::kUnderConstrained, true, 3, {}, {"c2"}, {"l1", "l2"}, 7, 1e-12, std::nullopt};
  const std::string text = base::json::to_text(sketch);
  // Compared from regions onward, which shows the solve keys following in the same object. The
  // empty redundant list and the absent message leave no key.
  EXPECT_EQ(text.substr(text.find("\"regions\"")),
            R"("regions":2,"status":"under_constrained","solved":true,"dof":3,"conflicting":["c2"],"underConstrained":["l1","l2"],"iterations":7,"maxResidual":1e-12})");
}

TEST(Reports, RoundTrips) {
  const FeatureReport feature{"f1", FeatureStatus::kError, "distance: unknown parameter 'h'", 0.125};
  EXPECT_EQ(read<FeatureReport>(base::json::to_text(feature)), feature);
  // The fourth status, under-constrained, is covered by the written form above.
  for (auto status : {SketchSolveStatus::kFullyConstrained, SketchSolveStatus::kOverConstrained, SketchSolveStatus::kFailed}) {
    const SketchReport sketch{"s", frame(), 1, SketchSolveReport{status, false, 0, {"a"}, {}, {}, 40, 0.5, "no solution"}};
    EXPECT_EQ(read<SketchReport>(base::json::to_text(sketch)), sketch);
  }
  const SketchReport plain{"s", frame(), 0, std::nullopt};
  EXPECT_EQ(read<SketchReport>(base::json::to_text(plain)), plain);
  // Regeneration would not set frame and error together, but the text form carries both unchanged.
  const ReferenceReport both{"r", frame(), "x"};
  EXPECT_EQ(read<ReferenceReport>(base::json::to_text(both)), both);
}

TEST(Reports, ReadingRules) {
  // Optional message: absent or null is none; unknown keys are skipped.
  EXPECT_EQ(read<FeatureReport>(R"({"ms":1,"status":"ok","id":"f","message":null,"extra":{"a":[1,2]}})"),
            (FeatureReport{"f", FeatureStatus::kOk, std::nullopt, 1.0}));
  const std::string missing_ms = refusal<FeatureReport>(R"({"id":"f","status":"ok"})");
  // rfind with position 0 can match only at the start, so this is a prefix test that ignores the
  // position text after the sentence.
  EXPECT_EQ(missing_ms.rfind("missing field `ms`", 0), 0u) << missing_ms;
  const std::string twice = refusal<FeatureReport>(R"({"id":"f","id":"g","status":"ok","ms":0})");
  EXPECT_EQ(twice.rfind("duplicate field `id`", 0), 0u) << twice;
  const std::string word = refusal<FeatureReport>(R"({"id":"f","status":"OK","ms":0})");
  EXPECT_EQ(word.rfind("unknown variant `OK`, expected one of `ok`, `error`, `suppressed`, `skipped`", 0), 0u) << word;
  // null counts as none only for optional fields; ms is a plain number and refuses it.
  EXPECT_NE(refusal<FeatureReport>(R"({"id":"f","status":"ok","ms":null})"), "(read)");

  // Frames: exactly three numbers per vector.
  EXPECT_NE(refusal<FrameReport>(R"({"origin":[0,0],"uAxis":[1,0,0],"vAxis":[0,1,0],"normal":[0,0,1]})"), "(read)");
  EXPECT_NE(refusal<FrameReport>(R"({"origin":[0,0,0,0],"uAxis":[1,0,0],"vAxis":[0,1,0],"normal":[0,0,1]})"), "(read)");

  // Reference frames: null is no frame; neither key is fine.
  EXPECT_EQ(read<ReferenceReport>(R"({"id":"r","frame":null})"), (ReferenceReport{"r", std::nullopt, std::nullopt}));

  // Regions: a non-negative integer only.
  const std::string base = std::string(R"({"id":"s","frame":)") + kFrame + R"(,"regions":)";
  // base stops after the regions key, so each case supplies the value and the closing brace.
  EXPECT_EQ(read<SketchReport>(base + "2}").regions, 2u);
  // 2.0 is refused although it equals a whole number: the count must be written as an integer.
  for (const char* bad : {"2.0", "-1", "\"2\"", "null"}) EXPECT_NE(refusal<SketchReport>(base + bad + "}"), "(read)") << bad;
  EXPECT_EQ(refusal<SketchReport>(R"([1,2,3])").rfind("invalid type: sequence, expected struct SketchReport", 0), 0u);
  const std::string no_frame = refusal<SketchReport>(R"({"id":"s","regions":1})");
  EXPECT_EQ(no_frame.rfind("missing field `frame`", 0), 0u) << no_frame;
}

TEST(Reports, ABadSolvePartIsDroppedAndTheSketchStands) {
  // Ends in a comma, so at least one more key has to follow before the brace.
  const std::string head = std::string(R"({"id":"s","frame":)") + kFrame + R"(,"regions":1,)";
  const std::string solve = R"("status":"fully_constrained","solved":true,"dof":0,"iterations":3,"maxResidual":0)";
  const SketchReport good = read<SketchReport>(head + solve + "}");
  // An assertion rather than an expectation, because the next line dereferences solve.
  ASSERT_TRUE(good.solve.has_value());
  EXPECT_TRUE(good.solve->redundant.empty());
  EXPECT_EQ(read<SketchReport>(head + solve + R"(,"redundant":[])" + "}"), good);
  // Keys outside the solve part are dropped, wherever they stand.
  EXPECT_EQ(read<SketchReport>(head + R"("other":[{"x":1}],)" + solve + "}"), good);

  // Each text breaks the solve part in one way: a missing key, an unknown status, a repeated key,
  // a number for a boolean, and null for a number. The sketch's own keys are intact in all five.
  const std::string spoiled[] = {
      head + R"("status":"fully_constrained","solved":true,"dof":0,"maxResidual":0})",  // no iterations
      head + R"("status":"done","solved":true,"dof":0,"iterations":3,"maxResidual":0})",
      head + solve + R"(,"dof":1})",  // a solve key twice
      head + R"("status":"failed","solved":1,"dof":0,"iterations":3,"maxResidual":0})",
      head + R"("status":"failed","solved":false,"dof":0,"iterations":3,"maxResidual":null})",
  };
  for (const std::string& text : spoiled) {
    // read also fails the test if the text is refused, so this checks that the bad solve part does
    // not reach the outer report.
    const SketchReport r = read<SketchReport>(text);
    EXPECT_FALSE(r.solve.has_value()) << text;
    EXPECT_EQ(r.id, "s");
    EXPECT_EQ(r.frame, frame());
    EXPECT_EQ(r.regions, 1u);
  }
  // A non-finite residual is written as null, so the solve part is lost on reading.
  SketchReport nan_residual = good;
  // The NaN becomes null in the text, and maxResidual is a required number, so the case ends like
  // the last spoiled text: the sketch reads, its solve part does not.
  nan_residual.solve->max_residual = std::nan("");
  EXPECT_FALSE(read<SketchReport>(base::json::to_text(nan_residual)).solve.has_value());
}

}  // namespace
}  // namespace vantorel::core::regen
