#include "apps/desktop/window/desktop_app.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include "apps/desktop/bridge/host_calls.hpp"
#include "apps/desktop/bridge/navigation.hpp"
#include "apps/desktop/config/window_icons.hpp"
#include "apps/desktop/window/desktop_app_impl.hpp"
#include "base/freed_memory.hpp"
#include "base/json/json.hpp"
#include "base/utf8.hpp"
#include "core/document/store/model_store.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/dispatcher.hpp"
#include "shell/commands/events/model_changed.hpp"
#include "shell/commands/events/page_ended.hpp"

namespace vantorel::apps::desktop::window {
namespace {

namespace commands = shell::commands;

std::thread::id g_main_thread;

constexpr const char* kHandlerName = "vantorel";
// The page's deliverer of events; the event and its payload are the call's
// arguments, so nothing of them is ever read as script.
constexpr const char* kDeliverBody =
    "const deliver = window.__VANTOREL_HOST_EVENTS__;"
    "return typeof deliver === 'function' ? deliver(event, payload) : false;";

// Answers from this size go to the page as the arguments of a call, the way
// events do, and the message's reply only names them by a ticket: a reply's
// value was copied into a script string of this process and then again for
// the page, which for a large part's document was several times its text at
// once in the program (the page's open reads every part's document so).
constexpr std::size_t kParkedAnswerBytes = std::size_t{1} << 20;
constexpr const char* kParkBody =
    "const park = window.__VANTOREL_HOST_ANSWERS__;"
    "return typeof park === 'function' ? park(ticket, answer) : false;";

DesktopAppGtk* self_of(gpointer data) { return static_cast<DesktopAppGtk*>(data); }

using ReplyRef = std::shared_ptr<MainRef<WebKitScriptMessageReply>>;
using ContextRef = std::shared_ptr<MainRef<JSCContext>>;

void return_envelope(const ReplyRef& reply, const ContextRef& js, const char* envelope) {
  JSCValue* value = jsc_value_new_string(js->get(), envelope);
  webkit_script_message_reply_return_value(reply->get(), value);
  g_object_unref(value);
}

struct ParkedAnswer {
  ReplyRef reply;
  ContextRef js;
  std::uint64_t ticket;
};

// The page holds the answer now (or never will): the reply names its ticket,
// or says that it could not be handed over, so that no call waits for good.
void on_parked_cb(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ParkedAnswer> parked(static_cast<ParkedAnswer*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  const bool taken = value != nullptr && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (error != nullptr) g_error_free(error);
  if (value != nullptr) g_object_unref(value);
  const std::string envelope =
      taken ? "{\"ticket\":" + std::to_string(parked->ticket) + "}"
            : bridge::answer_envelope(false, bridge::rejection("the answer could not be handed to the page"));
  return_envelope(parked->reply, parked->js, envelope.c_str());
}

// --- signal trampolines ---------------------------------------------------

gboolean on_message_cb(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  self_of(data)->handle_message(value, reply);
  return TRUE;
}
void on_page_scheme_cb(WebKitURISchemeRequest* request, gpointer data) { self_of(data)->serve_page_request(request); }
void on_kmesh_scheme_cb(WebKitURISchemeRequest* request, gpointer data) { self_of(data)->serve_kmesh_request(request); }
gboolean on_delete_cb(GtkWidget*, GdkEvent*, gpointer data) { return self_of(data)->on_delete() ? TRUE : FALSE; }
void on_destroy_cb(GtkWidget*, gpointer data) { self_of(data)->on_destroyed(); }
gboolean on_configure_cb(GtkWidget*, GdkEventConfigure* e, gpointer data) {
  self_of(data)->on_configure(e->width, e->height);
  return FALSE;
}
gboolean on_window_state_cb(GtkWidget*, GdkEventWindowState* e, gpointer data) {
  self_of(data)->on_window_state(e->new_window_state);
  return FALSE;
}
gboolean on_button_press_cb(GtkWidget*, GdkEventButton* e, gpointer data) {
  self_of(data)->on_button_press(*e);
  return FALSE;  // the page still gets the press
}
gboolean on_decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t, gpointer data) {
  self_of(data)->on_decide_policy(d, t);
  return TRUE;
}
GtkWidget* on_create_cb(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // No new windows; an address of the maker's site goes to the browser.
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  auto* self = self_of(data);
  if (uri != nullptr &&
      bridge::decide_navigation(self->content().config->capability, uri, true) == bridge::Navigation::kOpenOutside)
    self->open_outside(uri, nullptr);
  return nullptr;
}
void on_close_cb(WebKitWebView*, gpointer data) {
  // window.close() and the driver's close go the way of the close button.
  if (GtkWindow* w = self_of(data)->gtk_window()) gtk_window_close(w);
}
void on_download_cb(WebKitWebContext*, WebKitDownload* download, gpointer data) { self_of(data)->on_download(download); }
void on_crash_cb(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  self_of(data)->on_page_ended(reason);
}
gboolean on_drag_motion_cb(GtkWidget*, GdkDragContext* c, gint, gint, guint time, gpointer data) {
  self_of(data)->on_drag_motion(c, time);
  return TRUE;
}
void on_drag_leave_cb(GtkWidget* w, GdkDragContext*, guint, gpointer data) {
  g_signal_stop_emission_by_name(w, "drag-leave");
  self_of(data)->on_drag_leave();
}
gboolean on_drag_drop_cb(GtkWidget*, GdkDragContext* c, gint, gint, guint time, gpointer data) {
  self_of(data)->on_drag_drop(c, time);
  return TRUE;
}
void on_drag_data_cb(GtkWidget* w, GdkDragContext* c, gint, gint, GtkSelectionData* s, guint, guint time,
                     gpointer data) {
  g_signal_stop_emission_by_name(w, "drag-data-received");
  self_of(data)->on_drag_data(c, s, time);
}
WebKitWebView* on_automation_view_cb(WebKitAutomationSession*, gpointer data) { return self_of(data)->web_view(); }
void on_automation_started_cb(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* self = self_of(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "vantorel-desktop");
  webkit_application_info_set_version(info, 0, 5, 2);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view_cb), self);
}

