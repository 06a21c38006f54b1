/*
 * Turns a PNG or JPEG on disk into a data URL, and a PNG data URL into a file, for two window
 * commands. Both commands check the path against the session's PathAccess first, then give
 * frame::start_command a body that does the file work and an answer step that writes the JSON.
 * Reading has a second way in, through the reference images of parts in the store; saving has
 * none. The leading bytes decide what counts as an image, and a save also demands a .png name.
 */
#include "shell/commands/parts/image_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>

#include "base/codec/base64.hpp"
#include "base/json/json.hpp"
#include "core/document/files/output_file.hpp"
#include "core/document/store/model_store.hpp"
#include "shell/commands/frame/command.hpp"
#include "shell/commands/records/saved_file.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::shell::commands::parts {

namespace doc = core::document;
using core::operation::ErrorCode;
using core::operation::OpError;

namespace {

constexpr const char* kNotChosen =
    "this path was not chosen in a file dialog, dropped on the window or opened from the OS in this session: "
    "choose the file again";
constexpr std::string_view kPngPrefix = "data:image/png;base64,";

OpError error(ErrorCode code, std::string message) { return OpError::make(code, std::move(message)); }

// A part's reference image may be read without a grant only when it lies in
// the folder of the part's own file or below: the part's author put it
// there. An image path a received document names elsewhere (any PNG or JPEG
// of the user's) still needs the user's own choice.
bool is_reference_image_of_a_saved_part(const doc::ModelStore& store, const std::string& key) {
  // Each part's lock is held for its own turn of the loop, so no two parts are locked at once. An
  // id that find_part does not resolve is skipped.
  for (const std::string& id : store.model_ids()) {
    auto part = store.find_part(id);
    if (!part) continue;
    std::shared_lock lock(part.value()->state_lock());
    const doc::PartState& s = part.value()->state();
    // A part without a path has no folder to measure against, so its references give no access.
    if (!s.path) continue;
    const auto folder = shell::files::normalize_access_path(s.path->parent_path().string());
    if (!folder) continue;
    // The closing slash keeps a sibling folder out: with "/a/parts/" as prefix, "/a/parts2/x.png"
    // does not match. The root already ends in a slash, and adding one would give "//", which no
    // path here would start with.
    const std::string prefix = *folder == "/" ? *folder : *folder + "/";
    for (const auto& reference : s.document.references) {
      if (!reference.image.path) continue;
      const auto image = shell::files::normalize_access_path(*reference.image.path);
      // Both tests are needed: equality ties the request to an image the part really names, and
      // the prefix keeps that image inside the part's folder.
      if (image && *image == key && image->starts_with(prefix)) return true;
    }
  }
  return false;
}

// Fails with not found when stat fails, bad request above the limit, io when opening or reading
// fails, and unsupported when the bytes are neither PNG nor JPEG.
base::Result<std::string, OpError> read_image(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return base::Err(error(ErrorCode::kNotFound, path + ": " + std::strerror(errno)));
  // Exactly 26,214,400 bytes still pass. Checking the size first refuses a large file before the
  // read buffer is allocated.
  if (static_cast<std::uint64_t>(st.st_size) > kImageFileLimit) {
    return base::Err(error(ErrorCode::kBadRequest, path + " is larger than 25 MB"));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Err(error(ErrorCode::kIo, path + ": " + std::strerror(errno)));
  // Read at most one byte past the limit: a file that grew since the check
  // cannot make the read unbounded.
  std::string bytes(kImageFileLimit + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer ends the read with eofbit and failbit set, which is the normal
  // case, so bad() is tested and not fail().
  if (in.bad()) return base::Err(error(ErrorCode::kIo, path + ": " + std::strerror(errno)));
  // Cuts the zero filling off, leaving the bytes really read; without this the type test and the
  // encoding would see padding.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kImageFileLimit) return base::Err(error(ErrorCode::kBadRequest, path + " is larger than 25 MB"));
  const auto type = sniff_image_type(bytes);
  if (!type) return base::Err(error(ErrorCode::kUnsupported, path + " is not a PNG or JPEG image"));
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return "data:" + std::string(*type) + ";base64," + base::codec::base64_encode({data, bytes.size()});
}

// Looks at the last dot of the last path segment, ignoring ASCII case: "/a/shot.PNG" gives "PNG"
// and passes, "/a/x.png.txt" gives "txt" and fails.
bool has_png_extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A name whose only dot comes first, such as ".png", counts as having no extension.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = name.substr(dot + 1);
  if (ext.size() != 3) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(ext[0]) == 'p' && lower(ext[1]) == 'n' && lower(ext[2]) == 'g';
}

}  // namespace

std::optional<std::string_view> sniff_image_type(std::string_view b) {
  // Four bytes are enough here, while decode_png_data_url asks for the full eight-byte signature.
  if (b.size() >= 4 && b.substr(0, 4) == std::string_view("\x89PNG", 4)) return "image/png";
  if (b.size() >= 3 && b.substr(0, 3) == std::string_view("\xFF\xD8\xFF", 3)) return "image/jpeg";
  return std::nullopt;
}

base::Result<std::string, OpError> decode_png_data_url(std::string_view data_url) {
  if (data_url.size() < kPngPrefix.size() || !data_url.starts_with(kPngPrefix)) {
    return base::Err(error(ErrorCode::kParse, "expected a PNG data URL"));
  }
  // The lenient decoder lets line breaks, spaces and missing padding through, but a character such
  // as '-' is still an error.
  auto decoded = base::codec::base64_decode_lenient(data_url.substr(kPngPrefix.size()));
  if (!decoded) return base::Err(error(ErrorCode::kParse, "invalid base64"));
  std::string bytes(decoded->begin(), decoded->end());
  // An empty payload decodes to no bytes and is refused here by the length test.
  if (bytes.size() < 8 || bytes.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8)) {
    return base::Err(error(ErrorCode::kParse, "not a PNG image"));
  }
  return bytes;
}

