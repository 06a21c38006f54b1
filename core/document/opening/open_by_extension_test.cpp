#include "core/document/opening/open_by_extension.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "core/document/files/part_file.hpp"
#include "core/document/opening/testing/opening_test_support.hpp"
#include "core/document/recovery/testing/recovery_test_support.hpp"
#include "core/document/saving/save_part.hpp"
#include "core/document/store/model_summary.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
namespace api = kernel::api;
using operation::ErrorCode;
using testing::bytes_of;
using testing::ScriptedKernel;
using testing::TempFolder;
using testing::write_file;

constexpr std::string_view kAssemblyText =
    R"({"schema":"vantorel.assembly/1","name":"rig","components":[]})";

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string part_text() { return write_part_file(testing::small_part(), {}, nullptr).value(); }

struct Fixture {
  std::shared_ptr<ScriptedKernel> kernel = std::make_shared<ScriptedKernel>();
  std::shared_ptr<ModelStore> store = std::make_shared<ModelStore>(kernel);
  Fixture() {
    kernel->import = [](std::span<const std::uint8_t>) -> api::KernelResult<api::ModelImport> {
      api::ModelImport m;
      m.bodies.push_back(testing::display_body("Shell #1", testing::triangle_mesh()));
      return m;
    };
  }
};

TEST(OpenByExtensionTest, TheLoweredExtensionPicksTheReader) {
  struct Row {
    const char* path;
    std::string content;
    regen::ModelKind kind;
    const char* name;
  };
  TempFolder temp;
  write_file(temp.path() / "bracket.vtpt", part_text());
  const std::string drawing = R"({"source": {"model": "bracket.vtpt"}})";
  const Row rows[] = {
      {"Bracket.VTPT", part_text(), regen::ModelKind::kPart, "p"},
      {"gear.StP", "ISO-10303-21;", regen::ModelKind::kImported, "gear"},
      {"noext", "ISO-10303-21;", regen::ModelKind::kImported, "noext"},
      {"mesh.stl", "solid", regen::ModelKind::kImported, "mesh"},
      {"rig.VtAsm", std::string(kAssemblyText), regen::ModelKind::kAssembly, "rig"},
      {"x.VtDrW", drawing, regen::ModelKind::kDrawing, "Drawing"},
  };
  for (const Row& row : rows) {
    Fixture f;
    const fs::path path = temp.path() / row.path;
    auto info = open_by_extension(*f.store, path, bytes_of(row.content), 0.05);
    ASSERT_TRUE(info) << row.path << ": " << info.error().message;
    EXPECT_EQ(info.value().kind, row.kind) << row.path;
    EXPECT_EQ(info.value().name, row.name) << row.path;
    EXPECT_EQ(f.kernel->imports.load(), row.kind == regen::ModelKind::kImported ? 1 : 0)
        << row.path;
  }
}

TEST(OpenByExtensionTest, BrokenDocumentsNameTheirPathAndOpenNothing) {
  struct Row {
    const char* path;
    const char* content;
    const char* middle;
  };
  const Row rows[] = {
      {"dir/broken.vtpt", "{\"schema\": ", " is not a valid Vantorel part: "},
      {"dir/broken.vtasm", "{\"schema\": 5}", " is not a valid Vantorel assembly: "},
  };
  for (const Row& row : rows) {
    Fixture f;
    auto info = open_by_extension(*f.store, row.path, bytes_of(row.content), 0.05);
    ASSERT_FALSE(info) << row.path;
    EXPECT_EQ(info.error().code, ErrorCode::kParse);
    EXPECT_EQ(info.error().message.rfind(std::string(row.path) + row.middle, 0), 0u)
        << info.error().message;
    EXPECT_NE(info.error().message.find("line 1"), std::string::npos) << info.error().message;
    EXPECT_TRUE(f.store->model_ids().empty());
  }
}

TEST(OpenByExtensionTest, OpeningOneFileTwiceGivesTwoModels) {
  Fixture f;
  const std::string text = part_text();
  auto a = open_by_extension(*f.store, "p.vtpt", bytes_of(text), 0.05);
  auto b = open_by_extension(*f.store, "p.vtpt", bytes_of(text), 0.05);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a.value().model_id, "m1");
  EXPECT_EQ(b.value().model_id, "m2");
  EXPECT_EQ(a.value().dirty, std::optional(false));
  EXPECT_EQ(a.value().source_path, "p.vtpt");
}

