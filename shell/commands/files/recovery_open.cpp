#include "shell/commands/files/recovery_open.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "base/json/json.hpp"
#include "core/assembly/records/assembly_document.hpp"
#include "core/document/files/input_file.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "core/document/opening/open_drawing.hpp"
#include "core/document/recovery/recovery_entry.hpp"
#include "core/document/recovery/recovery_store.hpp"
#include "core/document/store/model_summary.hpp"
#include "core/document/store/open_files.hpp"
#include "core/document/store/part_opening.hpp"
#include "shell/commands/frame/command.hpp"
#include "shell/commands/writers/model_summary.hpp"
#include "shell/files/recovery_state.hpp"

namespace vantorel::shell::commands::files {

namespace doc = core::document;
namespace fs = std::filesystem;
using core::operation::ErrorCode;
using core::operation::OpError;

namespace {

OpError unavailable() { return OpError::make(ErrorCode::kUnsupported, std::string(shell::files::kRecoveryUnavailableMessage)); }
OpError no_snapshot(const std::string& id) { return OpError::make(ErrorCode::kNotFound, "no recovery snapshot '" + id + "'"); }

// A regular file of at most `limit` bytes, read whole; none otherwise. Not
// blocking on open, so a FIFO planted under a record's name is refused
// instead of waiting for a writer.
std::optional<std::string> read_record_file(const fs::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= limit) {
    std::string bytes;
    char buf[8192];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) out = std::move(bytes);
        break;
      }
      bytes.append(buf, static_cast<std::size_t>(n));
      if (bytes.size() > limit) break;  // grew while we read
    }
  }
  ::close(fd);
  return out;
}

// What steps 1–5 take from the recovery folder.
struct Found {
  std::string session;
  std::string entry_name;
  doc::RecoveryEntry entry;
  std::vector<std::uint8_t> snapshot;
};

base::Result<Found, OpError> read_entry(const doc::RecoveryStore* store, const std::string& id) {
  if (store == nullptr) return base::Err(unavailable());
  const auto parts = doc::parse_entry_id(id);
  if (!parts) return base::Err(OpError::make(ErrorCode::kBadRequest, "invalid recovery id '" + id + "'"));
  Found found{std::string(parts->first), std::string(parts->second), {}, {}};
  const fs::path folder = store->root() / found.session;
  const auto record = read_record_file(folder / (found.entry_name + ".json"), doc::kRecoveryRecordLimit);
  if (!record) return base::Err(no_snapshot(id));
  auto entry = doc::read_recovery_entry(*record);
  if (!entry) return base::Err(OpError::make(ErrorCode::kParse, "bad recovery metadata: " + entry.error()));
  found.entry = std::move(entry).value();
  const fs::path snapshot = folder / (found.entry_name + "." + std::string(doc::snapshot_extension(found.entry.kind)));
  // Only a regular file is read: a FIFO under the snapshot's name would
  // hold the command (and the store lock) until something wrote to it.
  std::error_code not_regular;
  if (!fs::is_regular_file(snapshot, not_regular)) return base::Err(no_snapshot(id));
  auto bytes = doc::read_input_file(snapshot.string());
  if (!bytes) return base::Err(no_snapshot(id));
  found.snapshot = std::move(bytes).value();
  return found;
}

}  // namespace

doc::KnownFile known_file_of(const doc::RecoveryEntry& entry) {
  // No stamp of device 0 names a file: a record without a readable stamp
  // is then known by its bytes alone, and one with neither by nothing.
  std::optional<doc::FileStamp> stamp;
  if (entry.source_stamp) stamp = doc::parse_file_stamp(*entry.source_stamp);
  return doc::KnownFile{
      stamp.value_or(doc::FileStamp{}), entry.source_content_key.value_or(""), {}};
}

bool recovered_file_changed(const doc::RecoveryEntry& entry) {
  if (!entry.source_path) return false;
  const doc::KnownFile known = known_file_of(entry);
  const fs::path path(*entry.source_path);
  return doc::file_stamp_now(path) && !doc::file_is_known(path, known);
}

