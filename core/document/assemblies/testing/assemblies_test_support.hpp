#pragma once
// Assemblies for the store tests: a store over the real kernel and
// documents whose components hold box parts of their own.
#include <memory>
#include <string>

#include "base/json/json.hpp"
#include "core/document/assemblies/assembly_models.hpp"
#include "core/document/loading/testing/store_test_support.hpp"

namespace vantorel::core::document::testing {

inline std::string embedded_box(const std::string& id, double size, const std::string& extra = "") {
  const std::string s = std::to_string(size);
  return R"({"id":")" + id + R"(","name":")" + id +
         R"(","source":{"part":{"schema":"vantorel.part/1","name":"box","units":"mm","features":[)" +
         R"({"id":"f1","type":"box","size":[)" + s + "," + s + "," + s + R"(],"corner":[0,0,0]}]}})" +
         extra + "}";
}

inline base::json::Value assembly_value(const std::string& components, const std::string& mates = "") {
  return base::json::parse(R"({"schema":"vantorel.assembly/1","name":"A","units":"mm","components":[)" +
                           components + R"(],"mates":[)" + mates + "]}")
      .value();
}

inline std::shared_ptr<ModelStore> assembly_store() {
  return std::make_shared<ModelStore>(real_kernel());
}

}  // namespace vantorel::core::document::testing
