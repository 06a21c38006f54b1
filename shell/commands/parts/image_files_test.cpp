/*
 * Runs the read and save commands through a CommandShell against real files in a temporary folder.
 * Each test writes its files, grants the paths it wants allowed, sends a JSON payload with s.call
 * and checks whether the logged answer was resolved or rejected, and with what text. Ungranted
 * paths are tested beside granted ones, so a failure shows whether the access check or the file
 * work changed.
 */
#include "shell/commands/parts/image_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/document/opening/open_by_extension.hpp"
#include "shell/commands/frame_test_support.hpp"

namespace vantorel::shell::commands::parts {
namespace {

namespace fs = std::filesystem;
using frame::testing::CommandShell;
using frame::testing::Log;

// The length is given because the text holds zero bytes: without it the string would end after the
// first 8 of its 16 bytes.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// The process id in the name keeps test processes that run side by side apart. Two Folder objects
// alive in one process would share a root, and the first to go would delete the other's files, so
// each test holds one.
struct Folder {
  fs::path root = fs::temp_directory_path() / ("vantorel-images-" + std::to_string(::getpid()));
  Folder() { fs::create_directories(root); }
  ~Folder() { fs::remove_all(root); }
  // Creates missing parent folders, so a name such as "parts/img/beside.png" works. The temporary
  // stream closes at the end of its statement, so the file is complete when its path is returned.
  std::string write(const std::string& name, const std::string& bytes) const {
    const fs::path p = root / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
};

// The value goes through the JSON writer, which quotes and escapes it; the key is pasted in as it
// is and must need no escaping.
std::string payload(std::string_view key, const std::string& value) {
  return "{\"" + std::string(key) + "\":" + base::json::to_text(base::json::Value(value)) + "}";
}

TEST(ReadImageFile, GrantedImagesComeBackAsDataUrlsTypedByTheirBytes) {
  CommandShell s;
  Folder f;
  struct Row {
    std::string name, bytes, answer;
    bool ok;
  };
  const std::string gif = "GIF89a....";
  // "jpeg.png" shows that the bytes beat the name. "limit.png" is padded to exactly
  // kImageFileLimit and must pass, while "over.png" is one byte longer and must fail. An empty
  // answer on a passing row means its text is not compared.
  const Row rows[] = {
      {"a.png", kPng, "data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==", true},
      {"jpeg.png", "\xFF\xD8\xFF", "data:image/jpeg;base64,/9j/", true},
      {"b.gif", gif, "is not a PNG or JPEG image", false},
      {"two.png", "\x89P", "is not a PNG or JPEG image", false},
      {"limit.png", kPng + std::string(kImageFileLimit - kPng.size(), '\0'), "", true},
      {"over.png", kPng + std::string(kImageFileLimit + 1 - kPng.size(), '\0'), "is larger than 25 MB", false},
  };
  for (const Row& row : rows) {
    const std::string path = f.write(row.name, row.bytes);
    s.access->grant(path, false);
    const auto answer = s.call("read_image_file", payload("path", path));
    EXPECT_EQ(answer.kind == Log::Entry::kResolved, row.ok) << row.name << " " << answer.json.substr(0, 200);
    if (row.ok && !row.answer.empty()) {
      EXPECT_EQ(answer.json, "\"" + row.answer + "\"");
    }
    if (!row.ok) {
      // These error texts start with the path, so path, a space and the row's text must appear
      // together.
      EXPECT_NE(answer.json.find(path + " " + row.answer), std::string::npos) << answer.json;
    }
  }
  // No grant and no part is in the store here, so the refusal comes from the access check and not
  // from a missing file.
  const auto missing = s.call("read_image_file", payload("path", "relative.png"));
  EXPECT_NE(missing.json.find("was not chosen in a file dialog"), std::string::npos);
}

TEST(ReadImageFile, AReferenceImageNeedsNoGrantOnlyBesideItsPartsFile) {
  CommandShell s;
  Folder f;
  const std::string beside = f.write("parts/img/beside.png", kPng);
  const std::string elsewhere = f.write("private/secret.png", kPng);
  // The first '%' takes the id and the second the path. The order of the two replacements matters,
  // since find returns the first one left.
  const std::string reference = R"({"id":"r%","image":{"path":%},"plane":{"base":"XY"},"placement":{"width":10}})";
  auto ref = [&](const char* id, const std::string& path) {
    std::string r = reference;
    r.replace(r.find('%'), 1, id);
    // to_text supplies the quotes around the path, which is why the template has none there.
    r.replace(r.find('%'), 1, base::json::to_text(base::json::Value(path)));
    return r;
  };
  const std::string part = f.write("parts/p.vtpt", R"({"schema":"vantorel.part/1","name":"p","references":[)" +
                                                        ref("1", beside) + "," + ref("2", elsewhere) + "]}");
  // Opening the part puts it in the store with its path and references; the calls below depend on
  // that, as nothing is granted in this test.
  const auto opened = core::document::open_file(*s.store, part, 0.05);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(s.call("read_image_file", payload("path", beside)).kind, Log::Entry::kResolved);
  EXPECT_EQ(s.call("read_image_file", payload("path", f.root.string() + "/parts/./img/beside.png")).kind,
            Log::Entry::kResolved);
  // The part names this image too, but it lies outside the "parts" folder, so being referenced is
  // not enough.
  const auto refused = s.call("read_image_file", payload("path", elsewhere));
  EXPECT_EQ(refused.kind, Log::Entry::kRejected);
  EXPECT_NE(refused.json.find("was not chosen in a file dialog"), std::string::npos);
  // Case-folded twins are other files here.
  EXPECT_EQ(s.call("read_image_file", payload("path", f.root.string() + "/parts/img/BESIDE.png")).kind,
            Log::Entry::kRejected);
}

TEST(SaveImageFile, ChecksPathGrantAndPayloadBeforeWritingThroughASibling) {
  CommandShell s;
  Folder f;
  // The upper-case extension shows that the .png test ignores case.
  const std::string target = (f.root / "shot.PNG").string();
  s.access->grant(target, false);
  // Holds a line break and a space and lacks the padding, yet decodes to the same 16 bytes as
  // kPng.
  const std::string good = "data:image/png;base64,iVBORw0K\nGgoAAAAN SUhEUg";
  auto save = [&](const std::string& path, const std::string& url) {
    return s.call("save_image_file", "{\"path\":" + base::json::to_text(base::json::Value(path)) +
                                         ",\"dataUrl\":" + base::json::to_text(base::json::Value(url)) + "}");
  };
  struct Row {
    std::string path, url, message;
  };
  // Only target is granted. The first three rows fail on the form of the path, "other.png" on the
  // missing grant, and the rest on the payload, so each row gets past the checks before its own.
  const Row refusals[] = {
      {"shot.png", good, "images must be saved to an absolute .png path"},
      {(f.root / "a.png.txt").string(), good, "images must be saved to an absolute .png path"},
      {(f.root / ".png").string(), good, "images must be saved to an absolute .png path"},
      {(f.root / "other.png").string(), good, "this path was not chosen"},
      {target, "data:image/PNG;base64,iVBORw0KGgo=", "expected a PNG data URL"},
      {target, "data:image/png;base64,iVBO-w0K", "invalid base64"},
      {target, "data:image/png;base64,/9j/4AAQ", "not a PNG image"},
      {target, "data:image/png;base64,", "not a PNG image"},
  };
  for (const Row& row : refusals) {
    const auto answer = save(row.path, row.url);
    EXPECT_EQ(answer.kind, Log::Entry::kRejected) << row.path;
    EXPECT_NE(answer.json.find(row.message), std::string::npos) << answer.json;
  }
  // None of the refused saves may leave a file behind, including those that had a granted path.
  EXPECT_FALSE(fs::exists(target));
  const auto saved = save(target, good);
  ASSERT_EQ(saved.kind, Log::Entry::kResolved) << saved.json;
  EXPECT_EQ(saved.json, "{\"path\":" + base::json::to_text(base::json::Value(target)) + "}");
  std::ifstream in(target, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(written, kPng);
  // A target that cannot be replaced fails as io.
  const std::string folder_target = (f.root / "taken.png").string();
  // A folder with something in it stands at the target path, so a file cannot be renamed over it.
  // The path is granted so that the save gets as far as the write.
  fs::create_directories(folder_target + "/inside");
  s.access->grant(folder_target, false);
  const auto blocked = save(folder_target, good);
  EXPECT_EQ(blocked.kind, Log::Entry::kRejected);
  EXPECT_NE(blocked.json.find(R"("code":"io")"), std::string::npos) << blocked.json;
  EXPECT_TRUE(fs::exists(folder_target + "/inside"));
}

}  // namespace
}  // namespace vantorel::shell::commands::parts
