#pragma once
// A part's or an assembly's change on its way to the page: the payload of
// "vantorel://model-changed" with the members the window acts on kept
// beside it. The payload holds the model's whole document, so whoever holds
// a change (the window, when a newer one replaces it before the page took
// it) reads and amends those members here instead of parsing megabytes.
#include <cstddef>
#include <optional>
#include <string>

namespace vantorel::shell::commands {

inline constexpr const char* kModelChangedEvent = "vantorel://model-changed";

struct ModelChange {
  std::string model_id;
  // The file a save by an AI client just wrote (member "savedPath").
  std::optional<std::string> saved_path;
  // Who made the change when an AI client did (member "source").
  std::optional<std::string> source;
  // The payload, its members in key order.
  std::string text;
  // Where the members "savedPath" and "source" begin in `text`, or where
  // they would stand in key order when absent.
  std::size_t saved_path_at = 0;
  std::size_t source_at = 0;
};

// Adds the member to the payload at its place; a change that has one
// already keeps it.
void set_saved_path(ModelChange& change, std::string path);
void set_source(ModelChange& change, std::string source);

// `newer` replaces `older` before the page had it: where `newer` names no
// saved file or author of its own, it takes `older`'s, so the page still
// hears where the model was saved and who changed it.
void carry_over(ModelChange& newer, const ModelChange& older);

}  // namespace vantorel::shell::commands
