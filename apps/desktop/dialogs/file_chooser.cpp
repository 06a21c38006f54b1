/*
 * Turns GTK's asynchronous file chooser into a call that blocks until the user answers. show()
 * posts open_on_main() to the main thread and waits on a future; on_response() later fulfils the
 * promise from the main loop. show() must therefore run on another thread, as on the main thread
 * it would block the loop that has to deliver the answer.
 */
#include "apps/desktop/dialogs/file_chooser.hpp"

#include <gtk/gtk.h>

#include <future>
#include <stdexcept>
#include <string>

namespace vantorel::apps::desktop::dialogs {

namespace sf = shell::files;

namespace {

// Lives on the heap because it passes through GTK as a raw pointer. on_response() deletes it, or
// show() does when the work could not be posted.
struct Pending {
  std::promise<std::optional<sf::ChosenFile>> answer;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  std::optional<sf::ChosenFile> chosen;
  // Any other response, such as cancel, leaves chosen empty, and the caller gets nullopt.
  if (response == GTK_RESPONSE_ACCEPT) {
    if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
      chosen.emplace();
      // g_file_get_path() gives null for a file without a local path; the URI is kept instead.
      // Both strings are the caller's to free.
      if (char* path = g_file_get_path(file)) {
        chosen->path = path;
        g_free(path);
      } else if (char* uri = g_file_get_uri(file)) {
        chosen->uri = uri;
        g_free(uri);
      }
      g_object_unref(file);
    }
  }
  // The waiting thread may go on as soon as the value is set. The future keeps the shared state
  // alive, so the promise can be deleted right after.
  pending->answer.set_value(std::move(chosen));
  delete pending;
  // Drops the reference that gtk_file_chooser_native_new() gave to the creator.
  g_object_unref(dialog);
}

void open_on_main(const sf::FileDialogRequest& request, GtkWindow* parent, Pending* pending, const ShownHook& on_shown) {
  const bool save = request.kind == sf::FileDialogRequest::Kind::kSave;
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      request.title ? request.title->c_str() : nullptr, parent,
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (request.folder) gtk_file_chooser_set_current_folder(chooser, request.folder->c_str());
  if (request.file_name) gtk_file_chooser_set_current_name(chooser, request.file_name->c_str());
  for (const sf::DialogFilter& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, case_insensitive_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  g_signal_connect(native, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  if (on_shown) on_shown(native);
}

class GtkFileDialogs : public sf::FileDialogs {
 public:
  GtkFileDialogs(PostToMain post, ParentWindow parent, ShownHook on_shown)
      : post_(std::move(post)), parent_(std::move(parent)), on_shown_(std::move(on_shown)) {}

  std::optional<sf::ChosenFile> show(const sf::FileDialogRequest& request) override {
    auto* pending = new Pending;
    auto answer = pending->answer.get_future();
    // The request is captured by reference, which holds because show() does not return before the
    // answer arrives.
    const bool posted = post_([this, request, pending] {
      open_on_main(request, parent_ ? parent_() : nullptr, pending, on_shown_);
    });
    // GTK never saw pending in this case, so no response will free it.
    if (!posted) {
      delete pending;
      throw std::runtime_error("the window's event loop is not running");
    }
    return answer.get();
  }

 private:
  PostToMain post_;
  ParentWindow parent_;
  ShownHook on_shown_;
};

}  // namespace

// Builds a glob with both cases of each ASCII letter and copies other characters as they are:
// "3MF" becomes "*.3[mM][fF]".
std::string case_insensitive_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      pattern += '[';
      pattern += static_cast<char>(lower ? c : c - 'A' + 'a');
      pattern += static_cast<char>(lower ? c - 'a' + 'A' : c);
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

std::shared_ptr<sf::FileDialogs> make_file_dialogs(PostToMain post, ParentWindow parent, ShownHook on_shown) {
  return std::make_shared<GtkFileDialogs>(std::move(post), std::move(parent), std::move(on_shown));
}

}  // namespace vantorel::apps::desktop::dialogs
