#include "kernel/fillet/shell/shell_volume.hpp"

#include <gtest/gtest.h>

#include "kernel/fillet/shell/test_box.hpp"

namespace vantorel::kernel::fillet {
namespace {

TEST(EnclosedVolume, BoxAndTurnedOverBox) {
  const testing::TestBox box(2, 3, 1.5);
  EXPECT_NEAR(enclosed_volume(box.faces), 9.0, 1e-12);
  // Every face turned over (normals inward): the volume changes sign.
  std::vector<Face> inward;
  for (const Face& f : box.faces) inward.push_back(f.inverse());
  EXPECT_NEAR(enclosed_volume(inward), -9.0, 1e-12);
}

}  // namespace
}  // namespace vantorel::kernel::fillet
