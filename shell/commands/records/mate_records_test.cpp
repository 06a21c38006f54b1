/*
 * Compares the mate records with expected JSON written out by hand, so a change in member order,
 * number spelling or type names shows up as a text difference. Type names and a full answer are
 * also read back through the JSON layer, which ties the streamed text to the core's own mapping.
 */
#include "shell/commands/records/mate_records.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base/json/json.hpp"
#include "core/assembly/records/mate.hpp"

namespace vantorel::shell::commands::records {
namespace {

using core::assembly::MateType;
using core::document::MateRefGeometry;
namespace json = base::json;

// Each pair is checked both ways: the type writes the quoted name, and that quoted name reads as
// the same type.
TEST(MateTypeNames, EachNameReadsBackToItsType) {
  const std::pair<MateType, const char*> names[] = {
      {MateType::kCoincident, "coincident"}, {MateType::kConcentric, "concentric"},
      {MateType::kDistance, "distance"},     {MateType::kAngle, "angle"},
      {MateType::kParallel, "parallel"},     {MateType::kPerpendicular, "perpendicular"},
      {MateType::kTangent, "tangent"},       {MateType::kFixed, "fixed"},
      {MateType::kLock, "lock"},             {MateType::kGear, "gear"},
      {MateType::kRackPinion, "rack_pinion"}, {MateType::kCam, "cam"},
      {MateType::kSymmetric, "symmetric"},   {MateType::kWidth, "width"},
  };
  for (const auto& [type, name] : names) {
    JsonOut out;
    write_mate_type(out, type);
    EXPECT_EQ(out.text(), "\"" + std::string(name) + "\"");
    EXPECT_EQ(json::from_text<MateType>(out.text()).value(), type) << name;
  }
}

TEST(MateRefDescriptionRecord, OneRowPerResolvedKind) {
  // A number that is not finite keeps its place as null, as in the cylinder row with NaN in origin
  // and radius; a std::nullopt member loses its key altogether.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  using A3 = std::array<double, 3>;
  struct Row {
    MateRefGeometry description;
    const char* json;
  };
  // The initializers run kind, surface, origin, direction, radius. Whole numbers are expected with
  // ".0", so 10 comes out as 10.0.
  const Row rows[] = {
      {{"axis", "datum", A3{0, 0, 0}, A3{0, 0, 1}, std::nullopt},
       R"({"kind":"axis","surface":"datum","origin":[0.0,0.0,0.0],"direction":[0.0,0.0,1.0]})"},
      {{"point", "point", A3{1, 2.5, -3}, std::nullopt, std::nullopt},
       R"({"kind":"point","surface":"point","origin":[1.0,2.5,-3.0]})"},
      {{"point", "sphere", A3{0, 0, 0}, std::nullopt, 2.5},
       R"({"kind":"point","surface":"sphere","origin":[0.0,0.0,0.0],"radius":2.5})"},
      {{"circle", "circle", A3{0, 0, 0}, A3{0, 1, 0}, 3.0},
       R"({"kind":"circle","surface":"circle","origin":[0.0,0.0,0.0],"direction":[0.0,1.0,0.0],"radius":3.0})"},
      {{"circle", "arc", A3{0, 0, 0}, A3{0, 1, 0}, 3.0},
       R"({"kind":"circle","surface":"arc","origin":[0.0,0.0,0.0],"direction":[0.0,1.0,0.0],"radius":3.0})"},
      {{"axis", "cylinder", A3{nan, 0, 0}, A3{0, 0, 1}, nan},
       R"({"kind":"axis","surface":"cylinder","origin":[null,0.0,0.0],"direction":[0.0,0.0,1.0],"radius":null})"},
      {{"axis", "cylinder", A3{10, 0, 5}, A3{0, 0, 1}, 4.0},
       R"({"kind":"axis","surface":"cylinder","origin":[10.0,0.0,5.0],"direction":[0.0,0.0,1.0],"radius":4.0})"},
  };
  for (const Row& row : rows) {
    JsonOut out;
    // The helper writes a key and its value, which is legal JSON only inside an object.
    out.begin_object();
    write_mate_ref_description(out, "a", row.description);
    out.end_object();
    EXPECT_EQ(out.text(), "{\"a\":" + std::string(row.json) + "}");
  }
}

TEST(MateOptionsAnswer, TypesKeepTheOfferOrder) {
  core::document::MateOptions options;
  options.a = {"plane", "datum", {0, 0, 0}, std::array<double, 3>{0, 0, 1}, std::nullopt};
  options.b = options.a;
  // With no types set the member stays, as an empty array.
  EXPECT_EQ(mate_options_answer(options),
            R"({"a":{"kind":"plane","surface":"datum","origin":[0.0,0.0,0.0],"direction":[0.0,0.0,1.0]},)"
            R"("b":{"kind":"plane","surface":"datum","origin":[0.0,0.0,0.0],"direction":[0.0,0.0,1.0]},"types":[]})");
  // This order is not alphabetical, so sorting in the writer would move tangent to the end and
  // fail the check.
  options.types = {MateType::kConcentric, MateType::kTangent, MateType::kDistance, MateType::kGear};
  const std::string text = mate_options_answer(options);
  EXPECT_TRUE(text.ends_with(R"(,"types":["concentric","tangent","distance","gear"]})")) << text;
  // The parsed text must equal the value tree the core builds from the same options, so both forms
  // have to change together.
  EXPECT_EQ(json::parse(text).value(), core::document::to_json_value(options));
}

}  // namespace
}  // namespace vantorel::shell::commands::records
