#include "kernel/mesh/face_label.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace vantorel::kernel::mesh {
namespace {

std::string label_on_fresh_thread() {
  std::string label;
  std::thread([&] { label = current_face_label(); }).join();
  return label;
}

TEST(FaceLabel, PerThreadSlotKeepsTheLastNumberWritten) {
  EXPECT_EQ(label_on_fresh_thread(), "?");
  std::string seen_later;
  std::thread([&] {
    set_current_face_label(17);
    set_current_face_label(4);
    seen_later = current_face_label();  // a later job on the same worker
  }).join();
  EXPECT_EQ(seen_later, "4");
  EXPECT_EQ(label_on_fresh_thread(), "?");
  std::thread([&] {
    set_current_face_label(kNoFaceLabel);
    seen_later = current_face_label();
  }).join();
  EXPECT_EQ(seen_later, "?");
}

// The only test in this program that reads the switch, so its first read
// happens here.
TEST(VerifiedFootpointSwitch, ExactlyZeroSwitchesItOffForTheWholeProcess) {
  ::setenv("MT_MESH_VERIFIED_FOOTPOINT", "0", 1);
  EXPECT_FALSE(verified_footpoint_enabled());
  ::setenv("MT_MESH_VERIFIED_FOOTPOINT", "1", 1);
  EXPECT_FALSE(verified_footpoint_enabled());  // read once, at the first use
  ::unsetenv("MT_MESH_VERIFIED_FOOTPOINT");
}

}  // namespace
}  // namespace vantorel::kernel::mesh