void on_delivered_cb(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // A page between loads has no deliverer yet; that event is lost as it
  // would be to a page that had not subscribed.
  if (error != nullptr) g_error_free(error);
  if (value != nullptr) g_object_unref(value);
}

// A model-changed event the page finished with: the model's next one may go.
struct ChangeDone {
  std::weak_ptr<DesktopAppGtk> app;
  std::string model_id;
};
void on_change_delivered_cb(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ChangeDone> done(static_cast<ChangeDone*>(data));
  on_delivered_cb(view, result, nullptr);
  if (auto app = done->app.lock()) app->change_delivered(done->model_id);
}

gboolean drain_cb(gpointer data) {
  static_cast<std::shared_ptr<bridge::MainQueue>*>(data)->get()->drain();
  return G_SOURCE_REMOVE;
}
void drop_queue_ref(gpointer data) { delete static_cast<std::shared_ptr<bridge::MainQueue>*>(data); }

void set_icons(GtkWindow* window) {
  GList* list = nullptr;
  for (const auto& icon : config::window_icons()) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, icon.png.data(), icon.png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader)) list = g_list_append(list, g_object_ref(p));
    }
    g_object_unref(loader);
  }
  if (list != nullptr) gtk_window_set_icon_list(window, list);
  g_list_free_full(list, g_object_unref);
}

std::string js_string(JSCValue* object, const char* property, bool& present) {
  JSCValue* v = jsc_value_object_get_property(object, property);
  std::string out;
  present = v != nullptr && jsc_value_is_string(v);
  if (present) {
    char* text = jsc_value_to_string(v);
    out = text ? text : "";
    g_free(text);
  }
  if (v != nullptr) g_object_unref(v);
  return out;
}

// The UTF-16 length of a string property, read before the text is copied out.
double js_length(JSCValue* string_value) {
  JSCValue* len = jsc_value_object_get_property(string_value, "length");
  const double n = len && jsc_value_is_number(len) ? jsc_value_to_double(len) : 0;
  if (len) g_object_unref(len);
  return n;
}

}  // namespace

std::string interface_address(const config::AppConfig& config, bool restarted) {
  const config::WindowConfig& wc = config.windows.front();
  return std::string(config::kEmbeddedOrigin) + (wc.page.starts_with('/') ? "" : "/") + wc.page +
         (restarted ? "?restarted" : "");
}

std::thread::id main_thread_id() { return g_main_thread; }
void set_main_thread_id() { g_main_thread = std::this_thread::get_id(); }

std::shared_ptr<DesktopApp> DesktopApp::create(WindowContent content, WindowOptions options) {
  return std::make_shared<DesktopAppGtk>(content, options);
}
DesktopApp::~DesktopApp() = default;

base::Result<void, std::string> DesktopApp::init_toolkit(int& argc, char**& argv, std::chrono::milliseconds patience) {
  // A virtual X server that has just started can accept a connection and
  // still turn the toolkit's first one away on a loaded machine; the
  // toolkit's arguments are read once, so only the display's open repeats.
  constexpr std::chrono::milliseconds kRetry{100};
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!gtk_init_check(&argc, &argv)) {
    if (std::chrono::steady_clock::now() >= deadline) return base::Err(std::string("cannot open the display"));
    std::this_thread::sleep_for(kRetry);
  }
  return {};
}