TEST(OpenByExtensionTest, AnAssemblyKeepsItsCanonicalPathWhenThereIsOne) {
  Fixture f;
  TempFolder temp;
  write_file(temp.path() / "real" / "rig.vtasm", std::string(kAssemblyText));
  fs::create_directory_symlink(temp.path() / "real", temp.path() / "link");
  auto linked = open_by_extension(*f.store, temp.path() / "link" / "rig.vtasm",
                                  bytes_of(kAssemblyText), 0.05);
  ASSERT_TRUE(linked) << linked.error().message;
  EXPECT_EQ(linked.value().source_path, fs::canonical(temp.path() / "real" / "rig.vtasm").string());
  // A file gone since it was read opens under the caller's path.
  auto vanished = open_by_extension(*f.store, "gone/rig.vtasm", bytes_of(kAssemblyText), 0.05);
  ASSERT_TRUE(vanished) << vanished.error().message;
  EXPECT_EQ(vanished.value().source_path, "gone/rig.vtasm");
  EXPECT_EQ(vanished.value().dirty, std::optional(false));
}

TEST(OpenFileTest, OnlyTheFiveExtensionsAreReadAtAll) {
  struct Row {
    const char* name;
    const char* message;
  };
  const Row rows[] = {
      {"part.stp.bak", "unsupported file type '.bak'"},
      {"mesh.stl", "unsupported file type '.stl'"},
      {"noext", "unsupported file type '.'"},
      {"plan.", "unsupported file type '.'"},
      {".vtpt", "unsupported file type '.'"},
  };
  TempFolder temp;
  for (const Row& row : rows) {
    Fixture f;
    write_file(temp.path() / row.name, part_text());
    auto info = open_file(*f.store, temp.path() / row.name, 0.05);
    ASSERT_FALSE(info) << row.name;
    EXPECT_EQ(info.error().code, ErrorCode::kUnsupported) << row.name;
    EXPECT_EQ(info.error().message, row.message) << row.name;
    EXPECT_EQ(
        info.error().hint,
        "Vantorel opens STEP files (.step, .stp), Vantorel parts (.vtpt), assemblies (.vtasm) and "
        "drawings (.vtdrw)");
  }
  Fixture f;
  EXPECT_EQ(open_file(*f.store, temp.path() / "missing.bak", 0.05).error().code,
            ErrorCode::kUnsupported);
  write_file(temp.path() / ".hidden.vtpt", part_text());
  auto hidden = open_file(*f.store, temp.path() / ".hidden.vtpt", 0.05);
  ASSERT_TRUE(hidden) << hidden.error().message;
  EXPECT_EQ(hidden.value().kind, regen::ModelKind::kPart);
}

TEST(OpenFileTest, ReadFailuresComeBackAsTheReaderSaysThem) {
  Fixture f;
  TempFolder temp;
  const fs::path missing = temp.path() / "missing.step";
  auto gone = open_file(*f.store, missing, 0.05);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code, ErrorCode::kNotFound);
  EXPECT_EQ(gone.error().message,
            "cannot read " + missing.string() + ": No such file or directory");
  // A name that is not text is shown with the replacement character.
  auto odd = open_file(*f.store, temp.path() / "\xff.step", 0.05);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().message, "cannot read " + temp.path().string() +
                                     "/\xEF\xBF\xBD.step: No such file or directory");
  const fs::path pipe = temp.path() / "x.vtdrw";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto fifo = open_file(*f.store, pipe, 0.05);
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().code, ErrorCode::kIo);
  EXPECT_EQ(fifo.error().message, "cannot read " + pipe.string() + ": not a regular file");
  EXPECT_EQ(f.kernel->imports.load(), 0);
  write_file(temp.path() / "Bracket.STEP", "ISO-10303-21;");
  EXPECT_EQ(open_file(*f.store, temp.path() / "Bracket.STEP", 0.05).value().name, "Bracket");
}

