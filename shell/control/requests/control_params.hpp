#pragma once
// ControlParams: the arguments of one document-core method as the
// dispatcher read them from the request's params; each field is set only
// for the methods that read it.
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "core/assembly/bom/bill_of_materials.hpp"
#include "core/assembly/records/mate_ref.hpp"
#include "core/assembly/regen/assembly_regen.hpp"
#include "core/sketch/solver/sketch_solver.hpp"
#include "shell/control/requests/params.hpp"

namespace vantorel::shell::control {

struct ControlParams {
  base::json::Value params;  // the whole params value, for readers of the executor
  std::optional<std::string> model_id;
  std::optional<std::string> name;
  std::optional<base::json::Value> document;
  std::optional<std::string> path;  // absolute and canonical
  std::optional<std::string> format;
  std::optional<std::string> sketch_id;
  std::optional<std::string> body_id;
  std::optional<base::json::Value> sketch;
  std::optional<base::json::Value> edits;
  std::optional<core::sketch::DragSpec> dragged;
  std::optional<core::assembly::regen::AssemblyDrag> drag;
  std::optional<core::assembly::MateRef> a, b;
  std::optional<std::vector<std::string>> components;
  std::optional<double> density;
  core::assembly::BomStructure structure = core::assembly::BomStructure::kTop;
  std::vector<base::json::Value> ops;
  bool dry_run = false;
  bool strict = true;
  bool force = false;
};

// True for the 23 methods that run in the document core.
bool is_core_method(std::string_view method);

// Reads the arguments of a core method in the order its row names them;
// the first refusal answers and nothing else is read.
Read<ControlParams> read_core_params(std::string_view method, const base::json::Value& params);

}  // namespace vantorel::shell::control