DesktopAppGtk::DesktopAppGtk(WindowContent content, WindowOptions options) : content_(content), options_(options) {
  set_main_thread_id();
  // The queue wakes the main loop with one idle source per drain; the source
  // holds the queue, so a wake-up outliving the app still finds it.
  auto self_ref = std::make_shared<std::weak_ptr<bridge::MainQueue>>();
  queue_ = std::make_shared<bridge::MainQueue>([self_ref] {
    if (auto q = self_ref->lock())
      g_idle_add_full(G_PRIORITY_DEFAULT, drain_cb, new std::shared_ptr<bridge::MainQueue>(q), drop_queue_ref);
  });
  *self_ref = queue_;
  create_context();
}

DesktopAppGtk::~DesktopAppGtk() {
  queue_->close();
  if (reload_source_ != 0) g_source_remove(reload_source_);
  if (trim_source_ != 0) g_source_remove(trim_source_);
  for (guint id : signal_sources_) g_source_remove(id);
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  if (content_manager_ != nullptr) g_object_unref(content_manager_);
  if (context_ != nullptr) {
    g_signal_handlers_disconnect_by_data(context_, this);
    g_object_unref(context_);
  }
}

void DesktopAppGtk::create_context() {
  context_ = webkit_web_context_new();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // The page's origin counts as secure (the page's APIs that need a secure
  // context work); meshes come from a second scheme the page may fetch.
  webkit_web_context_register_uri_scheme(context_, "webshell", on_page_scheme_cb, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, "webshell");
  webkit_web_context_register_uri_scheme(context_, "kmesh", on_kmesh_scheme_cb, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, "kmesh");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "kmesh");
  g_signal_connect(context_, "download-started", G_CALLBACK(on_download_cb), this);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started_cb), this);
  }

  content_manager_ = webkit_user_content_manager_new();
  const char* allow[] = {"webshell://localhost/*", nullptr};
  const std::string script(content_.host_script);
  WebKitUserScript* user_script = webkit_user_script_new(
      script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content_manager_, user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_, kHandlerName, nullptr);
  g_signal_connect(content_manager_, "script-message-with-reply-received::vantorel", G_CALLBACK(on_message_cb), this);
}

void DesktopAppGtk::set_kmesh_handler(commands::SchemeHandler handler) {
  std::lock_guard lock(kmesh_lock_);
  kmesh_handler_ = handler ? std::make_shared<const commands::SchemeHandler>(std::move(handler)) : nullptr;
}

void DesktopAppGtk::open_window(WindowEvents events) {
  events_ = std::move(events);
  const config::WindowConfig& wc = content_.config->windows.front();

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, options_.developer_tools ? TRUE : FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_zoom_text_only(settings, FALSE);
  // A driven page's console goes to the program's output, where the driver's
  // user reads it; an ordinary run keeps it to itself.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options_.automation ? TRUE : FALSE);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       content_manager_, "settings", settings, "is-controlled-by-automation",
                                       options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_widget_set_name(GTK_WIDGET(window_), wc.label.c_str());
  gtk_window_set_title(window_, wc.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(wc.inner_size.width), static_cast<int>(wc.inner_size.height));
  GdkGeometry hints{};
  hints.min_width = static_cast<int>(wc.min_inner_size.width);
  hints.min_height = static_cast<int>(wc.min_inner_size.height);
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window_, wc.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(window_, wc.decorations ? TRUE : FALSE);
  gtk_window_set_deletable(window_, wc.closable ? TRUE : FALSE);
  gtk_window_set_keep_above(window_, wc.always_on_top ? TRUE : FALSE);
  gtk_window_set_skip_taskbar_hint(window_, wc.skip_taskbar ? TRUE : FALSE);
  gtk_window_set_accept_focus(window_, wc.focusable ? TRUE : FALSE);
  if (wc.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (wc.maximized) gtk_window_maximize(window_);
  if (wc.fullscreen) gtk_window_fullscreen(window_);
  set_icons(window_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_cb), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy_cb), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure_cb), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state_cb), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press_cb), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy_cb), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create_cb), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_close_cb), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_crash_cb), this);
  if (wc.file_drop) {
    // The window takes file drops itself (the page hears them as notices),
    // so a dropped file is never opened as a page.
    GtkTargetEntry uris{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_dest_set(GTK_WIDGET(view_), static_cast<GtkDestDefaults>(0), &uris, 1, GDK_ACTION_COPY);
    g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion_cb), this);
    g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave_cb), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop_cb), this);
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_cb), this);
  }
  window_alive_ = true;

  webkit_web_view_load_uri(view_, interface_address(*content_.config, false).c_str());
  if (wc.visible) gtk_widget_show_all(GTK_WIDGET(window_));
  if (wc.focused && wc.visible) gtk_window_present(window_);
}