namespace {

// Step 8: the snapshot opened by its kind as a new model with the
// recovery flag; errors of the openers pass unchanged.
base::Result<core::regen::ModelInfo, OpError> reopen(doc::ModelStore& store, const doc::RecoveryEntry& entry,
                                                     const std::vector<std::uint8_t>& bytes,
                                                     const std::optional<std::string>& source_model) {
  std::optional<fs::path> path;
  if (entry.source_path) path = fs::path(*entry.source_path);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (entry.kind == "drawing") return doc::open_drawing(store, text, path, source_model, true);
  base::Result<std::string, OpError> opened = std::string();
  if (entry.kind == "assembly") {
    auto document = base::json::from_text<core::assembly::AssemblyDocument>(text);
    if (!document) {
      return base::Err(OpError::make(ErrorCode::kParse, "the recovery snapshot is not a valid Vantorel assembly: " +
                                                            document.error().message));
    }
    opened = doc::open_assembly(store, std::move(document).value(), path, true);
  } else {
    auto file = doc::parse_part_file(bytes);
    if (!file) {
      return base::Err(
          OpError::make(ErrorCode::kParse, "the recovery snapshot is not a valid Vantorel part: " + file.error()));
    }
    // The stored geometry cache is dropped: the part regenerates from its features.
    opened = doc::open_part_file(store, std::move(file.value().document), path, true, std::move(file.value().embedded),
                                 std::nullopt);
  }
  if (!opened) return base::Err(std::move(opened).error());
  if (!path) return doc::describe_model(store, opened.value());
  // The recovered model holds the crashed session's work on the file as
  // that session knew it: a file written since by another program is not
  // the recovered model's, and a save over it asks. A record without a
  // readable stamp (an older run's, a damaged one) knows the file by the
  // key of its bytes, or, with no key either, not at all: the file there
  // now is not known to be the one the snapshot's work was done on, so a
  // save over it asks too.
  store.set_known_file(opened.value(), *path, known_file_of(entry));
  auto info = doc::describe_model(store, opened.value());
  if (info && doc::file_stamp_now(*path) && store.file_changed_since(opened.value(), *path))
    info.value().file_changed = true;
  return info;
}

// One model holds a file: the snapshot of a file an open model holds takes
// that model's place when it has no changes of its own, and is refused
// while it has some (two models of one file would each be saved over the
// other's work).
base::Result<std::optional<std::string>, OpError> model_to_replace(
    const doc::ModelStore& store, const doc::RecoveryEntry& entry) {
  if (!entry.source_path) return std::optional<std::string>();
  const auto held = doc::model_of_file(store, fs::path(*entry.source_path));
  if (!held) return std::optional<std::string>();
  if (!held->dirty) return std::optional<std::string>(held->model_id);
  return base::Err(OpError::with_hint(
      OpError::make(ErrorCode::kBadRequest,
                    "cannot recover \"" + entry.name + "\": its file " + *entry.source_path +
                        " is open as the " + held->kind + " \"" + held->name + "\" (model " +
                        held->model_id + "), which has unsaved changes of its own"),
      "save that model under another name, or close it, then recover this snapshot"));
}

}  // namespace

void recovery_open(CommandCall& call) {
  auto recovery = call.shell.states.get<shell::files::RecoveryState>();
  const std::string id = call.args.string("id");
  auto found = recovery->with_store([&](const doc::RecoveryStore* store) { return read_entry(store, id); });
  if (!found) return frame::answer_error(call.reply, std::move(found).error());

  std::optional<std::string> source_model;
  if (const auto& source = found.value().entry.source_model_id) {
    source_model = recovery->reopened_model(found.value().session + "/" + *source);
    if (!source_model) {
      const std::string& name = found.value().entry.name;
      const std::string drawing =
          "cannot recover the drawing" + (name.empty() ? std::string() : " \"" + name + "\"");
      // Only a source kept in the same run can still come back; without it
      // the drawing never can, and says so instead of asking for it again.
      const std::string& session = found.value().session;
      const bool source_kept = recovery->with_store([&](const doc::RecoveryStore* store) {
        if (store == nullptr) return false;
        for (const doc::RecoveryEntry& e :
             doc::RecoveryStore::list_folder(store->root() / session, session))
          if (e.model_id == *source) return true;
        return false;
      });
      if (!source_kept) {
        return frame::answer_error(
            call.reply,
            OpError::with_hint(
                OpError::make(ErrorCode::kNotFound,
                              drawing +
                                  ": the part or assembly it was made from was never saved to a "
                                  "file and was not kept for recovery, so it cannot come back"),
                "discard this snapshot"));
      }
      OpError never_saved = OpError::make(
          ErrorCode::kNotFound, drawing +
                                    ": the part or assembly it was made from was never saved to a "
                                    "file, and it has not been recovered");
      never_saved.hint = "recover that part or assembly first, then this drawing";
      return frame::answer_error(call.reply, std::move(never_saved));
    }
  }

  auto shared = std::make_shared<Found>(std::move(found).value());
  std::shared_ptr<doc::ModelStore> store = frame::store_of(call);
  std::shared_ptr<Reply> reply = call.shared_reply;
  frame::run_blocking<core::regen::ModelInfo>(
      call.shell.async_runtime(),
      [store, shared, source_model]() -> base::Result<core::regen::ModelInfo, OpError> {
        auto replaced = model_to_replace(*store, shared->entry);
        if (!replaced) return base::Err(std::move(replaced).error());
        auto info = reopen(*store, shared->entry, shared->snapshot, source_model);
        if (info && replaced.value()) {
          (void)store->close_model(*replaced.value());
          info.value().replaced_model_id = replaced.value();
        }
        return info;
      },
      [reply, recovery, shared, id](frame::Outcome<core::regen::ModelInfo> outcome, bool) {
        if (!outcome) return frame::answer_error(*reply, std::move(outcome).error());
        recovery->record_reopened(shared->session + "/" + shared->entry.model_id, outcome.value().model_id);
        auto discarded = recovery->with_store([&](const doc::RecoveryStore* s) -> base::Result<void, OpError> {
          if (s == nullptr) return base::Err(unavailable());
          return s->discard(id);
        });
        if (!discarded) return frame::answer_error(*reply, std::move(discarded).error());
        reply->resolve(writers::model_summary_text(outcome.value()));
      });
}

}  // namespace vantorel::shell::commands::files
