/*
 * Answers a request for modeling documentation with Markdown text picked by topic. The tool reads
 * its arguments and passes the optional topic to modeling_reference_text, which returns the index,
 * the whole part-modeling text, one of three separate documents, or a single section. The
 * part-modeling sections are cut from one document by split_reference_topics on each call, and
 * nothing is cached. Names tie the pieces together: a section is found, and described in the
 * index, by comparing its name with the tables below.
 */
#include "apps/mcp/tools/modeling/reference_tool.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "apps/mcp/reference/topics.hpp"
#include "base/number_text.hpp"

namespace vantorel::apps::mcp::tools {

namespace {

// A token is about four bytes of this English Markdown.
constexpr std::uint64_t kBytesPerToken = 4;
// The smallest size the index header names is rounded down to this many tokens.
constexpr std::uint64_t kLowTokenStep = 50;
constexpr double kKilobyte = 1024.0;

// Maps names to enum values. For a part-modeling section the name must equal the one
// split_reference_topics gives, because one_topic looks it up by that text. The array size must
// follow the rows: with too few rows the rest are filled with empty names.
constexpr std::array<std::pair<std::string_view, ReferenceTopic>, 19> kTopicNames{{
    {"all", ReferenceTopic::kAll},
    {"full", ReferenceTopic::kFull},
    {"overview", ReferenceTopic::kOverview},
    {"operations", ReferenceTopic::kOperations},
    {"expressions", ReferenceTopic::kExpressions},
    {"sketch", ReferenceTopic::kSketch},
    {"constraints", ReferenceTopic::kConstraints},
    {"features", ReferenceTopic::kFeatures},
    {"selectors", ReferenceTopic::kSelectors},
    {"examples", ReferenceTopic::kExamples},
    {"drawings", ReferenceTopic::kDrawings},
    {"assemblies", ReferenceTopic::kAssemblies},
    {"references", ReferenceTopic::kReferences},
    {"design_check", ReferenceTopic::kDesignCheck},
    {"imported", ReferenceTopic::kImported},
    {"holes", ReferenceTopic::kHoles},
    {"sketch_tools", ReferenceTopic::kSketchTools},
    {"materials", ReferenceTopic::kMaterials},
    {"surface_analysis", ReferenceTopic::kSurfaceAnalysis},
}};

// Looked up by name, so the order here does not affect the index, which follows the order of the
// document. A section without a row here is still listed, with an empty contents cell.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kIndexDescriptions{{
    {"overview", "document model, units, ids, bodies, boolean operations"},
    {"operations", "the apply_operations operation list and transaction rules"},
    {"expressions", "expression syntax"},
    {"sketch", "sketch planes and profile kinds"},
    {"constraints", "constrained sketches: entities, constraints, dimensions"},
    {"features", "every feature type with fields (extrude, revolve, loft, sweep, shell, draft ...)"},
    {"selectors", "edge selectors (fillet/chamfer) and face selectors"},
    {"examples", "complete worked batches"},
    {"references", "reference images as tracing underlays"},
    {"design_check", "check_design rules, limits, fixing issues"},
    {"imported", "editing imported STEP geometry"},
    {"holes", "hole wizard and threads"},
    {"sketch_tools", "splines, ellipses, slots, text, edit_sketch, DXF import/export"},
    {"surface_analysis", "analyze_surfaces, G0/G1/G2 and tolerances, zebra / curvature views, class A workflow"},
    {"drawings", "2D drawings of parts"},
    {"assemblies", "components, mates, solving, BOM, interference"},
    {"materials", "materials, appearances, renders"},
}};

std::string_view topic_name(ReferenceTopic topic) {
  for (const auto& [name, value] : kTopicNames) {
    if (value == topic) return name;
  }
  return {};
}

std::string_view index_description(std::string_view name) {
  for (const auto& [row, description] : kIndexDescriptions) {
    if (row == name) return description;
  }
  return {};
}

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The name is only a view, so the text it points to must outlive the row; topic_index keeps topics
// alive until the table is written.
struct IndexRow {
  std::string_view name;
  std::uint64_t bytes;
};