void DesktopAppGtk::on_page_ended(WebKitWebProcessTerminationReason reason) {
  const std::string word = reason == WEBKIT_WEB_PROCESS_CRASHED           ? "crashed"
                           : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory"
                                                                               : "ended";
  // A page that ends with its window, or while the loop is ending, is no crash to answer; nor is the
  // end of the notice shown in place of a page that was given up (showing it again could loop).
  if (view_ == nullptr || !window_alive_ || !running_ || !events_.page_ended || page_given_up_) {
    std::cerr << "[window] the page's process ended (" << word << ")\n";
    return;
  }
  const std::optional<std::string> shown = events_.page_ended(word);
  if (view_ == nullptr || !window_alive_) return;
  if (shown) {
    // The notice has an address of the interface's origin: the window's own rule lets no other load.
    page_given_up_ = true;
    webkit_web_view_load_html(view_, shown->c_str(), std::string(kStoppedNoticeAddress).c_str());
    return;
  }
  // The reload starts once the view has finished with the ended process (a load begun inside its
  // signal can be lost); the reloaded page knows by its address that it was restarted.
  if (reload_source_ != 0) return;
  reload_source_ = g_timeout_add(
      200,
      [](gpointer data) -> gboolean {
        auto* self = self_of(data);
        self->reload_source_ = 0;
        if (self->web_view() == nullptr) return G_SOURCE_REMOVE;
        webkit_web_view_load_uri(self->web_view(), interface_address(*self->content().config, true).c_str());
        return G_SOURCE_REMOVE;
      },
      this);
}

void DesktopAppGtk::reload_page() {
  if (view_ == nullptr) return;
  // A page loaded at the user's word is answered again like the first if its process ends.
  page_given_up_ = false;
  webkit_web_view_load_uri(view_, interface_address(*content_.config, true).c_str());
}

StoppedPageAnswer DesktopAppGtk::ask_stopped_page_close(const shell::commands::StoppedPageQuestion& question) {
  constexpr int kReload = 1;
  constexpr int kQuit = 2;
  GtkWidget* dialog = gtk_message_dialog_new(window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", question.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", question.detail.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), question.stay.c_str(), GTK_RESPONSE_CANCEL, question.quit.c_str(), kQuit,
                         question.reload.c_str(), kReload, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kReload);
  const int answer = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return answer == kReload ? StoppedPageAnswer::kReload : answer == kQuit ? StoppedPageAnswer::kQuit : StoppedPageAnswer::kStay;
}

void DesktopAppGtk::present() {
  if (window_ != nullptr) gtk_window_present(window_);
}

bool DesktopAppGtk::post(std::function<void()> work) { return queue_->post(std::move(work)); }

int DesktopAppGtk::run() {
  running_ = true;
  gtk_main();
  running_ = false;
  return exit_code_;
}

void DesktopAppGtk::quit(int code) {
  exit_code_ = code;
  if (running_ && gtk_main_level() > 0) gtk_main_quit();
}

void DesktopAppGtk::on_termination_signal(std::function<void(int)> handler) {
  on_signal_ = std::move(handler);
  if (!signal_sources_.empty()) return;
  struct Entry {
    int signal;
    GSourceFunc callback;
  };
  // One callback per signal: the source tells no signal number.
  static const Entry entries[] = {
      {SIGTERM, [](gpointer d) -> gboolean { self_of(d)->termination(SIGTERM); return G_SOURCE_CONTINUE; }},
      {SIGINT, [](gpointer d) -> gboolean { self_of(d)->termination(SIGINT); return G_SOURCE_CONTINUE; }},
      {SIGHUP, [](gpointer d) -> gboolean { self_of(d)->termination(SIGHUP); return G_SOURCE_CONTINUE; }},
  };
  for (const auto& e : entries) signal_sources_.push_back(g_unix_signal_add(e.signal, e.callback, this));
}

void DesktopAppGtk::termination(int signal) {
  if (signal_sources_.empty()) return;  // a signal already on its way when the first was taken
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int each : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(each, &default_action, nullptr);
  for (guint id : signal_sources_) g_source_remove(id);
  signal_sources_.clear();
  if (on_signal_) on_signal_(signal);
}

