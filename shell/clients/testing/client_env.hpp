#pragma once
// A temporary user for the AI-client tests: its own HOME, XDG_CONFIG_HOME
// and PATH (CODEX_HOME unset), put back when the test ends, and a fake
// `claude` program written as a shell script that logs its arguments and
// acts by scenario.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vantorel::shell::clients::testing {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline void write_script(const fs::path& p, const std::string& body) {
  write_file(p, "#!/bin/sh\n" + body);
  ::chmod(p.c_str(), 0755);
}

class SavedEnv {
 public:
  explicit SavedEnv(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) value_ = v;
  }
  ~SavedEnv() {
    if (value_) {
      ::setenv(name_, value_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  SavedEnv(const SavedEnv&) = delete;
  SavedEnv& operator=(const SavedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> value_;
};

class ClientEnv {
 public:
  ClientEnv() {
    char pattern[] = "/tmp/vantorel-clients-XXXXXX";
    root = fs::path(::mkdtemp(pattern));
    home = root / "home";
    config = home / ".config";
    bin = root / "bin";
    fs::create_directories(config);
    fs::create_directories(bin);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::unsetenv("CODEX_HOME");
    // The fake programs' own commands (sh, sleep, printf) come from /usr/bin.
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  ~ClientEnv() {
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }
  ClientEnv(const ClientEnv&) = delete;
  ClientEnv& operator=(const ClientEnv&) = delete;

  // A fake `claude` in the PATH folder. It appends its arguments, one line
  // per run (fields split by "|"), to calls.log, then runs `body`, where
  // "$1" ... are its arguments.
  fs::path fake_claude(const std::string& body) {
    const fs::path program = bin / "claude";
    write_script(program, "printf '%s|' \"$@\" >> '" + log().string() + "'\necho >> '" +
                              log().string() + "'\n" + body);
    return program;
  }
  fs::path log() const { return root / "calls.log"; }
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    std::istringstream in(read_file(log()));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  fs::path root, home, config, bin;

 private:
  SavedEnv saved_home_{"HOME"}, saved_xdg_{"XDG_CONFIG_HOME"}, saved_codex_{"CODEX_HOME"},
      saved_path_{"PATH"};
};

}  // namespace vantorel::shell::clients::testing
