// A pin placed in a bore, its wall touching the bore's from inside along a
// line: the pin and the bored block share no volume, which the
// interference check reports as a contact at most (never an error, never a
// clash or an unsettled pair); 0.05 clear of the wall the pair is not even
// that, and 0.05 over it the pair shares the exact lens the pin reaches
// into the wall, times the block's height. On the line of touch the bore's
// and the pin's circles have vertices (their quarters start on the x axis)
// or none.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "base/number_text.hpp"
#include "core/document/loading/testing/loading_test_support.hpp"
#include "core/document/loading/testing/store_test_support.hpp"
#include "core/document/store/interference.hpp"

namespace vantorel::core::document {
namespace {

using base::plain_number;
using testing::assembly_of;
using testing::path_component;

constexpr double kPi = std::numbers::pi;

// The area two discs of radii r and R share, centres d apart.
double lens_area(double r, double big, double d) {
  if (d >= r + big) return 0.0;
  if (d <= big - r) return kPi * r * r;
  const double a = std::acos((d * d + r * r - big * big) / (2 * d * r));
  const double b = std::acos((d * d + big * big - r * r) / (2 * d * big));
  return r * r * a + big * big * b -
         0.5 * std::sqrt((-d + r + big) * (d + r - big) * (d - r + big) * (d + r + big));
}

TEST(AssemblyInterference, APinTouchingItsBoresWallFromInsideIsAContact) {
  constexpr double kBore = 10, kPin = 3, kHeight = 20;
  testing::LoadingFolder temp;
  // A block 40 × 40 × 20 bored through r 10 about z; the pin r 3 standing
  // 5 below it to 5 above.
  temp.write(
      "block.vtpt",
      R"({"schema":"vantorel.part/1","name":"block","units":"mm","features":[)"
      R"({"id":"b","type":"box","size":[40,40,20],"corner":[-20,-20,0]},)"
      R"({"id":"s","type":"sketch","plane":{"base":"XY","offset":20},"entities":[)"
      R"({"type":"circle","id":"k","center":[0,0],"radius":10}]},)"
      R"({"id":"h","type":"extrude","sketch":"s","distance":20,"direction":"reverse","operation":"cut"}]})");
  temp.write("pin.vtpt", R"({"schema":"vantorel.part/1","name":"pin","units":"mm","features":[)"
                         R"({"id":"c","type":"cylinder","radius":3,"height":30}]})");
  const auto store = std::make_shared<ModelStore>(testing::real_kernel());
  const struct {
    const char* what;
    double gap;  // of the pin's wall from the bore's: negative reaches into it
    double degrees;
  } cases[] = {
      {"touching on the quarter seam", 0, 0}, {"touching on the next quarter seam", 0, 90},
      {"touching off the seams", 0, 37},      {"0.05 clear on the seam", 0.05, 0},
      {"0.05 clear off the seams", 0.05, 37}, {"0.05 over on the seam", -0.05, 0},
      {"0.05 over off the seams", -0.05, 37},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double a = c.degrees * kPi / 180, d = kBore - kPin - c.gap;
    const std::string placed = R"(,"fixed":true,"transform":{"position":[)" +
                               plain_number(d * std::cos(a)) + "," + plain_number(d * std::sin(a)) +
                               R"(,-5]})";
    const std::string id = testing::open_assembly_text(
        *store,
        assembly_of("pinned", path_component("block", "block.vtpt", R"(,"fixed":true)") + "," +
                                  path_component("pin", "pin.vtpt", placed)),
        temp.path);
    ASSERT_FALSE(id.empty());

    const auto report = check_interference(*store, id, std::nullopt);
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_EQ(report->checked_pairs, 1u);
    if (c.gap >= 0) {
      // Neither a clash nor a pair left unsettled; a touch the meshes see
      // is a contact at most.
      EXPECT_TRUE(report->pairs.empty());
      EXPECT_LE(report->contacts.size(), c.gap == 0 ? 1u : 0u);
      for (const assembly::InterferencePair& contact : report->contacts)
        EXPECT_EQ(contact.classification, assembly::PairClassification::kContact);
      continue;
    }
    ASSERT_EQ(report->pairs.size(), 1u);
    const assembly::InterferencePair& pair = report->pairs[0];
    const double shared = (kPi * kPin * kPin - lens_area(kPin, kBore, d)) * kHeight;
    EXPECT_TRUE(pair.exact);
    EXPECT_EQ(pair.classification, assembly::PairClassification::kClash);
    EXPECT_NEAR(pair.volume, shared, 1e-6 * shared);
  }
}

}  // namespace
}  // namespace vantorel::core::document
