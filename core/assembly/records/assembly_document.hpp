#pragma once
// The root record of an assembly: schema, name, units, its own parameters,
// the components placed in it (in the order they were added, which every
// derived list keeps), the mates joining them, and the exploded view. All
// owned by value: a copy is a deep copy, embedded part documents included.
//
// Two readers over one description: from the text of an assembly file or
// recovery snapshot (members in text order, a member given twice refused,
// refusals with line and column) and from a parsed value (members in key
// order, each key once, refusals without position). Both check the form
// only; schema, units, ids and materials are judged by validation.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/error.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/assembly/records/component.hpp"
#include "core/assembly/records/mate.hpp"
#include "core/part/values/expr.hpp"

namespace vantorel::core::assembly {

inline constexpr std::string_view kAssemblySchema = "vantorel.assembly/1";

struct ExplodedView {
  part::Expr scale;  // kept as written; evaluated against the parameters

  friend bool operator==(const ExplodedView&, const ExplodedView&) = default;
};

struct AssemblyDocument {
  std::string schema;
  std::string name;
  std::string units = "mm";
  std::vector<part::Parameter> parameters;
  std::vector<Component> components;
  std::vector<Mate> mates;
  std::optional<ExplodedView> exploded_view;

  friend bool operator==(const AssemblyDocument&, const AssemblyDocument&) = default;

  // The text of an assembly file or snapshot, read into a document.
  static base::Result<AssemblyDocument, base::json::Error> deserialize(std::string_view text);
  // A document given as a parsed value (a command's `document` argument).
  static base::Result<AssemblyDocument, base::json::Error> from_value(const base::json::Value& value);
  // The compact text of the document: members in declaration order, absent
  // optional members left out. Reads back to an equal document.
  static std::string to_text(const AssemblyDocument& document);
};

// The first component whose id is exactly `id`, or null; whether a mate has
// it. The assembly operations ask before they add one of that id.
const Component* find_component(const std::vector<Component>& components, std::string_view id);
bool has_mate(const std::vector<Mate>& mates, std::string_view id);

}  // namespace vantorel::core::assembly

namespace vantorel::base::json {

template <>
struct Mapping<core::assembly::ExplodedView> : RecordMapping<core::assembly::ExplodedView> {
  static const Record<core::assembly::ExplodedView>& record();
};

template <>
struct Mapping<core::assembly::AssemblyDocument> : RecordMapping<core::assembly::AssemblyDocument> {
  static const Record<core::assembly::AssemblyDocument>& record();
};

}  // namespace vantorel::base::json
