// Imports of STEP files in the forms other systems write for prismatic
// parts, generated at test time: which of them need intersection-curve
// searches, and how closely mass properties measure their closed forms.
#include "kernel/adapter/import/generated_step_solids.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kernel.hpp"
#include "kernel/geometry/intersection_search_counter.hpp"

namespace vantorel::kernel::adapter {
namespace {

namespace gen = adapter::testing;

// The measuring precision of mass properties on bodies of planes,
// cylinders and spheres, relative.
constexpr double kPrecision = 1e-5;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers make every import many times slower; the counts below still
// give each hole and box its own faces among many.
constexpr int kHoles = 20;
constexpr int kBoxes = 6;
#else
constexpr int kHoles = 200;
constexpr int kBoxes = 100;
#endif

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> fixture(const std::string& file) {
  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) + "/kernel/adapter/import/testdata/" + file,
                   std::ios::binary);
  EXPECT_TRUE(in) << file;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Closed {
  double volume, area;
};

// Imports through both entries and measures every body against its closed
// form, in the order the file writes the solids.
void expect_measures(const std::vector<std::uint8_t>& bytes, const std::vector<Closed>& closed,
                     double precision, const std::string& what) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  auto direct = ops.direct_edit()->import_step(bytes);
  auto model = kernel->import_model_file(bytes, 0.01);
  ASSERT_TRUE(direct) << what << ": " << direct.error();
  ASSERT_TRUE(model) << what << ": " << model.error();
  ASSERT_EQ(direct->bodies.size(), closed.size()) << what;
  ASSERT_TRUE(model->part) << what;
  ASSERT_EQ(model->part->shapes.size(), closed.size()) << what;
  for (std::size_t k = 0; k < closed.size(); ++k) {
    EXPECT_TRUE(model->part->shapes[k].exact) << what << " body " << k;
    for (const api::ShapeHandle* shape : {&direct->bodies[k].shape, &model->part->shapes[k].shape}) {
      auto mass = ops.mass_properties(*shape);
      ASSERT_TRUE(mass) << what << " body " << k;
      EXPECT_NEAR(mass->volume, closed[k].volume, precision * closed[k].volume)
          << what << " body " << k << " off by " << mass->volume / closed[k].volume - 1;
      EXPECT_NEAR(mass->area, closed[k].area, precision * closed[k].area)
          << what << " body " << k << " off by " << mass->area / closed[k].area - 1;
    }
  }
}

// Boxes and a box with a hole whose edges lie on both of their surfaces
// (lines between planes, circles between a plane and a cylinder, written as
// SURFACE_CURVEs with or without pcurves) and a cone whose seam is a ruling
// import and measure without a single intersection-curve search.
TEST(GeneratedStepSolids, EdgesLyingOnBothSurfacesNeedNoCurveSearch) {
  const gen::HolePlate box_with_hole{40, 30, 10, 5, 15, 1, true};
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Closed closed;
  } files[] = {
      {"box", fixture("box_surface_curves.step"), {6000, 2200}},
      {"inch box", fixture("inch_box_surface_curves.step"), {6 * 16387.064, 22 * 645.16}},
      {"box with a hole", bytes_of(box_with_hole.step()),
       {box_with_hole.volume(), box_with_hole.area()}},
      {"cone with a seam between two pcurves", fixture("cone_seam_pcurves.step"),
       {gen::kPi * 25 * 10 / 3, gen::kPi * 25 + gen::kPi * 5 * 11.180339887498949}},
  };
  for (const auto& f : files) {
    const auto before = geometry::intersection_search_totals().searches;
    expect_measures(f.bytes, {f.closed}, 1e-4, f.what);
    EXPECT_EQ(geometry::intersection_search_totals().searches, before) << f.what;
  }
}

TEST(GeneratedStepSolids, APlateWithManyHolesMeasuresItsClosedForm) {
  const gen::HolePlate plate{105, 55, 5, 1.5, 5, kHoles};
  expect_measures(bytes_of(plate.step()), {{plate.volume(), plate.area()}}, kPrecision,
                  std::to_string(kHoles) + "-hole plate");
}

template <class Box>
std::vector<Closed> closed_forms(const std::vector<Box>& boxes) {
  std::vector<Closed> closed;
  for (const Box& box : boxes) closed.push_back({box.volume(), box.area()});
  return closed;
}

TEST(GeneratedStepSolids, ManyBoxesRoundedByCylindersAndSpheresMeasureTheirClosedForms) {
  const auto boxes = gen::rounded_boxes(kBoxes);
  expect_measures(bytes_of(gen::rounded_boxes_step(boxes)), closed_forms(boxes), kPrecision,
                  std::to_string(kBoxes) + " boxes rounded by cylinders and spheres");
}

TEST(GeneratedStepSolids, ManyBoxesFilletedByCylindersAndToriMeasureTheirClosedForms) {
  const auto boxes = gen::filleted_boxes(kBoxes);
  expect_measures(bytes_of(gen::filleted_boxes_step(boxes)), closed_forms(boxes), kPrecision,
                  std::to_string(kBoxes) + " boxes filleted by cylinders and tori");
}

}  // namespace
}  // namespace vantorel::kernel::adapter
