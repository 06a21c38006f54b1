// What the instructions, reference texts and tool descriptions tell an AI
// client must hold for the tools as built: every tool they name is
// registered, every operation and feature type they teach is one the
// schemas offer, every topic they point to exists.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "apps/mcp/reference/instructions.hpp"
#include "apps/mcp/reference/topics.hpp"
#include "apps/mcp/tools/catalogue.hpp"
#include "apps/mcp/tools/router/documents.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

json::Value document(std::string_view type) {
  return json::parse(reference::find_embedded(schema_document_files(), std::string(type) + ".json")).value();
}

// Every member name and every enumerated value anywhere in a schema.
void collect_words(const json::Value& v, std::set<std::string>& out) {
  if (v.is_object()) {
    for (const auto& m : v.as_object()) {
      if (m.key == "properties" || m.key == "$defs") {
        for (const auto& p : m.value.as_object()) out.insert(p.key);
      }
      if (m.key == "const" && m.value.is_string()) out.insert(m.value.as_string());
      if (m.key == "enum") {
        for (const json::Value& e : m.value.as_array()) out.insert(e.as_string());
      }
      collect_words(m.value, out);
    }
  } else if (v.is_array()) {
    for (const json::Value& e : v.as_array()) collect_words(e, out);
  }
}

std::set<std::string> string_set(const json::Value& array) {
  std::set<std::string> out;
  for (const json::Value& e : array.as_array()) out.insert(e.as_string());
  return out;
}

struct Text {
  std::string name;
  std::string body;
};

std::vector<Text> texts_for_clients() {
  std::vector<Text> out = {
      {"full instructions", std::string(reference::full_instructions())},
      {"compact instructions", reference::compact_instructions()},
      {"modeling reference", std::string(reference::modeling_reference_document())},
      {"assemblies reference", std::string(reference::assemblies_reference_document())},
      {"materials reference", std::string(reference::materials_reference_document())},
      {"drawing reference", std::string(reference::drawings_reference_document())},
  };
  for (const CatalogueEntry& e : catalogue_entries()) {
    out.push_back({std::string(e.name) + " description", tool_description(e.name)});
  }
  return out;
}

// The snake_case identifier a backquoted span names: the whole span, or
// its first word before a call's arguments (`rebuild_part {model_id}`).
std::vector<std::string> backquoted_names(const std::string& text) {
  static const std::regex span("`([a-z][a-z0-9_]*)(?: \\{[^`]*)?`");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), span); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1].str());
  }
  return out;
}

TEST(ReferenceTruth, EveryBackquotedToolNameIsRegistered) {
  const ToolRouter router = build_tool_router(nullptr);
  std::set<std::string> tools;
  for (const Route* r : router.routes()) tools.insert(r->record.name);
  tools.insert("add_feature");  // the compact profile's one tool of its own
  // A name reads as a tool when it starts with a tool's verb ("get_",
  // "render_", ...); it must then be a tool or a word the schemas define
  // (operations such as `set_parameter`, fields such as `open_faces`).
  std::set<std::string> verbs;
  for (const std::string& t : tools) {
    if (t.find('_') != std::string::npos) verbs.insert(t.substr(0, t.find('_') + 1));
  }
  std::set<std::string> words;
  for (const CatalogueEntry& e : catalogue_entries()) {
    if (!e.argument_type.empty()) collect_words(document(e.argument_type), words);
  }
  std::size_t mentions = 0;
  for (const Text& t : texts_for_clients()) {
    for (const std::string& n : backquoted_names(t.body)) {
      const auto cut = n.find('_');
      if (cut == std::string::npos || !verbs.contains(n.substr(0, cut + 1))) continue;
      ++mentions;
      EXPECT_TRUE(tools.contains(n) || words.contains(n)) << "`" << n << "` in " << t.name;
    }
  }
  EXPECT_GT(mentions, 100u);
}

TEST(ReferenceTruth, TheOperationsTopicTeachesOnlyOperationsTheSchemaOffers) {
  const std::set<std::string> ops = string_set(*document("ApplyOperationsArgs")
                                                   .find("properties")->find("operations")->find("items")
                                                   ->find("properties")->find("op")->find("enum"));
  const auto topics = reference::split_reference_topics(reference::modeling_reference_document());
  const std::string& operations = topics.at(1).body;
  ASSERT_EQ(topics.at(1).name, "operations");
  static const std::regex row("\r\n\\| `([a-z_]+)` \\|");
  std::set<std::string> taught;
  for (auto it = std::sregex_iterator(operations.begin(), operations.end(), row); it != std::sregex_iterator(); ++it) {
    taught.insert((*it)[1].str());
  }
  taught.erase("op");  // the table's header row
  EXPECT_EQ(taught, ops);
}

TEST(ReferenceTruth, EveryFeatureTypeOfTheFeaturesTopicIsOneAFeatureMayHave) {
  const std::string list = document("ApplyOperationsArgs")
                               .find("properties")->find("operations")->find("items")->find("properties")
                               ->find("feature")->find("description")->as_string();
  static const std::regex word("[a-z_]+");
  std::set<std::string> offered;
  for (auto it = std::sregex_iterator(list.begin(), list.end(), word); it != std::sregex_iterator(); ++it) {
    offered.insert(it->str());
  }
  // The reference plane creates no geometry; the schema's list names the
  // solid-building types only.
  offered.insert("plane");
  const auto topics = reference::split_reference_topics(reference::modeling_reference_document());
  ASSERT_EQ(topics.at(5).name, "features");
  const std::string& features = topics.at(5).body;
  static const std::regex heading("\r\n### ([^\r]*)");
  static const std::regex name("`([a-z_]+)`");
  std::size_t count = 0;
  for (auto h = std::sregex_iterator(features.begin(), features.end(), heading); h != std::sregex_iterator(); ++h) {
    const std::string line = (*h)[1].str();
    for (auto n = std::sregex_iterator(line.begin(), line.end(), name); n != std::sregex_iterator(); ++n) {
      EXPECT_TRUE(offered.contains((*n)[1].str())) << (*n)[1].str();
      ++count;
    }
  }
  EXPECT_EQ(count, 18u);
}

TEST(ReferenceTruth, EveryTopicATextPointsToExists) {
  std::set<std::string> topics;
  const json::Value doc = document("ModelingReferenceArgs");
  for (const json::Value& alt : doc.find("$defs")->find("ReferenceTopic")->find("oneOf")->as_array()) {
    topics.insert(alt.find("const")->as_string());
  }
  // "topic `holes`", "topic \"drawings\"", "topics `a`" ...
  std::size_t pointers = 0;
  for (const Text& t : texts_for_clients()) {
    const std::string& b = t.body;
    for (std::size_t at = b.find("topic"); at != std::string::npos; at = b.find("topic", at + 1)) {
      std::size_t q = at + 5;
      if (q < b.size() && b[q] == 's') ++q;
      if (q + 1 >= b.size() || b[q] != ' ' || (b[q + 1] != '`' && b[q + 1] != '"')) continue;
      const char quote = b[q + 1];
      const std::size_t end = b.find(quote, q + 2);
      if (end == std::string::npos) continue;
      const std::string name = b.substr(q + 2, end - q - 2);
      if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") != std::string::npos) continue;
      EXPECT_TRUE(topics.contains(name)) << name << " in " << t.name;
      ++pointers;
    }
  }
  EXPECT_GT(pointers, 10u);
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
