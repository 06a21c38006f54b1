/*
 * Reads single members out of a request's params and turns a wrong one into a bad_request. The
 * readers look members up through param(), so null and absent are the same to them; they differ in
 * whether a wrong type is refused or ignored. The modelId and path readers build on the strict
 * string reader, and the path readers check the text before they touch the file system.
 */
#include "shell/control/requests/params.hpp"

#include <system_error>

#include "shell/control/limits.hpp"

namespace vantorel::shell::control {

namespace json = base::json;

ControlError bad_request(std::string message) { return ControlError{"bad_request", std::move(message), {}, {}, {}}; }

const json::Value* param(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  return v == nullptr || v->is_null() ? nullptr : v;
}

Read<std::optional<std::string>> strict_str_param(const json::Value& params, std::string_view key) {
  const json::Value* v = param(params, key);
  if (v == nullptr) return std::optional<std::string>();
  if (!v->is_string()) return base::Err(bad_request("parameter '" + std::string(key) + "' must be a string"));
  return std::optional<std::string>(v->as_string());
}

// Unlike strict_str_param, this gives a wrong type the same "missing" sentence as an absent
// member.
Read<std::string> required_str_param(const json::Value& params, std::string_view key) {
  const json::Value* v = param(params, key);
  if (v == nullptr || !v->is_string()) {
    return base::Err(bad_request("missing string parameter '" + std::string(key) + "'"));
  }
  return v->as_string();
}

std::optional<std::string> optional_str_param(const json::Value& params, std::string_view key) {
  const json::Value* v = param(params, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->as_string();
}

Read<bool> bool_param(const json::Value& params, std::string_view key, bool fallback) {
  const json::Value* v = param(params, key);
  if (v == nullptr) return fallback;
  if (!v->is_bool()) return base::Err(bad_request("parameter '" + std::string(key) + "' must be a boolean"));
  return v->as_bool();
}

// Keeps "not given" apart from false, which bool_param folds into its fallback.
Read<std::optional<bool>> optional_bool_param(const json::Value& params, std::string_view key) {
  const json::Value* v = param(params, key);
  if (v == nullptr) return std::optional<bool>();
  if (!v->is_bool()) return base::Err(bad_request("parameter '" + std::string(key) + "' must be a boolean"));
  return std::optional<bool>(v->as_bool());
}

Read<std::string> model_id_param(const json::Value& params) {
  auto id = strict_str_param(params, "modelId");
  if (!id) return base::Err(std::move(id).error());
  if (!id->has_value()) return base::Err(bad_request("missing string parameter 'modelId'"));
  return std::move(**id);
}

std::string canonical_path_text(const std::string& absolute) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, ec);
  // When the file system cannot resolve the path, it is only tidied as text: "/a/link/../b"
  // becomes "/a/b" without a look at where link points.
  if (ec) canonical = std::filesystem::path(absolute).lexically_normal();
  return canonical.string();
}

Read<std::string> absolute_path_param(const json::Value& params, std::string_view key) {
  auto path = strict_str_param(params, key);
  if (!path) return base::Err(std::move(path).error());
  if (!path->has_value()) return base::Err(bad_request("missing string parameter '" + std::string(key) + "'"));
  const std::string& text = **path;
  // The empty test comes first because front() needs a character.
  if (text.empty() || text.front() != '/') return base::Err(bad_request("path must be absolute"));
  // open() would stop at the NUL and reach another file than the one named.
  if (text.find('\0') != std::string::npos) return base::Err(bad_request("path must not contain NUL characters"));
  return canonical_path_text(text);
}

Read<std::string> output_path_param(const json::Value& params, std::string_view key) {
  auto path = strict_str_param(params, key);
  if (!path) return base::Err(std::move(path).error());
  if (!path->has_value()) return base::Err(bad_request("missing string parameter '" + std::string(key) + "'"));
  const std::string& text = **path;
  if (text.empty() || text.front() != '/') return base::Err(bad_request("path must be absolute"));
  if (text.find('\0') != std::string::npos) return base::Err(bad_request("path must not contain NUL characters"));
  const std::filesystem::path given(text);
  const std::string name = given.filename().string();
  const auto folder = [&] { return base::Err(bad_request("path names a folder, not a file: " + text)); };
  // "/" and "/out/" have an empty file name. "." and ".." must go too, since joined to the folder
  // below they would name a folder again.
  if (name.empty() || name == "." || name == "..") return folder();
  // Resolving the whole path would follow a link in the last place. With /tmp/a.pdf linking to
  // /data/b.pdf, the result keeps a.pdf and only /tmp is resolved.
  const std::filesystem::path out = std::filesystem::path(canonical_path_text(given.parent_path().string())) / name;
  std::error_code ec;
  // This follows links, so a link to a folder is refused as well. A path that does not exist yet
  // answers false and is accepted, as a new file needs.
  if (std::filesystem::is_directory(out, ec)) return folder();
  return out.string();
}

namespace {

// Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 continue a character: "é" is
// C3 A9, two bytes, and counts as one.
std::size_t utf8_chars(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

Read<std::optional<std::string>> request_id_param(const json::Value& params) {
  const json::Value* v = param(params, "requestId");
  if (v == nullptr) return std::optional<std::string>();
  // The limit is in characters, not bytes. The sentence below spells it out as 200, so it has to
  // change together with kMaxRequestIdChars.
  if (!v->is_string() || v->as_string().empty() || utf8_chars(v->as_string()) > kMaxRequestIdChars) {
    return base::Err(bad_request("requestId must be a non-empty string of at most 200 characters"));
  }
  return std::optional<std::string>(v->as_string());
}

}  // namespace vantorel::shell::control