// However a file is named again (the same path, a link, a path through
// "..", a hard link), opening it while a model holds it answers that model
// and reads nothing; once the model is closed the file opens anew.
TEST(OpenFileTest, AFileAnOpenModelHoldsOpensAsThatModel) {
  enum class Way { kSamePath, kLink, kDotDot, kHardLink };
  struct Row {
    const char* file;
    std::string content;
    Way way;
    std::size_t models;  // a drawing opens its source beside it
  };
  const std::string drawing = R"({"source": {"model": "bracket.vtpt"}})";
  const Row rows[] = {
      {"mine.vtpt", part_text(), Way::kSamePath, 1},
      {"mine.vtpt", part_text(), Way::kLink, 1},
      {"mine.vtpt", part_text(), Way::kDotDot, 1},
      {"mine.vtpt", part_text(), Way::kHardLink, 1},
      {"gear.step", "ISO-10303-21;", Way::kSamePath, 1},
      {"gear.step", "ISO-10303-21;", Way::kLink, 1},
      {"rig.vtasm", std::string(kAssemblyText), Way::kDotDot, 1},
      {"sheet.vtdrw", drawing, Way::kSamePath, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " way " + std::to_string(static_cast<int>(row.way)));
    Fixture f;
    TempFolder temp;
    fs::create_directories(temp.path() / "sub");
    write_file(temp.path() / "bracket.vtpt", part_text());
    const fs::path file = temp.path() / row.file;
    write_file(file, row.content);
    fs::path again = file;
    switch (row.way) {
      case Way::kSamePath:
        break;
      case Way::kLink:
        again = temp.path() / "sub" / row.file;
        fs::create_symlink(file, again);
        break;
      case Way::kDotDot:
        again = temp.path() / "sub" / ".." / row.file;
        break;
      case Way::kHardLink:
        again = temp.path() / "sub" / row.file;
        fs::create_hard_link(file, again);
        break;
    }
    auto first = open_file(*f.store, file, 0.05);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_FALSE(first.value().already_open);
    const int imports = f.kernel->imports.load();
    auto second = open_file(*f.store, again, 0.05);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(second.value().model_id, first.value().model_id);
    EXPECT_TRUE(second.value().already_open);
    EXPECT_EQ(second.value().name, first.value().name);
    EXPECT_EQ(f.store->model_ids().size(), row.models);
    EXPECT_EQ(f.kernel->imports.load(), imports);
    ASSERT_TRUE(f.store->close_model(first.value().model_id));
    auto anew = open_file(*f.store, again, 0.05);
    ASSERT_TRUE(anew) << anew.error().message;
    EXPECT_NE(anew.value().model_id, first.value().model_id);
    EXPECT_FALSE(anew.value().already_open);
  }
}

