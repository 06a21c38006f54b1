#pragma once
// python3's own readers as an outside check of written files: the file read
// by json or tomllib, written back as sorted compact JSON.
#include <cstdio>
#include <filesystem>
#include <string>

namespace vantorel::shell::clients::testing {

inline std::string python_read(const std::filesystem::path& file, bool toml) {
  const std::string script =
      toml ? "import "
             "json,sys,tomllib;print(json.dumps(tomllib.load(open(sys.argv[1],'rb')),sort_keys="
             "True))"
           : "import json,sys;print(json.dumps(json.load(open(sys.argv[1])),sort_keys=True))";
  const std::string command = "python3 -c \"" + script + "\" '" + file.string() + "' 2>&1";
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    ::pclose(p);
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace vantorel::shell::clients::testing
