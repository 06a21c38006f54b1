#pragma once
// Model-changed events on their way to the page, at most one of each model
// with the page at a time. Each event carries the model's whole document
// and report; a client that edits faster than the page takes them in (a
// save after every edit of a part of thousands of features) would
// otherwise queue every revision towards the page, held in the program
// until delivered, and the page would show each one in turn long after the
// last. While an event of a model is with the page, a newer one waits in
// its place, replacing any that waited before it, so the page goes from the
// revision it shows to the latest. A replaced event's save target and
// author are carried by its replacement when that names none of its own,
// so the page still hears where the model was saved and who changed it;
// the change's record names both, so no payload is parsed for them.
// Used on the window's thread only.
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "shell/commands/base/model_change.hpp"

namespace vantorel::apps::desktop::bridge {

// A page that has not finished with an event for this long is taken to
// have lost it (a reload, a page process that ended): the next event of the
// model goes out at once. Far above what one event costs the page.
inline constexpr std::chrono::seconds kChangeDeliveryLimit{10};

class ChangeDeliveries {
 public:
  using Clock = std::chrono::steady_clock;

  using Change = shell::commands::ModelChange;

  // An event to deliver: what to send now, or none while it waits. A change
  // that names no model is sent as it is, and nothing waits on it.
  std::optional<Change> offer(Change change, Clock::time_point now);
  // The page is done with the model's event: the one that waited, if any,
  // to be offered again (it then goes out at once).
  std::optional<Change> delivered(const std::string& model_id);
  // Models with an event at the page or waiting (tests).
  std::size_t models() const { return models_.size(); }

 private:
  struct Model {
    Clock::time_point sent;
    std::optional<Change> waiting;
  };
  std::map<std::string, Model> models_;
};

}  // namespace vantorel::apps::desktop::bridge
