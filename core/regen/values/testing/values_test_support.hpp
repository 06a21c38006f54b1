/*
 * Assembles small part documents from JSON fragments and regenerates them with one shared real
 * kernel.
 */
#pragma once
// Parts regenerated with the real kernel for the report and summary tests.
#include <string>

#include "base/json/json.hpp"
#include "core/part/part_document.hpp"
#include "core/regen/driver/regenerate_part.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::core::regen::values_test {

inline const KernelOperations& real_kernel() {
  // Created on the first call and kept until the program ends, so the returned reference stays
  // valid across tests.
  static const auto kernel = kernel::adapter::make_kernel();
  return *kernel->operations();
}

// The extra text is spliced in before "features" and must end with a comma if it is not empty.
// Both results are unwrapped, so callers pass valid fragments.
inline part::PartDocument part_document(const std::string& features, const std::string& extra = "") {
  const std::string text = R"({"schema":"vantorel.part/1","name":"Bracket",)" + extra + R"("features":[)" + features + "]}";
  return part::read_part_document(base::json::parse(text).value()).value();
}

inline RegenResult regenerate(const part::PartDocument& document) {
  static const PartFiles no_files;
  return regenerate_part(real_kernel(), document, {}, no_files);
}

// A 20 x 10 rectangle on XY and its extrusion by the parameter h.
inline const std::string kSketch =
    R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"entities":[)"
    R"({"type":"line","id":"a","start":[0,0],"end":[20,0]},{"type":"line","id":"b","start":[20,0],"end":[20,10]},)"
    R"({"type":"line","id":"c","start":[20,10],"end":[0,10]},{"type":"line","id":"d","start":[0,10],"end":[0,0]}]})";
// Its distance names the parameter h, so a document using it also needs kParams as the extra text.
inline const std::string kExtrude = R"({"id":"e1","type":"extrude","sketch":"s1","distance":"h"})";
inline const std::string kParams = R"("parameters":[{"name":"h","value":5}],)";

}  // namespace vantorel::core::regen::values_test
