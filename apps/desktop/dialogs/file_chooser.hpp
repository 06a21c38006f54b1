#pragma once
// The shell's file dialogs on GTK: GtkFileChooserNative (the desktop
// portal where one runs, GTK's own dialog otherwise), modal to the window.
// The caller waits on its own thread while the main loop shows the dialog.
#include <functional>
#include <memory>

#include "shell/files/file_dialog.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkFileChooserNative GtkFileChooserNative;

namespace vantorel::apps::desktop::dialogs {

// Runs work on the GTK main thread; false when the loop no longer runs.
using PostToMain = std::function<bool(std::function<void()> work)>;
// The window the dialog belongs to (read on the main thread; may be null).
using ParentWindow = std::function<GtkWindow*()>;
// Sees each dialog once it is configured and shown (main thread): for tests.
using ShownHook = std::function<void(GtkFileChooserNative* dialog)>;

std::shared_ptr<shell::files::FileDialogs> make_file_dialogs(PostToMain post, ParentWindow parent,
                                                             ShownHook on_shown = {});

// "*.[sS][tT][lL]" for "stl": the pattern of an extension in any ASCII case.
std::string case_insensitive_pattern(std::string_view extension);

}  // namespace vantorel::apps::desktop::dialogs