void read_image_file(CommandCall& call) {
  std::string path = call.args.string("path");
  const auto access = call.shell.states.get<shell::files::PathAccess>();
  auto store = frame::store_of(call);
  // A granted path skips the search through the store. Otherwise the normalized form is compared,
  // so "/a/./b.png" can match a reference to "/a/b.png".
  if (!access->is_allowed(path)) {
    const auto key = shell::files::normalize_access_path(path);
    if (!key || !is_reference_image_of_a_saved_part(*store, *key)) {
      return frame::answer_error(call.reply, error(ErrorCode::kBadRequest, kNotChosen));
    }
  }
  // The body owns a copy of the path and does not refer back to call.
  frame::start_command<std::string>(
      call, {.body = [path] { return read_image(path); },
             .answer = [](std::string& url) -> frame::Written { return base::json::to_text(base::json::Value(url)); }});
}

void save_image_file(CommandCall& call) {
  std::string path = call.args.string("path");
  std::string data_url = call.args.string("dataUrl");
  if (!path.starts_with("/") || !has_png_extension(path)) {
    return frame::answer_error(call.reply, error(ErrorCode::kBadRequest, "images must be saved to an absolute .png path"));
  }
  if (!call.shell.states.get<shell::files::PathAccess>()->is_allowed(path)) {
    return frame::answer_error(call.reply, error(ErrorCode::kBadRequest, kNotChosen));
  }
  // Refuses a wrong prefix before any command is started; decode_png_data_url tests it again
  // because it can also be called by itself.
  if (data_url.size() < kPngPrefix.size() || !std::string_view(data_url).starts_with(kPngPrefix)) {
    return frame::answer_error(call.reply, error(ErrorCode::kParse, "expected a PNG data URL"));
  }
  frame::start_command<std::string>(
      call, {.body = [path, data_url = std::move(data_url)]() -> frame::Outcome<std::string> {
               auto bytes = decode_png_data_url(data_url);
               if (!bytes) return base::Err(bytes.error());
               // Through a sibling and a rename: a failed write keeps the
               // user's previous image whole.
               if (auto written = doc::write_output_file(path, *bytes); !written) return base::Err(written.error());
               return path;
             },
             .answer = [](std::string& saved) -> frame::Written {
               doc::SavedFile record;
               record.path = saved;
               return records::serialize_saved_file(std::move(record));
             }});
}

}  // namespace vantorel::shell::commands::parts
