/*
 * Runs each size text from a shared JSON file through the designation parser and the size tables,
 * and compares the results with the values stored beside it. A second list holds texts that the
 * parser must refuse.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/json/json.hpp"
#include "core/regen/holes/size_tables.hpp"
#include "core/regen/holes/thread_designation.hpp"

// The table of size texts that the web interface's hole forms are tested
// against too, so that a size the page offers is the size the core cuts.
namespace vantorel::core::regen {
namespace {

std::string read_file(const std::string& path) {
  // A file that cannot be opened yields an empty string, which the test's first assertion catches.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(HoleSizeSharedCases, CoreAndPageAgreeOnEverySize) {
  const std::string text = read_file(std::string(VANTOREL_SOURCE_DIR) + "/web/testdata/hole_size_cases.json");
  ASSERT_FALSE(text.empty());
  auto doc = base::json::parse(text);
  ASSERT_TRUE(doc.has_value());
  const auto& cases = doc.value().find("cases")->as_array();
  // Without this, an empty list would skip the loop and pass with nothing compared.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::string size(c.find("text")->as_string());
    SCOPED_TRACE(size);
    // The text itself decides between the unified and the other reading, as resolve_options does
    // when a hole names no standard.
    auto spec = parse_thread_designation(size, is_unified_designation(size));
    ASSERT_TRUE(spec) << spec.error();
    const auto number = [&](const char* key) { return c.find(key)->as_number().as_f64(); };
    EXPECT_EQ(spec.value().designation, c.find("designation")->as_string());
    EXPECT_NEAR(spec.value().major_diameter, number("major"), 1e-9);
    EXPECT_NEAR(spec.value().pitch, number("pitch"), 1e-9);
    // Fine pitch is spread over two series values, while the JSON has a single flag for both.
    const bool fine = spec.value().series == ThreadSeries::kFine || spec.value().series == ThreadSeries::kUnf;
    EXPECT_EQ(fine, c.find("fine")->as_bool());
    EXPECT_NEAR(tap_drill(spec.value()), number("tapDrill"), 1e-9);
    EXPECT_NEAR(clearance_diameter(spec.value(), part::HoleFit::kNormal), number("clearance"), 1e-9);
  }
  for (const auto& t : doc.value().find("notSizes")->as_array()) {
    const std::string size(t.as_string());
    EXPECT_FALSE(parse_thread_designation(size, is_unified_designation(size))) << size;
  }
}

}  // namespace
}  // namespace vantorel::core::regen
