/*
 * Builds the program's configuration from fixed values and a few build settings. The settings that
 * end up in addresses, the page policy and the updater are checked first, and the first refusal
 * stops assembly with a panic. Assembly can run directly or on a thread of its own, where the
 * panic is caught and handed back as a failure result.
 */
#include "apps/desktop/config/app_config.hpp"

#include <pthread.h>

#include <optional>
#include <utility>

#include "base/codec/base64.hpp"
#include "base/panic.hpp"

// The build's own settings come from the build system; these fallbacks keep
// the file compilable on its own.
#ifndef VANTOREL_AVATAR_HOST
#define VANTOREL_AVATAR_HOST "https://*.googleusercontent.com"
#endif
#ifndef VANTOREL_SITE_ROOT
#define VANTOREL_SITE_ROOT "https://vantorel.com"
#endif
#ifndef VANTOREL_UPDATER_PUBKEY
#define VANTOREL_UPDATER_PUBKEY ""
#endif
#ifndef VANTOREL_USE_DEV_SERVER
#define VANTOREL_USE_DEV_SERVER 0
#endif

namespace vantorel::apps::desktop::config {
namespace {

constexpr std::string_view kHttps = "https://";

// Leaving out ':', '/', '*', ';' and spaces is what makes ports, paths, inner wildcards and extra
// policy directives fail the checks below.
bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A lower-case DNS name of at least two labels, none empty.
bool is_host_name(std::string_view host) {
  // The empty test comes first because front() and back() need a character. Once edge dots and
  // ".." are excluded, a single dot proves two non-empty labels: "a.com" passes, "localhost" does
  // not.
  if (host.empty() || host.front() == '.' || host.back() == '.' || host.find("..") != std::string_view::npos ||
      host.find('.') == std::string_view::npos)
    return false;
  for (char c : host)
    if (!is_host_char(c)) return false;
  return true;
}

WindowConfig main_window() {
  WindowConfig w;
  w.label = "main";
  w.page = "index.html";
  w.title = "Vantorel";
  w.inner_size = {1440, 900};
  w.min_inner_size = {960, 600};
  return w;
}

}  // namespace

BuildInputs build_inputs() {
  return BuildInputs{VANTOREL_AVATAR_HOST, VANTOREL_SITE_ROOT, VANTOREL_UPDATER_PUBKEY, VANTOREL_USE_DEV_SERVER != 0};
}

// The host is inserted as it stands, so it must have passed check_avatar_host; a ';' in it would
// begin a new directive. The line ends without a separator because served_policy appends ";
// script-src ..." to it.
std::string content_security_policy(std::string_view avatar_host) {
  std::string line;
  line += "default-src 'self'; ";
  line += "img-src 'self' data: blob: ";
  line += avatar_host;
  line += "; style-src 'self' 'unsafe-inline'";
  line += "; connect-src 'self' ipc: http://ipc.localhost kmesh: http://kmesh.localhost";
  line += "; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
  return line;
}

std::string check_site_root(std::string_view root) {
  // The prefix test guards substr, which throws when the text is shorter than the prefix.
  if (!root.starts_with(kHttps) || !is_host_name(root.substr(kHttps.size())))
    return "the site root must be an HTTPS root address such as https://example.com (got \"" + std::string(root) +
           "\")";
  return {};
}

std::string check_avatar_host(std::string_view source) {
  std::string_view host = source.starts_with(kHttps) ? source.substr(kHttps.size()) : std::string_view{};
  if (host.starts_with("*.")) host.remove_prefix(2);
  if (!is_host_name(host))
    return "the avatar host must be an HTTPS host source such as https://*.example.com (got \"" +
           std::string(source) + "\")";
  return {};
}

std::string check_updater_pubkey(std::string_view base64_text) {
  const std::string refusal = "the updater key must be the base64 text of a minisign public-key file";
  // A file of 113 bytes gives this length: a 39-character comment, 16 digits of key id and a
  // newline, then 56 characters of key and a newline. 113 bytes fill 38 groups of three, and 38 *
  // 4 = 152.
  if (base64_text.size() != 152) return refusal + " (152 characters, got " + std::to_string(base64_text.size()) + ")";
  const auto file = base::codec::base64_decode_lenient(base64_text);
  if (!file) return refusal + " (not base64)";
  const std::string text(file->begin(), file->end());
  constexpr std::string_view kComment = "untrusted comment: minisign public key ";
  const std::size_t eol = text.find('\n');
  if (!text.starts_with(kComment) || eol == std::string::npos || text.back() != '\n')
    return refusal + " (no comment line)";
  // The count drops the final newline: 113 - 55 - 2 = 56 characters. If the only newline is the
  // last byte, the count wraps around, but substr cuts it to an empty line, which cannot give 42
  // bytes.
  const auto key = base::codec::base64_decode_lenient(std::string_view(text).substr(eol + 1, text.size() - eol - 2));
  // "Ed", the 8-byte key id and the 32-byte Ed25519 public key.
  if (!key || key->size() != 42 || (*key)[0] != 'E' || (*key)[1] != 'd') return refusal + " (no Ed25519 key line)";
  return {};
}

AppConfig build_generated_context(const BuildInputs& inputs) {
  for (const std::string& refusal :
       {check_site_root(inputs.site_root), check_avatar_host(inputs.avatar_host),
        check_updater_pubkey(inputs.updater_pubkey)}) {
    if (!refusal.empty()) base::panic(refusal);
  }
  AppConfig c;
  c.identity = {"Vantorel", "Vantorel", "0.5.2", "com.vantorel.desktop"};
  c.windows = {main_window()};
  c.content_security_policy = content_security_policy(inputs.avatar_host);
  c.build = {"../dist", "http://localhost:1420/", inputs.use_dev_server};
  c.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png"};
  c.bundle.external_programs = {"binaries/vantorel-mcp"};
  c.bundle.desktop_entry = "com.vantorel.desktop.desktop";
  c.deep_link.desktop_schemes = {"vantorel"};
  c.updater = {inputs.updater_pubkey, true, "passive"};
  c.package = {"Vantorel", {0, 5, 2, "", ""}, "", "Vantorel desktop app (macOS, Windows)", "vantorel-desktop"};
  c.site_root = inputs.site_root;
  // Reads fields of c, so it must stay after the build settings and the site root are filled in.
  c.capability = program_capability(c.site_root, c.build.use_dev_server, c.build.dev_url);
  return c;
}

namespace {

// Lives on the starting thread's stack. The new thread writes it and the starter reads it only
// after the join, so no lock is needed.
struct ThreadJob {
  const BuildInputs* inputs;
  std::optional<AppConfig> config;
  std::string panic_text;
};

void* assemble(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  // Linux keeps 15 bytes of a thread's name.
  pthread_setname_np(pthread_self(), std::string(kConfigThreadName.substr(0, 15)).c_str());
  // An exception cannot cross pthread_join, so a panic is carried over as text and config stays
  // empty.
  try {
    job->config = build_generated_context(*job->inputs);
  } catch (const base::KernelPanic& stop) {
    job->panic_text = stop.what();
  }
  return nullptr;
}

}  // namespace

base::Result<AppConfig, ContextFailure> build_generated_context_on_own_thread(const BuildInputs& inputs) {
  ThreadJob job{&inputs, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0;
  if (started) {
    started = pthread_attr_setstacksize(&attr, kConfigThreadStack) == 0 &&
              pthread_create(&thread, &attr, &assemble, &job) == 0;
    pthread_attr_destroy(&attr);
  }
  // Must return before the join, since thread holds no valid handle when creation failed.
  if (!started) return base::Err(ContextFailure{"unable to create thread with 8MiB stack", {}});
  pthread_join(thread, nullptr);
  if (!job.config)
    return base::Err(ContextFailure{"the generated Webshell `Context` panicked during creation", job.panic_text});
  return std::move(*job.config);
}

}  // namespace vantorel::apps::desktop::config