// Another program puts a different part at an open model's path (a file
// renamed over it, the file written in place, or deleted and written
// again). An open then reads the file as it is now in place of a model
// without changes, and answers a changed model marked so; a save back to
// the path is refused until told to write over it, and a save elsewhere is
// not held up.
TEST(OpenFileTest, AFileWrittenSinceItWasOpenedIsReadAgainOrSaidToDiffer) {
  enum class Way { kRenamedOver, kInPlace, kDeletedAndWritten };
  for (const Way way : {Way::kRenamedOver, Way::kInPlace, Way::kDeletedAndWritten}) {
    for (const bool changed : {false, true}) {
      SCOPED_TRACE("way " + std::to_string(static_cast<int>(way)) +
                   (changed ? ", model changed" : ", model clean"));
      Fixture f;
      TempFolder temp;
      const fs::path file = temp.path() / "r0.vtpt";
      write_file(file, part_text());
      auto first = open_file(*f.store, file, 0.05);
      ASSERT_TRUE(first) << first.error().message;
      const std::string id = first.value().model_id;
      if (changed) {
        auto part = f.store->find_part(id).value();
        std::unique_lock lock(part->state_lock());
        ++part->state().revision;
      }
      part::PartDocument other = testing::small_part();
      other.name = "theirs";
      const std::string theirs = write_part_file(other, {}, nullptr).value();
      switch (way) {
        case Way::kRenamedOver:
          write_file(temp.path() / "incoming", theirs);
          fs::rename(temp.path() / "incoming", file);
          break;
        case Way::kInPlace: {
          struct stat before {
          }, after{};
          ASSERT_EQ(::stat(file.c_str(), &before), 0);
          write_file(file, theirs);
          ASSERT_EQ(::stat(file.c_str(), &after), 0);
          EXPECT_EQ(after.st_ino, before.st_ino);
          break;
        }
        case Way::kDeletedAndWritten:
          fs::remove(file);
          write_file(file, theirs);
          break;
      }
      auto again = open_file(*f.store, file, 0.05);
      ASSERT_TRUE(again) << again.error().message;
      ASSERT_EQ(f.store->model_ids().size(), 1u);
      if (!changed) {
        EXPECT_NE(again.value().model_id, id);
        EXPECT_FALSE(again.value().already_open);
        EXPECT_EQ(again.value().name, "theirs");
        EXPECT_EQ(again.value().replaced_model_id, id);
        // The model read now saves back without a question.
        EXPECT_TRUE(save_part(*f.store, again.value().model_id, file.string()));
        continue;
      }
      EXPECT_EQ(again.value().model_id, id);
      EXPECT_TRUE(again.value().already_open);
      EXPECT_TRUE(again.value().file_changed);
      auto refused = save_part(*f.store, id, file.string());
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().code, ErrorCode::kBadRequest);
      EXPECT_NE(refused.error().message.find(kChangedOnDisk), std::string::npos)
          << refused.error().message;
      EXPECT_EQ(text_of(file), theirs);
      ASSERT_TRUE(save_part(*f.store, id, file.string(), true));
      EXPECT_NE(text_of(file), theirs);
      // Once saved over, the file is the model's own again.
      write_file(temp.path() / "incoming", theirs);
      fs::rename(temp.path() / "incoming", file);
      EXPECT_TRUE(save_part(*f.store, id, (temp.path() / "copy.vtpt").string()));
      EXPECT_EQ(text_of(file), theirs);
    }
  }
}

// Only a regular file has a content key. A directory (a record naming "/"
// as its file) made the stream's read throw inside a worker, and a FIFO
// would have held the caller until something wrote to it.
TEST(OpenFileTest, OnlyARegularFileHasAContentKey) {
  TempFolder temp;
  const fs::path file = temp.path() / "r0.vtpt";
  write_file(file, "the part's bytes");
  EXPECT_EQ(file_content_key_now(file), file_content_key(std::string_view("the part's bytes")));
  const fs::path fifo = temp.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& other : {temp.path(), fs::path("/"), fifo, temp.path() / "missing"}) {
    SCOPED_TRACE(other.string());
    EXPECT_EQ(file_content_key_now(other), std::nullopt);
  }
}

// Another program leaves the bytes as they were but not the file: touched,
// written in place with its own bytes, or a copy of them renamed over it or
// written after a delete. To the user nothing changed: an open answers the
// open model (clean or changed) and a save back is not refused. Other bytes
// after such a touch still count as a change.
TEST(OpenFileTest, AFileWithTheBytesTheModelReadOrWroteIsNoChange) {
  enum class Way { kTouched, kInPlace, kRenamedOver, kDeletedAndWritten };
  for (const Way way : {Way::kTouched, Way::kInPlace, Way::kRenamedOver, Way::kDeletedAndWritten}) {
    for (const bool saved : {false, true}) {
      for (const bool changed : {false, true}) {
        SCOPED_TRACE("way " + std::to_string(static_cast<int>(way)) +
                     (saved ? ", saved" : ", opened") +
                     (changed ? ", model changed" : ", model clean"));
        Fixture f;
        TempFolder temp;
        const fs::path file = temp.path() / "r0.vtpt";
        write_file(file, part_text());
        auto first = open_file(*f.store, file, 0.05);
        ASSERT_TRUE(first) << first.error().message;
        const std::string id = first.value().model_id;
        // The bytes the model knows: those it read, or those it wrote.
        if (saved) {
          ASSERT_TRUE(save_part(*f.store, id, file.string()));
        }
        const std::string own = text_of(file);
        if (changed) {
          auto part = f.store->find_part(id).value();
          std::unique_lock lock(part->state_lock());
          ++part->state().revision;
        }
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        switch (way) {
          case Way::kTouched:
            break;
          case Way::kInPlace:
            write_file(file, own);
            break;
          case Way::kRenamedOver:
            write_file(temp.path() / "incoming", own);
            fs::rename(temp.path() / "incoming", file);
            break;
          case Way::kDeletedAndWritten:
            fs::remove(file);
            write_file(file, own);
            break;
        }
        // A later time than any the file had, so that the stamp differs
        // even where the clock's grain would hide the write.
        const struct timespec later[2] = {{before.st_mtim.tv_sec + 7, 0},
                                          {before.st_mtim.tv_sec + 7, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
        ASSERT_TRUE(f.store->known_file(id, file));
        ASSERT_NE(file_stamp_now(file), f.store->known_file(id, file)->stamp);

        auto again = open_file(*f.store, file, 0.05);
        ASSERT_TRUE(again) << again.error().message;
        EXPECT_EQ(again.value().model_id, id);
        EXPECT_TRUE(again.value().already_open);
        EXPECT_FALSE(again.value().file_changed);
        EXPECT_EQ(f.store->model_ids().size(), 1u);
        // Then other bytes of the same length, written in place: a change.
        std::string theirs = own;
        theirs[theirs.find("\"p\"") + 1] = 'q';
        write_file(file, theirs);
        const struct timespec latest[2] = {{before.st_mtim.tv_sec + 11, 0},
                                           {before.st_mtim.tv_sec + 11, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), latest, 0), 0);
        EXPECT_TRUE(f.store->file_changed_since(id, file));
        auto refused = save_part(*f.store, id, file.string());
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().message.find(kChangedOnDisk), std::string::npos)
            << refused.error().message;
        EXPECT_EQ(text_of(file), theirs);
        // And its own bytes back: no change again, and a save goes through.
        write_file(file, own);
        EXPECT_FALSE(f.store->file_changed_since(id, file));
        EXPECT_TRUE(save_part(*f.store, id, file.string()));
      }
    }
  }
}

