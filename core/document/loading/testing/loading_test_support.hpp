#pragma once
// Files for the loading tests: a temporary folder, part and assembly files
// written into it, and modification times set by hand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vantorel::core::document::testing {

namespace fs = std::filesystem;

struct LoadingFolder {
  fs::path path;
  LoadingFolder() {
    char pattern[] = "/tmp/vantorel-loading-XXXXXX";
    path = fs::canonical(::mkdtemp(pattern));
  }
  ~LoadingFolder() { fs::remove_all(path); }
  fs::path write(const std::string& name, const std::string& text) const {
    const fs::path file = path / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
};

inline void set_modified(const fs::path& path, long seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A part file of one box of the given size with its corner at the origin.
inline std::string box_part(const std::string& name, double size = 10) {
  const std::string s = std::to_string(size);
  return R"({"schema":"vantorel.part/1","name":")" + name + R"(","units":"mm","features":[)" +
         R"({"id":"f1","type":"box","size":[)" + s + "," + s + "," + s + R"(],"corner":[0,0,0]}]})";
}

// An assembly file whose components are `components` (JSON objects).
inline std::string assembly_of(const std::string& name, const std::string& components,
                               const std::string& mates = "") {
  return R"({"schema":"vantorel.assembly/1","name":")" + name + R"(","units":"mm","components":[)" +
         components + R"(],"mates":[)" + mates + "]}";
}

inline std::string path_component(const std::string& id, const std::string& path,
                                  const std::string& extra = "") {
  return R"({"id":")" + id + R"(","source":{"path":")" + path + R"("})" + extra + "}";
}

}  // namespace vantorel::core::document::testing
