#pragma once
// Tests only: what every exported STEP file must satisfy, whatever it holds.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>

#include "kernel/io/load/step_parser.hpp"
#include "kernel/io/load/table_builder.hpp"

namespace vantorel::kernel::io::save::testing {

inline void collect_references(const load::StepParameter& p, std::set<std::uint64_t>& out) {
  if (p.kind == load::ParameterKind::Reference) out.insert(p.value.number);
  if (p.kind == load::ParameterKind::List || p.kind == load::ParameterKind::Typed) {
    for (const load::StepParameter& item : p.list()) collect_references(item, out);
  }
}

// Outside strings, after "DATA;": no lower-case letter (so no "1e16", "NaN",
// "inf"), and every number token is an integer or an exchange-format real
// (digits, a point, digits, an optional upper-case exponent).
inline void expect_valid_number_tokens(std::string_view text) {
  static const std::regex kInteger(R"([+-]?[0-9]+)");
  static const std::regex kReal(R"([+-]?[0-9]+\.[0-9]*(E[+-]?[0-9]+)?)");
  const std::size_t data = text.find("\nDATA;\n");
  ASSERT_NE(data, std::string_view::npos);
  bool in_string = false;
  for (std::size_t i = data; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      in_string = !in_string;
      continue;
    }
    if (in_string) continue;
    ASSERT_FALSE(std::islower(static_cast<unsigned char>(c))) << "at " << text.substr(i, 40);
    const char before = text[i - 1];
    const bool starts = (std::isdigit(static_cast<unsigned char>(c)) ||
                         ((c == '-' || c == '+') && i + 1 < text.size() &&
                          std::isdigit(static_cast<unsigned char>(text[i + 1])))) &&
                        (before == '(' || before == ',' || before == ' ');
    if (!starts) continue;
    std::size_t end = i + 1;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                 text[end] == '.' || text[end] == 'E' || text[end] == '-' ||
                                 text[end] == '+')) {
      ++end;
    }
    const std::string token(text.substr(i, end - i));
    EXPECT_TRUE(std::regex_match(token, kInteger) || std::regex_match(token, kReal)) << token;
    i = end - 1;
  }
}

// The file parses, its instances are numbered 1 … n in order, every
// reference names one of them, the entity readers take every instance, and
// every number is spelled validly. Returns the parsed file.
inline load::StepExchange expect_valid_step_file(const std::string& text) {
  auto parsed = load::parse_step_text(text);
  if (!parsed) {
    ADD_FAILURE() << load::describe_step_parse_error(parsed.error());
    return load::StepExchange();
  }
  EXPECT_EQ(parsed->data_sections.size(), 1u);
  if (parsed->data_sections.empty()) return std::move(parsed).value();
  const auto& instances = parsed->data_sections[0].instances;
  std::set<std::uint64_t> referenced;
  for (std::size_t i = 0; i < instances.size(); ++i) {
    EXPECT_EQ(instances[i].id, i + 1);
    for (const auto& record : instances[i].records) collect_references(*record.parameter, referenced);
  }
  if (!referenced.empty()) {
    EXPECT_GE(*referenced.begin(), 1u);
    EXPECT_LE(*referenced.rbegin(), instances.size());
  }
  load::LoadedStepModel model;
  load::add_entity_instances(model, instances);
  for (const auto& [type, failure] : model.entity_failures) {
    ADD_FAILURE() << type << ": " << failure.message;
  }
  expect_valid_number_tokens(text);
  return std::move(parsed).value();
}

// The keyword of each instance (complex ones by their first record).
inline std::map<std::uint64_t, std::string> keywords(const load::StepExchange& file) {
  std::map<std::uint64_t, std::string> out;
  for (const auto& instance : file.data_sections.at(0).instances) {
    out[instance.id] = std::string(instance.records[0].keyword);
  }
  return out;
}

}  // namespace vantorel::kernel::io::save::testing