// Opens of one file that run side by side leave one model, the one that
// opened first, and every open answers it.
TEST(OpenFileTest, OpensOfOneFileAtOnceLeaveOneModel) {
  constexpr int kOpens = 6;
  for (const char* name : {"gear.step", "mine.vtpt"}) {
    SCOPED_TRACE(name);
    for (int round = 0; round < 5; ++round) {
      Fixture f;
      TempFolder temp;
      const fs::path file = temp.path() / name;
      write_file(file,
                 std::string(name).ends_with(".step") ? std::string("ISO-10303-21;") : part_text());
      std::vector<std::string> ids(kOpens);
      std::vector<std::thread> threads;
      for (int i = 0; i < kOpens; ++i) {
        threads.emplace_back([&, i] {
          auto opened = open_file(*f.store, file, 0.05);
          ids[i] = opened ? opened.value().model_id : "failed: " + opened.error().message;
        });
      }
      for (auto& t : threads) t.join();
      const auto left = f.store->model_ids();
      ASSERT_EQ(left.size(), 1u);
      for (const std::string& id : ids) EXPECT_EQ(id, left.front());
    }
  }
}

TEST(SummarizeOpenModelsTest, OneSummaryPerModelInStoreOrder) {
  Fixture f;
  EXPECT_TRUE(summarize_open_models(*f.store).empty());
  TempFolder temp;
  write_file(temp.path() / "bracket.vtpt", part_text());
  ASSERT_TRUE(
      open_by_extension(*f.store, temp.path() / "rig.vtasm", bytes_of(kAssemblyText), 0.05));
  ASSERT_TRUE(open_by_extension(*f.store, temp.path() / "d.vtdrw",
                                bytes_of(R"({"source":{"model":"bracket.vtpt"}})"), 0.05));
  const auto all = summarize_open_models(*f.store);
  ASSERT_EQ(all.size(), 3u);
  // The drawing opened its part (m2) before it took its own number.
  EXPECT_EQ(all[0].model_id, "m1");
  EXPECT_EQ(all[0].kind, regen::ModelKind::kAssembly);
  EXPECT_EQ(all[1].model_id, "m2");
  EXPECT_EQ(all[1].kind, regen::ModelKind::kPart);
  EXPECT_EQ(all[2].model_id, "m3");
  EXPECT_EQ(all[2].kind, regen::ModelKind::kDrawing);
  EXPECT_EQ(all[2].source_model_id, std::optional<std::string>("m2"));
}

}  // namespace
}  // namespace vantorel::core::document