base::Result<void, std::string> DesktopAppGtk::emit(std::string_view event, std::string payload_json) {
  if (!bridge::is_event_name(event)) return base::Err("\"" + std::string(event.substr(0, 64)) + "\" is not an event name");
  if (!window_alive_) return base::Err(std::string("the window is gone"));
  std::weak_ptr<DesktopAppGtk> weak = weak_from_this();
  if (!queue_->post([weak, event = std::string(event), payload = std::move(payload_json)] {
        if (auto self = weak.lock()) self->deliver_event(event, payload);
      }))
    return base::Err(std::string("the window is gone"));
  return {};
}

base::Result<void, std::string> DesktopAppGtk::emit_model_change(
    shell::commands::ModelChange change) {
  if (!window_alive_) return base::Err(std::string("the window is gone"));
  std::weak_ptr<DesktopAppGtk> weak = weak_from_this();
  if (!queue_->post([weak, change = std::move(change)]() mutable {
        if (auto self = weak.lock()) self->deliver_change(std::move(change));
      }))
    return base::Err(std::string("the window is gone"));
  return {};
}

bool DesktopAppGtk::request_exit(int code) {
  if (!running_) return false;
  std::weak_ptr<DesktopAppGtk> weak = weak_from_this();
  return queue_->post([weak, code] {
    if (auto self = weak.lock()) self->quit(code);
  });
}

void DesktopAppGtk::exit_now(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

// How long the models' changes must pause before the allocator is trimmed:
// longer than the gap between the edits of a client's burst (a few to a few
// hundred milliseconds each), so a burst is trimmed once, after its last
// edit, while nothing waits on the program.
constexpr guint kTrimAfterQuietMs = 1000;

void DesktopAppGtk::trim_when_quiet() {
  if (trim_source_ != 0) g_source_remove(trim_source_);
  trim_source_ = g_timeout_add(
      kTrimAfterQuietMs,
      [](gpointer data) -> gboolean {
        DesktopAppGtk* self = self_of(data);
        self->trim_source_ = 0;
        if (self->events_.changes_paused) self->events_.changes_paused();
        // Every edit frees what its regeneration and the revision it
        // replaced held, spread over the arenas of the workers that ran
        // it; glibc gives those pages back only when asked. Without this,
        // a session of a few thousand edits kept a hundred megabytes and
        // more of freed memory resident until the part was closed.
        base::give_back_freed_memory(base::Freed::kWorkersScratch);
        return G_SOURCE_REMOVE;
      },
      this);
}

namespace {

// A string value that owns `text`'s own bytes: a model's document and
// report can be megabytes, and a copy of them for the call came on top of
// the one the toolkit makes to send them to the page's process. `text` must
// be valid UTF-8 without a NUL byte, as a string value is.
GVariant* string_variant(std::string text) {
  auto* owned = new std::string(std::move(text));
  GBytes* bytes = g_bytes_new_with_free_func(owned->c_str(), owned->size() + 1,
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GVariant* value = g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, TRUE);
  g_bytes_unref(bytes);
  return value;
}

}  // namespace

void DesktopAppGtk::deliver_event(const std::string& event, std::string payload) {
  if (page_hears(event, payload)) send_event(event, std::move(payload), on_delivered_cb, nullptr);
}

void DesktopAppGtk::deliver_change(shell::commands::ModelChange change) {
  trim_when_quiet();
  if (!page_hears(shell::commands::kModelChangedEvent, change.text)) return;
  auto now = changes_.offer(std::move(change), bridge::ChangeDeliveries::Clock::now());
  if (!now) return;
  GAsyncReadyCallback done = on_delivered_cb;
  gpointer done_data = nullptr;
  if (!now->model_id.empty()) {
    done = on_change_delivered_cb;
    done_data = new ChangeDone{weak_from_this(), std::move(now->model_id)};
  }
  send_event(shell::commands::kModelChangedEvent, std::move(now->text), done, done_data);
}

bool DesktopAppGtk::page_hears(const std::string& event, const std::string& payload) const {
  if (view_ == nullptr) return false;
  // Only the embedded interface hears the shell's events.
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr || !bridge::is_embedded_address(uri)) return false;
  if (!g_utf8_validate(payload.data(), static_cast<gssize>(payload.size()), nullptr)) {
    std::cerr << "[window] an event " << event << " whose payload is not UTF-8 was not sent\n";
    return false;
  }
  return true;
}

void DesktopAppGtk::send_event(const std::string& event, std::string payload,
                               GAsyncReadyCallback done, gpointer done_data) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(event.c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", string_variant(std::move(payload)));
  // The toolkit reads the arguments but never sinks a floating reference:
  // handed over floating, every event's payload (a model's whole document
  // and report) stayed in the program for good. Held here, it goes once the
  // call has taken what it needs.
  GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&args));
  webkit_web_view_call_async_javascript_function(view_, kDeliverBody, -1, arguments, nullptr, nullptr, nullptr, done,
                                                 done_data);
  g_variant_unref(arguments);
}

