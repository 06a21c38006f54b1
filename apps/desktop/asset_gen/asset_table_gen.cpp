// Build-time generator of the program's embedded interface table.
//
//   vantorel_asset_table_gen --dist DIR --host-script FILE --function NAME --out FILE.cpp
//
// Reads every regular file below DIR, compresses each with brotli (quality
// 11) and writes a C++ source that defines `const AssetTable& NAME()` in
// vantorel::apps::desktop::config: the entries sorted by path ("/" and the
// file's path below DIR), the content-security hash of the host script that
// the window injects into every page, and per HTML page the hashes of its
// inline scripts. The output is rewritten only when it changes, so that an
// unchanged interface rebuilds nothing.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/codec/base64.hpp"
#include "base/codec/brotli.hpp"
#include "base/codec/sha256.hpp"

namespace {

namespace fs = std::filesystem;
namespace codec = vantorel::base::codec;

struct Args {
  fs::path dist, host_script, out;
  std::string function;
};

struct File {
  std::string path;  // "/" + the path below the folder
  std::string bytes;
};

[[noreturn]] void die(const std::string& sentence) {
  std::fprintf(stderr, "vantorel_asset_table_gen: %s\n", sentence.c_str());
  std::exit(1);
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) die("cannot read " + p.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Args parse_args(int argc, char** argv) {
  Args a;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view k = argv[i];
    if (k == "--dist") a.dist = argv[i + 1];
    else if (k == "--host-script") a.host_script = argv[i + 1];
    else if (k == "--function") a.function = argv[i + 1];
    else if (k == "--out") a.out = argv[i + 1];
    else die("unknown option " + std::string(k));
  }
  if (a.dist.empty() || a.host_script.empty() || a.function.empty() || a.out.empty())
    die("usage: --dist DIR --host-script FILE --function NAME --out FILE.cpp");
  return a;
}

std::vector<File> read_folder(const fs::path& dist) {
  std::error_code ec;
  if (!fs::is_directory(dist, ec)) die("the interface folder " + dist.string() + " does not exist");
  std::vector<File> files;
  for (const auto& e : fs::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file()) continue;
    files.push_back({"/" + fs::relative(e.path(), dist).generic_string(), read_file(e.path())});
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.path < b.path; });
  if (std::none_of(files.begin(), files.end(), [](const File& f) { return f.path == "/index.html"; }))
    die("the interface folder " + dist.string() + " holds no index.html; build the interface first");
  return files;
}

std::string csp_hash(std::string_view bytes) {
  const codec::Sha256Digest d = codec::sha256(bytes);
  return "'sha256-" + codec::base64_encode(d) + "'";
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Whether a tag's attribute text names a src attribute.
bool has_src(std::string_view attrs) {
  for (std::size_t at = attrs.find("src"); at != std::string_view::npos; at = attrs.find("src", at + 1)) {
    if (at > 0 && !is_space(attrs[at - 1])) continue;
    std::size_t k = at + 3;
    while (k < attrs.size() && is_space(attrs[k])) ++k;
    if (k == attrs.size() || attrs[k] == '=' || attrs[k] == '/' || is_space(attrs[at + 3])) return true;
  }
  return false;
}

// Hashes of the page's inline scripts (script elements without src), in
// document order.
std::vector<std::string> inline_script_hashes(const std::string& html) {
  std::vector<std::string> hashes;
  const std::string l = lower(html);
  std::size_t pos = 0;
  while ((pos = l.find("<script", pos)) != std::string::npos) {
    const std::size_t after = pos + 7;
    if (after < l.size() && !is_space(l[after]) && l[after] != '>' && l[after] != '/') {
      pos = after;
      continue;
    }
    const std::size_t tag_end = l.find('>', after);
    if (tag_end == std::string::npos) break;
    const std::size_t close = l.find("</script", tag_end + 1);
    if (close == std::string::npos) break;
    if (!has_src(std::string_view(l).substr(after, tag_end - after)))
      hashes.push_back(csp_hash(std::string_view(html).substr(tag_end + 1, close - tag_end - 1)));
    pos = close + 8;
  }
  return hashes;
}

std::string literal(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x7F || c == '?') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void write_bytes(std::ostringstream& o, const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) o << "\n   ";
    o << ' ' << static_cast<unsigned>(bytes[i]) << ',';
  }
  o << '\n';
}

std::string generate(const Args& a) {
  const std::vector<File> files = read_folder(a.dist);
  std::ostringstream o;
  o << "// Generated by vantorel_asset_table_gen; do not edit.\n"
    << "#include <cstdint>\n#include <string_view>\n\n#include \"apps/desktop/config/assets.hpp\"\n\n"
    << "namespace vantorel::apps::desktop::config {\nnamespace {\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& b = files[i].bytes;
    auto packed = codec::brotli_compress(std::span(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()), 11);
    if (!packed) die(files[i].path + ": " + packed.error());
    o << "// " << files[i].path.size() << "-byte path, " << b.size() << " bytes served\n";
    o << "constexpr std::uint8_t kStored" << i << "[] = {";
    write_bytes(o, packed.value());
    o << "};\n\n";
  }
  o << "constexpr AssetEntry kEntries[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i)
    o << "    {" << literal(files[i].path) << ", kStored" << i << ", " << files[i].bytes.size() << "u},\n";
  o << "};\n\n";
  o << "constexpr std::string_view kGlobalScriptHashes[] = {" << literal(csp_hash(read_file(a.host_script)))
    << "};\n\n";

  std::ostringstream pages;
  std::size_t page = 0;
  for (const File& f : files) {
    if (!f.path.ends_with(".html")) continue;
    const std::vector<std::string> hashes = inline_script_hashes(f.bytes);
    if (hashes.empty()) {
      pages << "    {" << literal(f.path) << ", {}},\n";
      continue;
    }
    o << "constexpr std::string_view kPage" << page << "[] = {";
    for (const std::string& h : hashes) o << literal(h) << ", ";
    o << "};\n";
    pages << "    {" << literal(f.path) << ", kPage" << page++ << "},\n";
  }
  o << "constexpr PageHashes kPages[] = {\n" << pages.str() << "};\n\n";
  o << "constexpr AssetTable kTable{kEntries, kGlobalScriptHashes, kPages};\n\n}  // namespace\n\n"
    << "const AssetTable& " << a.function << "() { return kTable; }\n\n"
    << "}  // namespace vantorel::apps::desktop::config\n";
  return o.str();
}

}  // namespace

int main(int argc, char** argv) {
  const Args args = parse_args(argc, argv);
  const std::string text = generate(args);
  std::error_code ec;
  if (fs::exists(args.out, ec) && read_file(args.out) == text) return 0;
  const fs::path tmp = args.out.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) die("cannot write " + tmp.string());
  }
  fs::rename(tmp, args.out, ec);
  if (ec) die("cannot write " + args.out.string() + ": " + ec.message());
  return 0;
}
