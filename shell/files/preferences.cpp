#include "shell/files/preferences.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "base/json/json.hpp"
#include "shell/files/bounded_read.hpp"
#include "shell/files/unicode_text.hpp"

namespace vantorel::shell::files {
namespace {

namespace json = base::json;

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Writes the whole text to `tmp`, created or truncated, not through a link.
base::Result<void, std::string> write_temporary(const std::filesystem::path& tmp, const std::string& text) {
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return base::Err("write " + tmp.string() + ": " + errno_text(errno));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return base::Err("write " + tmp.string() + ": " + errno_text(error));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) return base::Err("write " + tmp.string() + ": " + errno_text(errno));
  return {};
}

}  // namespace

json::Value read_preferences(const std::filesystem::path& file) {
  const auto bytes = read_bounded_file(file, kMaxPreferencesBytes);
  if (!bytes) return json::Value(json::Map{});
  auto parsed = json::parse(*bytes);
  if (!parsed || !parsed.value().is_object()) return json::Value(json::Map{});
  return std::move(parsed).value();
}

std::string preferences_text(const json::Value& preferences) {
  return json::to_text(preferences, json::WriteOptions{true, nullptr});
}

base::Result<json::Value, std::string> update_preferences(const std::filesystem::path& file,
                                                          const json::Value& changes) {
  if (!changes.is_object()) return base::Err(std::string("preferences must be a JSON object"));
  json::Value merged = read_preferences(file);
  json::Map& members = merged.as_object();
  for (const json::Member& change : changes.as_object()) {  // ascending names
    if (change.key.size() > kMaxPreferenceNameBytes) {
      return base::Err("preference key too long: " + std::string(first_scalars(change.key, 20)) + "\u2026");
    }
    if (change.value.is_null()) {
      members.erase(change.key);
    } else {
      members.insert_or_assign(change.key, change.value);
    }
  }
  const std::string text = preferences_text(merged);
  if (text.size() > kMaxPreferencesBytes) {
    return base::Err("preferences are too large (" + std::to_string(text.size()) + " bytes, max " +
                     std::to_string(kMaxPreferencesBytes) + ")");
  }
  const std::filesystem::path folder = file.parent_path();
  std::error_code ec;
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  if (ec) return base::Err("create " + folder.string() + ": " + ec.message());
  std::filesystem::path tmp = file;
  tmp.replace_extension("json.tmp");
  if (auto written = write_temporary(tmp, text); !written) return base::Err(written.error());
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    const int error = errno;
    ::unlink(tmp.c_str());
    return base::Err("write " + file.string() + ": " + errno_text(error));
  }
  return merged;
}

}  // namespace vantorel::shell::files
