/*
 * Cuts the long arrays of a JSON answer and leaves beside each a text saying which items are
 * shown. answer_text_within_budget writes the answer once to measure it, and past the budget runs
 * cut_long_lists, puts the cut_list_counts of its result into a note and writes the answer again.
 * Both passes work on the same value, so the cut changes the record it is given.
 */
#include "apps/mcp/tools/answer/answer_size.hpp"

#include <algorithm>

#include "apps/mcp/tools/answer/result_json.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

std::string shown_text(const CutList& cut) {
  const std::string of = " of " + std::to_string(cut.total);
  // With nothing shown there is no last index, and from + shown - 1 could wrap at from = 0.
  if (cut.shown == 0) return "none" + of + " (it starts past the end)";
  return std::to_string(cut.from) + "-" + std::to_string(cut.from + cut.shown - 1) + of;
}

}  // namespace

std::vector<CutList> cut_long_lists(json::Value& record, std::size_t start, std::size_t count, std::string_view path) {
  std::vector<CutList> cuts;
  if (!record.is_object()) return cuts;
  json::Map& m = record.as_object();
  // The keys are gathered first because the loop below inserts "Shown" members into the map, which
  // must not happen while its members are being walked.
  std::vector<std::string> keys;
  for (const json::Member& member : m.members()) {
    if (!member.value.is_array()) continue;
    const std::size_t size = member.value.as_array().size();
    if (size > count || (start > 0 && size > 0)) keys.push_back(member.key);
  }
  for (const std::string& key : keys) {
    json::Value::Array& items = m.find(key)->as_array();
    CutList cut{std::string(path) + key, items.size(), start, 0};
    const std::size_t from = std::min(start, items.size());
    // Capping count by what is left keeps from + count from overflowing. With 2500 items, start
    // 2000 and count 1000 this gives 2000 to 2500, shown as "2000-2499 of 2500".
    const std::size_t to = std::min(items.size(), from + std::min(count, items.size() - from));
    json::Value::Array kept(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(from)),
                            std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(to)));
    cut.shown = kept.size();
    // `items` refers into the map, so it is replaced before the insert below and not used after
    // it.
    items = std::move(kept);
    m.insert_or_assign(key + "Shown", shown_text(cut));
    cuts.push_back(std::move(cut));
  }
  return cuts;
}

std::string cut_list_counts(const std::vector<CutList>& cuts) {
  std::string out;
  for (const CutList& cut : cuts) {
    if (!out.empty()) out += ", ";
    out += cut.path + " " + std::to_string(cut.total);
  }
  return out;
}

std::string answer_text_within_budget(json::Value answer, std::string_view subject, std::string_view read_rest) {
  std::string text = result_json_text(answer);
  // The size is in bytes, and an answer that is not an object is returned whole whatever its size,
  // since it has no members to cut.
  if (text.size() <= kAnswerTextBudget || !answer.is_object()) return text;
  const std::vector<CutList> cuts = cut_long_lists(answer, 0, kCutListItems);
  answer.as_object().insert_or_assign(
      "note", std::string(subject) + " is " + std::to_string(text.size()) + " bytes as text, more than one answer shows (" +
                  std::to_string(kAnswerTextBudget) + "): lists longer than " + std::to_string(kCutListItems) +
                  " items show their first " + std::to_string(kCutListItems) + " (" + cut_list_counts(cuts) + "). " +
                  std::string(read_rest));
  return result_json_text(answer);
}

}  // namespace vantorel::apps::mcp::tools