void DesktopAppGtk::change_delivered(const std::string& model_id) {
  auto waiting = changes_.delivered(model_id);
  if (!waiting) return;
  // A model closed meanwhile is not shown again by its last change.
  if (shell_ == nullptr || !shell_->states.has<shell::commands::VantorelState>()) return;
  const auto state = shell_->states.get<shell::commands::VantorelState>();
  if (!state || !state->store || !state->store->find_model(model_id)) return;
  deliver_change(std::move(*waiting));
}

// --- page messages ---------------------------------------------------------

void DesktopAppGtk::handle_message(JSCValue* message, WebKitScriptMessageReply* webkit_reply) {
  // The answer leaves on the main thread, after everything posted before it.
  auto reply_ref = std::make_shared<MainRef<WebKitScriptMessageReply>>(MainRef<WebKitScriptMessageReply>::ref(
      webkit_reply, [](gpointer p) -> gpointer { return webkit_script_message_reply_ref(static_cast<WebKitScriptMessageReply*>(p)); },
      [](gpointer p) { webkit_script_message_reply_unref(static_cast<WebKitScriptMessageReply*>(p)); }));
  auto js = std::make_shared<MainRef<JSCContext>>(MainRef<JSCContext>::ref(jsc_value_get_context(message)));
  std::weak_ptr<bridge::MainQueue> queue = queue_;
  std::weak_ptr<DesktopAppGtk> weak = weak_from_this();
  auto reply = std::make_shared<commands::Reply>([queue, weak, reply_ref, js](bool ok, std::string json_text) mutable {
    auto q = queue.lock();
    if (!q) return;
    q->post([weak, reply_ref = std::move(reply_ref), js = std::move(js),
             envelope = bridge::answer_envelope(ok, std::move(json_text))]() mutable {
      if (envelope.size() >= kParkedAnswerBytes) {
        if (auto self = weak.lock(); self && self->park_answer(reply_ref, js, envelope)) return;
      }
      return_envelope(reply_ref, js, envelope.c_str());
    });
  });

  if (!jsc_value_is_object(message)) return reply->reject(bridge::rejection("a command message that is not an object"));
  bool has_name = false;
  JSCValue* cmd = jsc_value_object_get_property(message, "cmd");
  const bool name_ok = cmd != nullptr && jsc_value_is_string(cmd) && js_length(cmd) <= bridge::kMaxCommandName;
  if (cmd != nullptr) g_object_unref(cmd);
  if (!name_ok) return reply->reject(bridge::rejection("a command message without a command name of at most 256 characters"));
  const std::string name = js_string(message, "cmd", has_name);

  base::Result<bridge::PageMessage, std::string> read = base::Err(std::string());
  JSCValue* args = jsc_value_object_get_property(message, "args");
  JSCValue* bytes = jsc_value_object_get_property(message, "bytes");
  if (args != nullptr && jsc_value_is_string(args)) {
    // Each UTF-16 unit is at least one byte of UTF-8: a text longer than
    // the bound in units is refused before it is copied out.
    if (auto refused = bridge::check_payload_size(static_cast<std::uint64_t>(js_length(args)))) {
      read = base::Err(std::move(*refused));
    } else {
      char* text = jsc_value_to_string(args);
      read = bridge::read_page_message(name, text ? std::string_view(text) : std::string_view());
      g_free(text);
    }
  } else if (bytes != nullptr && jsc_value_is_typed_array(bytes)) {
    gsize size = 0;
    if (auto refused = bridge::check_payload_size(jsc_value_typed_array_get_size(bytes))) {
      read = base::Err(std::move(*refused));
    } else {
      const auto* data = static_cast<const char*>(jsc_value_typed_array_get_data(bytes, &size));
      read = bridge::read_page_bytes_message(name, std::string(data ? data : "", data ? size : 0));
    }
  } else {
    read = base::Err(bridge::rejection("a command message without arguments"));
  }
  if (args != nullptr) g_object_unref(args);
  if (bytes != nullptr) g_object_unref(bytes);
  if (!read) return reply->reject(std::move(read).error());

  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  auto granted = bridge::check_message(content_.config->capability, read.value(), content_.config->windows.front().label,
                                       uri ? std::string_view(uri) : std::string_view());
  if (!granted) return reply->reject(std::move(granted).error());

  bridge::PageMessage m = std::move(read).value();
  if (bridge::is_plugin_command(m.name)) return run_host_call(m, granted.value(), reply);
  if (shell_ == nullptr) return reply->reject(commands::unknown_command_rejection(m.name));
  std::string name_copy = m.name;
  if (!commands::dispatch(*shell_, commands::Invocation{std::move(m.name), std::move(m.payload), reply}))
    reply->reject(commands::unknown_command_rejection(name_copy));
}

