#include "kernel/io/load/step_load.hpp"

#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "kernel/io/load/faceted_conversion.hpp"
#include "kernel/io/load/table_builder.hpp"

namespace vantorel::kernel::io::load {

namespace {

constexpr std::string_view kFramePrefix = "0: at line ";
constexpr std::size_t kMaxContextBytes = 64;

bool is_context_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == ' ' || c == '_';
}

std::vector<std::string_view> report_lines(std::string_view report) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= report.size()) {
    std::size_t end = report.find('\n', start);
    if (end == std::string_view::npos) end = report.size();
    std::string_view line = report.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == report.size()) break;
    start = end + 1;
  }
  return lines;
}

std::uint64_t count_characters(std::string_view s) {
  std::uint64_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Writes the refusal of one instance out and tallies it.
void reject_instance(LoadedStepModel& model, const StepInstance& instance, std::string message,
                     std::FILE* diagnostics) {
  if (diagnostics != nullptr) {
    std::fwrite(message.data(), 1, message.size(), diagnostics);
    std::fputc('\n', diagnostics);
  }
  tally_entity_failure(model, instance_type_name(instance), instance.id, std::move(message));
}

}  // namespace

std::optional<std::string> syntax_context(std::string_view rule) {
  while (!rule.empty() && rule.back() == ':') rule.remove_suffix(1);
  if (rule.size() > kMaxContextBytes) return std::nullopt;
  for (char c : rule) {
    if (!is_context_char(c)) return std::nullopt;
  }
  return std::string(rule);
}

StepLoadError syntax_error_from_report(std::string_view report) {
  const std::vector<std::string_view> lines = report_lines(report);
  std::size_t frame = 0;
  while (frame < lines.size() &&
         !(lines[frame].size() >= kFramePrefix.size() && lines[frame].starts_with(kFramePrefix))) {
    ++frame;
  }
  StepLoadError::Syntax syntax;
  if (frame == lines.size()) return StepLoadError{syntax};
  const std::string_view rest = lines[frame].substr(kFramePrefix.size());
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  std::uint64_t line = 0;
  const auto parsed = std::from_chars(rest.data(), rest.data() + digits, line);
  syntax.line = (digits > 0 && parsed.ec == std::errc()) ? line : 0;
  if (frame + 2 < lines.size()) {
    const std::string_view caret = lines[frame + 2];
    std::size_t lead = 0;
    while (lead < caret.size() && (caret[lead] == ' ' || caret[lead] == '\t')) ++lead;
    if (caret.substr(lead) == "^") syntax.column = count_characters(caret);
  }
  if (const std::size_t in = rest.find(", in "); in != std::string_view::npos) {
    syntax.context = syntax_context(rest.substr(in + 5));
  }
  return StepLoadError{syntax};
}

namespace {

// Files `instances` into the model; the largest instance number goes to
// `max_id`.
void file_instances(LoadedStepModel& model, std::span<const StepInstance> instances,
                    std::FILE* diagnostics, std::uint64_t& max_id) {
  for (const StepInstance& instance : instances) {
    max_id = std::max(max_id, instance.id);
    auto status = add_entity_instance(model, instance);
    if (!status) reject_instance(model, instance, std::move(status).error().message, diagnostics);
  }
}

void run_faceted_pass(LoadedStepModel& model, std::uint64_t max_id) {
  // A file that uses the largest instance number leaves no number for new
  // entities: next_id stays at that number and the faceted pass, which
  // would have to number its entities past it, is not run (its faces then
  // stay polygon faces, which no shell conversion reads).
  if (max_id == std::numeric_limits<std::uint64_t>::max()) {
    model.next_id = max_id;
    return;
  }
  model.next_id = max_id + 1;
  convert_faceted_faces(model, model.next_id);
}

}  // namespace

LoadedStepModel build_step_model(std::span<const StepExchange::DataSection> sections,
                                 std::FILE* diagnostics) {
  std::uint64_t max_id = 0;
  LoadedStepModel model;
  for (const StepExchange::DataSection& section : sections) {
    file_instances(model, section.instances, diagnostics, max_id);
  }
  run_faceted_pass(model, max_id);
  return model;
}

base::Result<LoadedStepModel, StepLoadError> load_step_model(std::string_view bytes,
                                                            std::FILE* diagnostics) {
  std::uint64_t max_id = 0;
  LoadedStepModel model;
  {
    // The instances are filed batch by batch as the parser reads them, so
    // that the parsed form of the whole file is never held beside the
    // tables; the text is dropped before the faceted pass adds to them.
    // Valid UTF-8 is read in place; only another encoding takes a copy.
    // A syntax error after some batches drops the model filed so far.
    std::string decoded;
    std::string_view text = bytes;
    if (!base::is_valid_utf8(bytes)) text = decoded = decode_step_bytes(bytes);
    const entities::SlotAllowanceScope allowance(text.size());
    const InstanceBatchSink file = [&](std::span<const StepInstance> batch) {
      file_instances(model, batch, diagnostics, max_id);
    };
    auto parsed = parse_step_text(text, file);
    if (!parsed) return base::Err(std::move(parsed).error());
    if (parsed->data_sections.empty()) {
      return base::Err(StepLoadError{StepLoadError::Syntax{"DATA section", 0, 0}});
    }
  }
  run_faceted_pass(model, max_id);
  return model;
}

}  // namespace vantorel::kernel::io::load
