#pragma once
// The GTK side of DesktopApp, shared by the files of this folder and its
// window test; nothing outside the folder includes it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "apps/desktop/bridge/change_delivery.hpp"
#include "apps/desktop/bridge/main_queue.hpp"
#include "apps/desktop/bridge/page_message.hpp"
#include "apps/desktop/window/desktop_app.hpp"
#include "apps/desktop/window/gtk_support.hpp"

namespace vantorel::apps::desktop::window {

class DesktopAppGtk final : public DesktopApp, public std::enable_shared_from_this<DesktopAppGtk> {
 public:
  DesktopAppGtk(WindowContent content, WindowOptions options);
  ~DesktopAppGtk() override;

  // AppHandle
  base::Result<void, std::string> emit(std::string_view event, std::string payload_json) override;
  base::Result<void, std::string> emit_model_change(shell::commands::ModelChange change) override;
  bool request_exit(int code) override;
  [[noreturn]] void exit_now(int code) override;
  base::Result<void, std::string> open_uri(std::string_view uri) override;

  void attach_shell(shell::commands::Shell* shell) override { shell_ = shell; }
  void set_kmesh_handler(shell::commands::SchemeHandler handler) override;
  void open_window(WindowEvents events) override;
  void present() override;
  void* native_window() const override { return window_; }
  bool post(std::function<void()> work) override;
  int run() override;
  void quit(int code) override;
  void on_termination_signal(std::function<void(int signal)> handler) override;
  bool page_stopped() const override { return page_given_up_; }
  void reload_page() override;
  StoppedPageAnswer ask_stopped_page_close(const shell::commands::StoppedPageQuestion& question) override;

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }

  // --- used by the signal handlers of this folder ---
  void handle_message(JSCValue* message, WebKitScriptMessageReply* reply);
  // Hands a large answer to the page as a call's arguments and replies with
  // its ticket once the page holds it; false (the envelope untouched) when
  // the page cannot take it so.
  bool park_answer(const std::shared_ptr<MainRef<WebKitScriptMessageReply>>& reply,
                   const std::shared_ptr<MainRef<JSCContext>>& js, std::string& envelope);
  void serve_page_request(WebKitURISchemeRequest* request);
  void serve_kmesh_request(WebKitURISchemeRequest* request);
  void deliver_event(const std::string& event, std::string payload);
  // A model's change, held back while the page has one of that model.
  void deliver_change(shell::commands::ModelChange change);
  // The page is done with the model-changed event of this model.
  void change_delivered(const std::string& model_id);
  bool on_delete();
  void on_page_ended(WebKitWebProcessTerminationReason reason);
  void on_destroyed();
  void on_configure(int width, int height);
  void on_window_state(GdkWindowState state);
  void on_button_press(const GdkEventButton& event);
  void on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void on_download(WebKitDownload* download);
  void open_outside(const std::string& uri, std::string* error);

  // Drag and drop of files onto the window.
  void on_drag_motion(GdkDragContext* context, guint time);
  void on_drag_leave();
  void on_drag_drop(GdkDragContext* context, guint time);
  void on_drag_data(GdkDragContext* context, GtkSelectionData* data, guint time);

  const WindowContent& content() const { return content_; }
  // The first termination signal is the program's to handle; from then on
  // the default action holds again, so that another one ends the process at
  // once, also while the exit keeps the work outside the loop.
  void termination(int signal);
  bridge::MainQueue& queue() { return *queue_; }

 private:
  void create_context();
  void run_host_call(const bridge::PageMessage& message, const config::Grant& grant,
                     const std::shared_ptr<shell::commands::Reply>& reply);
  void notice_drag(const char* type, const std::vector<std::string>* paths);
  // Whether the page can hear the event: an embedded page, a UTF-8 payload.
  bool page_hears(const std::string& event, const std::string& payload) const;
  // Hands an event the page hears to it; `done` is called once it finished with it.
  void send_event(const std::string& event, std::string payload, GAsyncReadyCallback done,
                  gpointer done_data);

  WindowContent content_;
  WindowOptions options_;
  shell::commands::Shell* shell_ = nullptr;
  std::shared_ptr<bridge::MainQueue> queue_;
  WindowEvents events_;

  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::atomic<bool> window_alive_{false};
  std::atomic<bool> running_{false};
  int exit_code_ = 0;

  std::function<void(int)> on_signal_;
  std::vector<guint> signal_sources_;

  std::mutex kmesh_lock_;
  std::shared_ptr<const shell::commands::SchemeHandler> kmesh_handler_;

  bridge::ChangeDeliveries changes_;  // main thread
  // The allocator's trim once the models' changes have paused (main thread).
  guint trim_source_ = 0;
  void trim_when_quiet();
  std::uint64_t last_ticket_ = 0;  // of the answers handed over as a call's arguments (main thread)

  bool page_given_up_ = false;  // the page ended again soon after a reload and was not reloaded
 public:
  guint reload_source_ = 0;  // the pending reload of a page whose process ended

 private:
  bool fullscreen_ = false;
  int last_width_ = -1, last_height_ = -1;
  std::optional<GdkEventButton> last_press_;

  // Drag state: entered on the first motion, dropping between drop and data.
  bool drag_entered_ = false;
  bool drag_enter_pending_ = false;
  bool dropping_ = false;
};

}  // namespace vantorel::apps::desktop::window
