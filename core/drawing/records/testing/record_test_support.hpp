#pragma once
// The record tests read their tables through the shared two-way rows.
#include "base/json/testing/record_test_rows.hpp"

namespace vantorel::core::drawing::testing {

namespace json = base::json;
using base::json::testing::expect_reads;
using base::json::testing::expect_refusals;
using base::json::testing::ReadRow;
using base::json::testing::RefusalRow;

}  // namespace vantorel::core::drawing::testing
