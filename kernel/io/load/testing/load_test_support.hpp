#pragma once
// Test helpers: a DATA section body wrapped into a whole file, parsed, and
// filed into tables.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kernel/io/load/step_parser.hpp"
#include "kernel/io/load/table_builder.hpp"

namespace vantorel::kernel::io::load::testing {

inline std::string wrap_data(std::string_view body) {
  return "ISO-10303-21;\nHEADER;\nFILE_NAME('t');\nENDSEC;\nDATA;\n" + std::string(body) +
         "\nENDSEC;\nEND-ISO-10303-21;\n";
}

inline StepExchange parse_data(std::string_view body) {
  auto parsed = parse_step_text(wrap_data(body));
  if (!parsed) {
    ADD_FAILURE() << describe_step_parse_error(parsed.error()) << " in: " << body;
    return StepExchange();
  }
  return std::move(parsed).value();
}

// The first instance's only record, for reading one record by hand.
struct OneRecord {
  StepExchange file;
  std::string_view keyword() const {
    return file.data_sections.at(0).instances.at(0).records[0].keyword;
  }
  const StepParameter& parameter() const {
    return *file.data_sections.at(0).instances.at(0).records[0].parameter;
  }
  StepParameter attribute(std::size_t i) const { return parameter().list()[i]; }
};

inline OneRecord record(std::string_view text) {
  return OneRecord{parse_data("#1=" + std::string(text) + ";")};
}

inline LoadedStepModel load_data(std::string_view body) {
  LoadedStepModel model;
  const StepExchange file = parse_data(body);
  if (!file.data_sections.empty()) add_entity_instances(model, file.data_sections[0].instances);
  return model;
}

}  // namespace vantorel::kernel::io::load::testing
