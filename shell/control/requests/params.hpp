#pragma once
// Readers of single control arguments. Params that are not an object read
// as an object without members; a member whose value is null counts as
// absent. Every refusal is bad_request with a sentence naming the argument.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "shell/commands/base/states.hpp"

namespace vantorel::shell::control {

using commands::ControlError;
template <class T>
using Read = base::Result<T, ControlError>;

ControlError bad_request(std::string message);

// The member, or nullptr when params is no object, lacks it or holds null.
const base::json::Value* param(const base::json::Value& params, std::string_view key);

// Absent → none; a string → it; else "parameter '<key>' must be a string".
Read<std::optional<std::string>> strict_str_param(const base::json::Value& params, std::string_view key);
// A string, else "missing string parameter '<key>'".
Read<std::string> required_str_param(const base::json::Value& params, std::string_view key);
// A string, or none for anything else.
std::optional<std::string> optional_str_param(const base::json::Value& params, std::string_view key);
// Absent → the default; a boolean → it; else "parameter '<key>' must be a boolean".
Read<bool> bool_param(const base::json::Value& params, std::string_view key, bool fallback);
Read<std::optional<bool>> optional_bool_param(const base::json::Value& params, std::string_view key);

// The modelId a core method needs: strict, then required.
Read<std::string> model_id_param(const base::json::Value& params);

// A path argument: strict, required ("missing string parameter 'path'"),
// absolute ("path must be absolute": a leading "/"), without NUL bytes,
// then canonical (links and "." / ".." resolved as far as the path exists),
// so that a grant and the core see the file that will be touched.
Read<std::string> absolute_path_param(const base::json::Value& params, std::string_view key = "path");
std::string canonical_path_text(const std::string& absolute);
// A file to be written: absolute_path_param's checks, then refused when it
// names a folder ("/", a trailing "/", "." or "..", or an existing folder);
// only its folder is made canonical, so the name stays the one given and an
// extension the writer adds goes onto that name, never onto the file a
// final symbolic link points to.
Read<std::string> output_path_param(const base::json::Value& params, std::string_view key = "path");

// requestId: absent → none; else a string of 1 to 200 characters.
Read<std::optional<std::string>> request_id_param(const base::json::Value& params);

}  // namespace vantorel::shell::control