bool DesktopAppGtk::park_answer(const ReplyRef& reply, const ContextRef& js, std::string& envelope) {
  if (view_ == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr || !bridge::is_embedded_address(uri)) return false;
  if (!g_utf8_validate(envelope.data(), static_cast<gssize>(envelope.size()), nullptr)) return false;
  const std::uint64_t ticket = ++last_ticket_;
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "ticket", g_variant_new_double(static_cast<double>(ticket)));
  g_variant_builder_add(&args, "{sv}", "answer", string_variant(std::move(envelope)));
  GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&args));
  webkit_web_view_call_async_javascript_function(view_, kParkBody, -1, arguments, nullptr, nullptr, nullptr,
                                                 on_parked_cb, new ParkedAnswer{reply, js, ticket});
  g_variant_unref(arguments);
  return true;
}

void DesktopAppGtk::run_host_call(const bridge::PageMessage& message, const config::Grant& grant,
                                  const std::shared_ptr<commands::Reply>& reply) {
  if (auto refused = config::platform_refusal(grant)) return reply->reject(bridge::rejection(*refused));
  auto call = bridge::decode_host_call(message);
  if (!call) return reply->reject(std::move(call).error());
  std::visit(
      [&](auto&& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, bridge::Listen>) {
          reply->resolve(std::to_string(c.handler));
        } else if constexpr (std::is_same_v<T, bridge::Unlisten>) {
          reply->resolve("null");
        } else if constexpr (std::is_same_v<T, bridge::IsFullscreen>) {
          reply->resolve(fullscreen_ ? "true" : "false");
        } else if constexpr (std::is_same_v<T, bridge::SetFullscreen>) {
          if (window_ != nullptr) c.on ? gtk_window_fullscreen(window_) : gtk_window_unfullscreen(window_);
          reply->resolve("null");
        } else if constexpr (std::is_same_v<T, bridge::StartDragging>) {
          if (window_ == nullptr || !last_press_) return reply->reject(bridge::rejection("no pointer press to move the window from"));
          gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_->button), static_cast<gint>(last_press_->x_root),
                                     static_cast<gint>(last_press_->y_root), last_press_->time);
          reply->resolve("null");
        } else if constexpr (std::is_same_v<T, bridge::ToggleMaximize>) {
          if (window_ != nullptr) gtk_window_is_maximized(window_) ? gtk_window_unmaximize(window_) : gtk_window_maximize(window_);
          reply->resolve("null");
        } else if constexpr (std::is_same_v<T, bridge::OpenUrl>) {
          std::string error;
          open_outside(c.url, &error);
          if (error.empty()) reply->resolve("null");
          else reply->reject(bridge::rejection(error));
        } else {
          reply->reject(bridge::rejection(config::kNotOnThisPlatform));
        }
      },
      call.value());
}

void DesktopAppGtk::open_outside(const std::string& uri, std::string* error) {
  GError* e = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &e)) {
    const std::string why = std::string("cannot open ") + uri + ": " + (e ? e->message : "no program opens it");
    if (error != nullptr) *error = why;
    else std::cerr << "[window] " << why << "\n";
  }
  if (e != nullptr) g_error_free(e);
}

base::Result<void, std::string> DesktopAppGtk::open_uri(std::string_view uri) {
  GError* e = nullptr;
  const std::string text(uri);
  const bool opened = g_app_info_launch_default_for_uri(text.c_str(), nullptr, &e);
  std::string why = opened ? std::string() : (e ? e->message : "no program opens it");
  if (e != nullptr) g_error_free(e);
  if (!opened) return base::Err(std::move(why));
  return {};
}

// --- window events -----------------------------------------------------------

bool DesktopAppGtk::on_delete() { return events_.close_requested ? events_.close_requested() : false; }

void DesktopAppGtk::on_destroyed() {
  window_alive_ = false;
  window_ = nullptr;
  view_ = nullptr;
  if (events_.closed) events_.closed();
}

void DesktopAppGtk::on_configure(int width, int height) {
  if (width == last_width_ && height == last_height_) return;
  last_width_ = width;
  last_height_ = height;
  const int scale = window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1;
  (void)emit(bridge::kResizedEvent, "{\"height\":" + std::to_string(height * scale) +
                                        ",\"width\":" + std::to_string(width * scale) + "}");
}

