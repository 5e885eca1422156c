#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include "common/text/utf.h"
#include "launcher/log/diagnostic_log.h"
#include "launcher/queue/ui_queue.h"
#include "launcher/webview/browser_shortcuts.h"
#include "launcher/webview/json_syntax.h"
#include "launcher/webview/page_origin.h"
#include "launcher/webview/page_shim.h"
#include "launcher/webview/web_host.h"
#include "launcher/webview/web_process_tuning.h"

#include <string>

namespace quellix {
namespace {

constexpr char kApplicationName[] = "QuellixLauncher";

// Serves the page for every path under the origin, as one in-memory document.
void ServePage(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* page = static_cast<const std::string*>(user_data);
  GInputStream* stream =
      g_memory_input_stream_new_from_data(page->data(), static_cast<gssize>(page->size()), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(page->size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, "text/html");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

std::string ViewUri(WebKitWebView* view) {
  const gchar* uri = webkit_web_view_get_uri(view);
  return uri != nullptr ? uri : "";
}

// A string the page posted becomes a command message on the UI queue; the command runs on a later
// turn of the main loop, never inside WebKit's signal. Anything but a string is dropped, and so is
// everything from a document that is not the launcher's page (the message channel is reachable
// from any document the view shows).
void OnPageMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer user_data) {
  auto* host = static_cast<WebHost*>(user_data);
  if (!host->IsReady()) return;
  const std::string uri = ViewUri(WEBKIT_WEB_VIEW(host->view().value));
  if (!IsLauncherPageUri(uri)) {
    LogHost("[WebHost] Message from a document outside the launcher's page dropped: " + uri);
    return;
  }
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  PostToUi(BRIDGE_FROM_PAGE, text);
  g_free(text);
}

// A web link the user followed goes to the user's own browser; the view stays on the page.
void OpenInUserBrowser(WebKitWebView* view, const std::string& uri) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* window = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  // The browser is the user's program: it runs with the user's environment, without the tuning
  // meant for the launcher's web processes.
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(
      window != nullptr ? gtk_widget_get_display(GTK_WIDGET(window)) : gdk_display_get_default());
  gdk_app_launch_context_set_timestamp(context, GDK_CURRENT_TIME);
  if (window != nullptr) {
    gdk_app_launch_context_set_screen(context, gtk_window_get_screen(window));
  }
  for (const std::string& name : TuningAddedToEnvironment()) {
    g_app_launch_context_unsetenv(G_APP_LAUNCH_CONTEXT(context), name.c_str());
  }
  GError* error = nullptr;
  const gboolean opened =
      g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(context), &error);
  g_object_unref(context);
  if (!opened) {
    LogHost("[WebHost] Could not open the link in the browser: " + uri + " (" +
            (error != nullptr ? error->message : "unknown error") + ")");
  }
  if (error != nullptr) g_error_free(error);
}

// The view only ever shows the launcher's origin. Anything else (a dropped link, a script or a
// link leaving the page, a new window) is refused; a web link the user clicked opens in the
// user's browser instead.
gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: WebKit's default
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const gchar* uri_text = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string uri = uri_text != nullptr ? uri_text : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && IsLauncherPageUri(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  const bool followed_by_user =
      webkit_navigation_action_is_user_gesture(action) &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (followed_by_user && IsBrowserLink(uri)) {
    OpenInUserBrowser(view, uri);
  } else {
    LogHost("[WebHost] Navigation outside the launcher's page refused: " + uri);
  }
  return TRUE;
}

// No other window ever opens (the policy above already refused the navigation).
GtkWidget* OnCreateWebView(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void OnViewDestroyed(GtkWidget* view, gpointer user_data) {
  auto* host = static_cast<WebHost*>(user_data);
  // The content manager may outlive the widget by a moment; its messages have nowhere to go now.
  g_signal_handlers_disconnect_by_data(
      webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view)), host);
  g_signal_handlers_disconnect_by_data(view, host);
  host->ForgetView();
}

// alert, confirm and prompt show nothing: confirm answers false, prompt answers null.
gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer) { return TRUE; }

NamedKey NamedKeyFromGdk(guint key_value) {
  switch (key_value) {
    case GDK_KEY_F5:
      return NamedKey::kF5;
    case GDK_KEY_F12:
      return NamedKey::kF12;
    case GDK_KEY_Refresh:
      return NamedKey::kRefresh;
    case GDK_KEY_Reload:
      return NamedKey::kReload;
    case GDK_KEY_ZoomIn:
      return NamedKey::kZoomIn;
    case GDK_KEY_ZoomOut:
      return NamedKey::kZoomOut;
    default:
      return NamedKey::kNone;
  }
}

KeyPress KeyPressFromGdk(const GdkEventKey& event) {
  KeyPress key;
  key.named = NamedKeyFromGdk(event.keyval);
  // Keypad keys give their digits and signs here, so Ctrl with keypad + - 0 zooms as well.
  key.character = static_cast<char32_t>(gdk_keyval_to_unicode(gdk_keyval_to_lower(event.keyval)));
  key.control = (event.state & GDK_CONTROL_MASK) != 0;
  key.shift = (event.state & GDK_SHIFT_MASK) != 0;
  return key;
}

gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer) {
  return IsBrowserShortcut(KeyPressFromGdk(*event)) ? TRUE : FALSE;
}

// Start-up leaves freed memory in this process's heap; once the page is up it goes back.
void OnLoadFinishedTrim(WebKitWebView*, WebKitLoadEvent load_event, gpointer) {
  if (load_event == WEBKIT_LOAD_FINISHED) malloc_trim(0);
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent load_event, gpointer user_data) {
  if (load_event != WEBKIT_LOAD_FINISHED) return;
  auto* events = static_cast<WebHostEvents*>(user_data);
  if (events->load_finished) events->load_finished();
}

