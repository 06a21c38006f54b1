#pragma once
// How large one tool answer may grow. An AI reads an answer whole, and a
// megabyte of text is already more than it can weigh; MCP clients also
// hold a message whole before they parse it and end the session on one
// past a bound of their own (10 MiB in the official TypeScript client). So
// a large document, sketch or solution is shown with its long lists cut,
// their counts kept, and a sentence on how to read the rest.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"

namespace vantorel::apps::mcp::tools {

// The text an answer is shown whole up to: a tenth of the smallest bound a
// client is known to set, so that what an answer adds around a cut form
// never brings it near that bound.
inline constexpr std::size_t kAnswerTextBudget = 1024 * 1024;
// The items a cut list keeps in an answer over the budget: enough to show
// the form of the entries, few enough that many such lists stay small.
inline constexpr std::size_t kCutListItems = 100;
// The items of each long list one page of a feature shows: a thousand
// sketch entities are about 250 KB of answer text.
inline constexpr std::size_t kFeaturePageItems = 1000;

// One list an answer shows only part of.
struct CutList {
  std::string path;  // "entities", "features[0].entities"
  std::size_t total = 0;
  std::size_t from = 0;
  std::size_t shown = 0;
};

// Every array member of `record` (an object; anything else is left alone)
// longer than `count`, or any array member when `start` is past 0, keeps
// only its items [start, start + count); each such member `k` gains a
// sibling "kShown" ("0-99 of 60000") and is listed under `path` + k.
std::vector<CutList> cut_long_lists(base::json::Value& record, std::size_t start, std::size_t count,
                                    std::string_view path = {});

// "entities 60000, features[2].constraints 4500"
std::string cut_list_counts(const std::vector<CutList>& cuts);

// The answer's text (as result_json_text writes it), or, past the budget,
// the text of the answer with its long top-level lists cut and a "note":
// "<subject> is N bytes as text, more than one answer shows (...): lists
// longer than 100 items show their first 100 (<counts>). <read_rest>"
std::string answer_text_within_budget(base::json::Value answer, std::string_view subject, std::string_view read_rest);

}  // namespace vantorel::apps::mcp::tools
