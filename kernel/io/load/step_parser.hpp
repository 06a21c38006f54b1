#pragma once
// Reading the text of a STEP file (ISO 10303-21 clear-text encoding) into
// the parsed exchange structure of step_parameter.hpp.
//
//   decode_step_bytes   file bytes -> text: unchanged when valid UTF-8,
//                       otherwise the whole input read as ISO 8859-1
//   prescan_step_text   one pass that refuses parentheses nested deeper than
//                       kMaxParameterNesting outside strings and comments
//   parse_step_text     prescan, then a one-pass LL(1) parser; a refusal is
//                       a StepLoadError with line, column (characters from 1)
//                       and the innermost grammar rule
//
// Limits that hold for any input: nesting at most 256 levels (also checked
// by the parser itself), integers within i64, instance numbers within u64,
// reals within the double range (underflow reads as zero); anything beyond
// is a syntax error at its position. Nothing partial is returned.
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "kernel/io/entities/step_parameter.hpp"

namespace vantorel::kernel::io::load {

inline constexpr std::uint32_t kMaxParameterNesting = 256;

// Why a STEP file could not be loaded or converted. The parser gives Syntax
// and NestingTooDeep; Parser carries a refusal of the parser layer in its own
// words, Conversion the sentence of a later stage, LostInput a load that
// would have dropped part of the file.
struct StepLoadError {
  struct Parser {
    std::string message;
    friend bool operator==(const Parser&, const Parser&) = default;
  };
  struct Syntax {
    std::optional<std::string> context;  // innermost grammar rule
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    friend bool operator==(const Syntax&, const Syntax&) = default;
  };
  struct NestingTooDeep {
    std::uint64_t limit = kMaxParameterNesting;
    std::uint64_t line = 0;
    friend bool operator==(const NestingTooDeep&, const NestingTooDeep&) = default;
  };
  struct Conversion {
    std::string message;
    friend bool operator==(const Conversion&, const Conversion&) = default;
  };
  struct LostInput {
    std::string message;
    friend bool operator==(const LostInput&, const LostInput&) = default;
  };
  std::variant<Parser, Syntax, NestingTooDeep, Conversion, LostInput> detail;
  friend bool operator==(const StepLoadError&, const StepLoadError&) = default;
};

// "STEP parser error: <text>", "not a valid STEP file: syntax error at line
// 3, column 7 (in parameter)", "STEP file nests parameter lists deeper than
// 256 levels (line 9); refusing to parse it", "STEP conversion error: <text>",
// "STEP load lost part of the input: <text>".
std::string describe_step_parse_error(const StepLoadError& error);

std::string decode_step_bytes(std::string_view bytes);

base::Result<void, StepLoadError> prescan_step_text(std::string_view text);

// The parsed file. Move-only; every view inside points into its own arena.
class StepExchange {
 public:
  struct HeaderEntity {
    std::string_view keyword;
    const StepParameter* parameter = nullptr;
  };
  struct DataSection {
    std::vector<StepInstance> instances;  // file order
  };

  std::vector<HeaderEntity> header;
  std::vector<DataSection> data_sections;

  StepExchange();
  StepExchange(StepExchange&&) noexcept;
  StepExchange& operator=(StepExchange&&) noexcept;
  ~StepExchange();
  std::pmr::memory_resource& arena() { return *arena_; }

 private:
  std::unique_ptr<std::pmr::monotonic_buffer_resource> arena_;
};

// Prescan and parse.
base::Result<StepExchange, StepLoadError> parse_step_text(std::string_view text);

// Receives the instances of the DATA sections in file order, a batch at a
// time; the views of a batch are valid only during its call.
using InstanceBatchSink = std::function<void(std::span<const StepInstance>)>;

// Prescan and parse, handing the data instances on in batches instead of
// keeping them: the parsed form of one batch is held at a time, so a file of
// many small instances costs its tables and one batch. The exchange returned
// holds the header and one empty DataSection per section. A syntax error
// found after some batches were handed on still fails the whole parse.
base::Result<StepExchange, StepLoadError> parse_step_text(std::string_view text,
                                                          const InstanceBatchSink& take);
// The parser alone (its own nesting check included).
base::Result<StepExchange, StepLoadError> parse_step_exchange(std::string_view text);

}  // namespace vantorel::kernel::io::load