void OnViewClose(WebKitWebView*, gpointer user_data) {
  auto* events = static_cast<WebHostEvents*>(user_data);
  if (events->close_requested) events->close_requested();
}

// A crashed or killed web process leaves the window blank: load the page again, a few times at
// most, so that a page that brings its process down every time cannot keep the launcher busy.
constexpr int kMaxPageRestarts = 3;

void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer user_data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  int* restarts = static_cast<int*>(user_data);
  if (*restarts >= kMaxPageRestarts) return;
  ++*restarts;
  webkit_web_view_load_uri(view, kStartPage);
}

// The automation session drives the launcher's one view.
WebKitWebView* OnAutomationCreateWebView(WebKitAutomationSession*, gpointer user_data) {
  return WEBKIT_WEB_VIEW(user_data);
}

void OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer user_data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kApplicationName);
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(OnAutomationCreateWebView), user_data);
}

// One local page that plays no media, draws no 3D and never goes back or forward: the features it
// does not use stay off, so the web process neither sets them up nor keeps their state.
WebKitSettings* MakeSettings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_encrypted_media(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_site_specific_quirks(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  // The page is a small, mostly still interface: painting it on the CPU costs about 80 MiB less
  // than GPU compositing and starts sooner, and on machines that only have a software GL
  // renderer, compositing made animations stall for seconds.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

// The page needs a few tens of MiB; past that the web engine frees its caches and collects
// garbage (a kill threshold of 0: the process is never ended for its size).
WebKitMemoryPressureSettings* MakeMemoryPressureSettings() {
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, 100);
  webkit_memory_pressure_settings_set_kill_threshold(pressure, 0);
  webkit_memory_pressure_settings_set_poll_interval(pressure, 1);
  return pressure;
}

}  // namespace

WebHost::~WebHost() {
  // Normally the view went with its window; if not, its signals must not reach this object.
  if (view_) g_signal_handlers_disconnect_by_data(view_.value, this);
}

Status WebHost::Start(NativeHandle native_window, const WebHostOptions& options,
                      WebHostEvents events) {
  GtkWidget* window = static_cast<GtkWidget*>(native_window.value);
  page_ = std::string(options.page);
  events_ = std::move(events);

  WebKitMemoryPressureSettings* pressure = MakeMemoryPressureSettings();
  webkit_website_data_manager_set_memory_pressure_settings(pressure);  // the network process

  const std::string data_folder = PathToUtf8(options.data_folder);
  const std::string cache_folder = PathToUtf8(options.data_folder / "cache");
  WebKitWebsiteDataManager* data_manager =
      webkit_website_data_manager_new("base-data-directory", data_folder.c_str(),
                                      "base-cache-directory", cache_folder.c_str(), nullptr);
  if (data_manager == nullptr) {
    webkit_memory_pressure_settings_free(pressure);
    return MakeError(ErrorCategory::kSystem, kEnvironmentCallFailed);
  }
  WebKitWebContext* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager,
                   "memory-pressure-settings", pressure, nullptr));  // the web processes
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data_manager);
  if (context == nullptr) {
    return MakeError(ErrorCategory::kSystem, kEnvironmentFailed);
  }

  // One document served from memory: the caches of a browser would only cost memory.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, kPageScheme, ServePage, &page_, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The bridge scripts go into the launcher's own page and nowhere else. The message handler
  // lives only in a script world of the launcher's own: WebKit makes a handler of the page's
  // world reachable from every frame, and its messages do not say which frame sent them.
  const gchar* const page_only[] = {kPageUrlPattern, nullptr};
  WebKitUserScript* shim = webkit_user_script_new(
      std::string(PageShimScript()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, page_only, nullptr);
  webkit_user_content_manager_add_script(content, shim);
  webkit_user_script_unref(shim);
  WebKitUserScript* sender = webkit_user_script_new_for_world(
      std::string(BridgeSenderScript()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorldName, page_only, nullptr);
  webkit_user_content_manager_add_script(content, sender);
  webkit_user_script_unref(sender);
  g_signal_connect(content,
                   (std::string("script-message-received::") + kPageMessageHandlerName).c_str(),
                   G_CALLBACK(OnPageMessage), this);
  webkit_user_content_manager_register_script_message_handler_in_world(
      content, kPageMessageHandlerName, kBridgeWorldName);

  WebKitSettings* settings = MakeSettings();
  GtkWidget* view = GTK_WIDGET(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
      settings, "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  if (view == nullptr) {
    g_object_unref(context);
    return MakeError(ErrorCategory::kSystem, kControllerFailed);
  }

  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(OnAutomationStarted), view);
  }
  // The view holds the context from here on; the launcher keeps both until it ends.
  g_object_unref(context);

  const GdkRGBA background = {14.0 / 255.0, 14.0 / 255.0, 14.0 / 255.0, 1.0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
  g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(OnKeyPress), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(OnCreateWebView), nullptr);
  g_signal_connect(view, "destroy", G_CALLBACK(OnViewDestroyed), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), &events_);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadFinishedTrim), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(OnViewClose), &events_);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated),
                   &page_restarts_);

  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  view_ = NativeHandle{view};
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), kStartPage);
  return Status::Ok();
}

Status WebHost::PostWebMessageAsJson(std::string_view json) {
  if (!view_ || !IsValidJson(json)) return PostRefused(kPostInvalidArgument);
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_.value);
  // Replies belong to the launcher's page only (it may be between two of its own documents).
  if (!IsLauncherPageUri(ViewUri(view))) return PostRefused(kPostInvalidArgument);
  const std::string script = PageDeliveryScript(json);
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return Status::Ok();
}

}  // namespace quellix
