/*
 * Pins the content key to fixed texts, since a changed key would no longer match data already
 * stored under it.
 */
#include "core/regen/imports/step_content_key.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace vantorel::core::regen {
namespace {

TEST(StepContentKey, KnownValues) {
  // Computed independently in Python from the definition.
  const std::string_view header = "ISO-10303-21;";
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  // With no bytes neither hash takes a step and the length mixes in zero, so both start values
  // appear unchanged.
  EXPECT_EQ(step_content_key({}), "step-cbf29ce48422232584222325cbf29ce4");
  EXPECT_EQ(step_content_key({reinterpret_cast<const std::uint8_t*>(header.data()), header.size()}),
            "step-106d398827f3db238e0a2bbfb3a666f4");
  EXPECT_EQ(step_content_key(all), "step-4242dc5249c336257c3a92439c79f4e4");
  // One byte more changes both halves.
  all.push_back(0);
  const std::string longer = step_content_key(all);
  // Digits 5 to 20 are the first hash, the rest the second.
  EXPECT_NE(longer.substr(5, 16), "4242dc5249c33625");
  EXPECT_NE(longer.substr(21), "7c3a92439c79f4e4");
}

}  // namespace
}  // namespace vantorel::core::regen