// Builds the index in two passes, since the header quotes the smallest and largest size before the
// table starts. sum counts the part-modeling sections alone, because topic `full` leaves out the
// three documents added after them.
std::string topic_index(const ReferenceTexts& texts) {
  const std::vector<reference::TopicText> topics = reference::split_reference_topics(texts.modeling);
  std::vector<IndexRow> rows;
  std::uint64_t sum = 0;
  for (const reference::TopicText& t : topics) {
    rows.push_back({t.name, t.body.size()});
    sum += t.body.size();
  }
  // The sections as stored, final line end included.
  rows.push_back({"drawings", texts.drawings.size()});
  rows.push_back({"assemblies", texts.assemblies.size()});
  rows.push_back({"materials", texts.materials.size()});
  // The three rows pushed above mean rows is never empty, so this starting value is always
  // replaced.
  std::uint64_t low = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t high = 0;
  for (const IndexRow& r : rows) {
    low = std::min(low, r.bytes / kBytesPerToken);
    high = std::max(high, r.bytes / kBytesPerToken);
  }
  // A smallest section of 2500 bytes is 625 tokens, shown as 600; anything under 50 tokens shows
  // as 0.
  low -= low % kLowTokenStep;
  std::string out =
      "Vantorel modeling reference: topic index. Call modeling_reference with one `topic` at a time (topics run from "
      "about " +
      std::to_string(low) + " to " + base::fixed_number(static_cast<double>(high) / 1000.0, 1) +
      "k tokens); start with `overview`, `operations` and the topics for what you are about to build.\n\n"
      "| topic | size | ~tokens | contents |\n|---|---|---|---|\n";
  for (const IndexRow& r : rows) {
    out += "| " + std::string(r.name) + " | " + base::fixed_number(static_cast<double>(r.bytes) / kKilobyte, 1) +
           " KB | " + std::to_string(r.bytes / kBytesPerToken) + " | " + std::string(index_description(r.name)) +
           " |\n";
  }
  // The token figure is cut down to whole thousands: 199999 bytes / 4000 gives 49k. The separators
  // and closing text that full_text adds are not counted.
  out += "\nTopic `full` returns every part-modeling topic in one text: " +
         base::fixed_number(static_cast<double>(sum) / kKilobyte, 0) + " KB, about " +
         std::to_string(sum / (kBytesPerToken * 1000)) + "k tokens. Use it only if you need everything.";
  return out;
}

std::string full_text(const ReferenceTexts& texts) {
  std::string out;
  for (const reference::TopicText& t : reference::split_reference_topics(texts.modeling)) {
    if (!out.empty()) out += "\n\n";
    out += t.body;
  }
  out += reference::kFullTextClosing;
  return out;
}

// Returns the first section with this name, followed by a list of other topics to ask for. An
// unknown or empty name that matches no section still gives a normal answer, with the placeholder
// as its body.
std::string one_topic(std::string_view name, const ReferenceTexts& texts) {
  const std::vector<reference::TopicText> topics = reference::split_reference_topics(texts.modeling);
  std::string body = "(topic not found)";
  for (const reference::TopicText& t : topics) {
    if (t.name == name) {
      body = t.body;
      break;
    }
  }
  std::string others;
  for (const reference::TopicText& t : topics) {
    if (t.name != name) others += (others.empty() ? "" : ", ") + t.name;
  }
  // These two are not sections of the modeling document, so the loop above cannot supply them.
  others += std::string(others.empty() ? "" : ", ") + "drawings, materials";
  return body + "\n\n(Other topics: " + others + ". Call modeling_reference with topic \"all\" for the topic index.)";
}

}  // namespace

ReferenceTexts built_in_reference_texts() {
  // The values are matched by position, so this order must follow ReferenceTexts: modeling,
  // assemblies, drawings, materials.
  return {reference::modeling_reference_document(), reference::assemblies_reference_document(),
          reference::drawings_reference_document(), reference::materials_reference_document()};
}

std::string modeling_reference_text(std::optional<ReferenceTopic> topic, const ReferenceTexts& texts) {
  // No topic means the index, so a call without arguments shows what can be asked for.
  switch (topic.value_or(ReferenceTopic::kAll)) {
    case ReferenceTopic::kAll: return topic_index(texts);
    case ReferenceTopic::kFull: return full_text(texts);
    case ReferenceTopic::kDrawings: return std::string(trim_end(texts.drawings));
    case ReferenceTopic::kMaterials: return std::string(trim_end(texts.materials));
    case ReferenceTopic::kAssemblies:
      // The end is trimmed first so that exactly one blank line stands before the note.
      return std::string(trim_end(texts.assemblies)) +
             "\n\n(Part modeling topics: overview, operations, expressions, sketch, constraints, features, selectors, "
             "examples.)";
    // Dereferencing topic is valid here: an absent one became kAll and returned above.
    default: return one_topic(topic_name(*topic), texts);
  }
}

std::string modeling_reference_text(std::optional<ReferenceTopic> topic) {
  return modeling_reference_text(topic, built_in_reference_texts());
}

// arguments is taken by value so that it lives in the coroutine frame, not in the caller's scope.
// Arguments that cannot be read end the call with an ArgumentRefusal holding the shared prefix and
// the reader's message.
asio::awaitable<CallOutcome> modeling_reference_tool(ToolContext, base::json::Value arguments) {
  auto args = read_arguments<ModelingReferenceArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  co_return CallOutcome(control::ToolResult::text(modeling_reference_text(args->topic)));
}

}  // namespace vantorel::apps::mcp::tools