void DesktopAppGtk::on_window_state(GdkWindowState state) { fullscreen_ = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0; }

void DesktopAppGtk::on_button_press(const GdkEventButton& event) {
  if (event.type == GDK_BUTTON_PRESS) last_press_ = event;
}

void DesktopAppGtk::on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // What the view cannot show is a download: it goes through a save dialog.
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) webkit_policy_decision_download(decision);
    else webkit_policy_decision_use(decision);
    return;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string uri = request && webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  switch (bridge::decide_navigation(content_.config->capability, uri, new_window)) {
    case bridge::Navigation::kLoad:
      // The notice's Quit link closes the window the way its close button does, which asks first.
      if (page_given_up_ && uri == kStoppedQuitAddress) {
        webkit_policy_decision_ignore(decision);
        if (window_ != nullptr) gtk_window_close(window_);
        return;
      }
      // Its Reload link loads the interface: a page the user asked for is answered like the first.
      if (page_given_up_ && uri != kStoppedNoticeAddress) page_given_up_ = false;
      webkit_policy_decision_use(decision);
      return;
    case bridge::Navigation::kOpenOutside:
      webkit_policy_decision_ignore(decision);
      if (webkit_navigation_action_is_user_gesture(action)) open_outside(uri, nullptr);
      return;
    case bridge::Navigation::kRefuse:
      webkit_policy_decision_ignore(decision);
      std::cerr << "[window] refused to leave the interface for " << uri.substr(0, 200) << "\n";
      return;
  }
}

namespace {

gboolean on_decide_destination_cb(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* self = self_of(data);
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new("Save As", self->gtk_window(), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                              "_Save", "_Cancel");
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  if (suggested != nullptr) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggested);
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    char* uri = gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(chooser));
    webkit_download_set_allow_overwrite(download, TRUE);  // the dialog already asked
    webkit_download_set_destination(download, uri);
    g_free(uri);
  } else {
    webkit_download_cancel(download);
  }
  g_object_unref(chooser);
  return TRUE;
}

}  // namespace

void DesktopAppGtk::on_download(WebKitDownload* download) {
  // Only the window's own page downloads; the user picks where it goes.
  if (view_ == nullptr || webkit_download_get_web_view(download) != view_) {
    webkit_download_cancel(download);
    return;
  }
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination_cb), this);
}

// --- drops -------------------------------------------------------------------

void DesktopAppGtk::notice_drag(const char* type, const std::vector<std::string>* paths) {
  base::json::Map notice;
  notice.insert_or_assign("type", base::json::Value(type));
  if (paths != nullptr) {
    base::json::Value::Array list;
    for (const auto& p : *paths) list.emplace_back(base::is_valid_utf8(p) ? p : base::lossy_utf8(p));
    notice.insert_or_assign("paths", base::json::Value(std::move(list)));
  }
  (void)emit(bridge::kDragDropEvent, base::json::to_text(base::json::Value(std::move(notice))));
}

void DesktopAppGtk::on_drag_motion(GdkDragContext* context, guint time) {
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  if (!drag_entered_) {
    drag_entered_ = true;
    drag_enter_pending_ = true;
    gtk_drag_get_data(GTK_WIDGET(view_), context, gdk_atom_intern_static_string("text/uri-list"), time);
    return;
  }
  if (!drag_enter_pending_) notice_drag("over", nullptr);
}

void DesktopAppGtk::on_drag_leave() {
  // GTK leaves right before it drops: the leave counts only when no drop follows.
  std::weak_ptr<DesktopAppGtk> weak = weak_from_this();
  post([weak] {
    auto self = weak.lock();
    if (!self || self->dropping_ || !self->drag_entered_) return;
    self->drag_entered_ = false;
    self->drag_enter_pending_ = false;
    self->notice_drag("leave", nullptr);
  });
}

void DesktopAppGtk::on_drag_drop(GdkDragContext* context, guint time) {
  dropping_ = true;
  gtk_drag_get_data(GTK_WIDGET(view_), context, gdk_atom_intern_static_string("text/uri-list"), time);
}

void DesktopAppGtk::on_drag_data(GdkDragContext* context, GtkSelectionData* data, guint time) {
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u != nullptr; ++u) {
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  if (dropping_) {
    dropping_ = false;
    drag_entered_ = false;
    drag_enter_pending_ = false;
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    if (events_.files_dropped) events_.files_dropped(paths);
    notice_drag("drop", &paths);
    return;
  }
  if (drag_enter_pending_) {
    drag_enter_pending_ = false;
    notice_drag("enter", &paths);
  }
}

}  // namespace vantorel::apps::desktop::window
