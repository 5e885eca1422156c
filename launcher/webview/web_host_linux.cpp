#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "common/text/utf.h"
#include "launcher/queue/ui_queue.h"
#include "launcher/webview/json_syntax.h"
#include "launcher/webview/page_shim.h"
#include "launcher/webview/web_host.h"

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

// A string the page posted becomes a command message on the UI queue; the command runs on a later
// turn of the main loop, never inside WebKit's signal. Anything but a string is dropped.
void OnPageMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  PostToUi(BRIDGE_FROM_PAGE, text);
  g_free(text);
}

// alert, confirm and prompt show nothing: confirm answers false, prompt answers null.
gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer) { return TRUE; }

gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer) {
  return IsBrowserShortcut(event->keyval, event->state) ? TRUE : FALSE;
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

WebKitSettings* MakeSettings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  // The page is a small, mostly still interface: painting it on the CPU costs about 80 MiB less
  // than GPU compositing and starts sooner, and on machines that only have a software GL
  // renderer, compositing made animations stall for seconds.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

}  // namespace

bool IsBrowserShortcut(unsigned key_value, unsigned modifier_state) {
  const bool control = (modifier_state & GDK_CONTROL_MASK) != 0;
  const bool shift = (modifier_state & GDK_SHIFT_MASK) != 0;
  switch (key_value) {
    case GDK_KEY_F5:
    case GDK_KEY_F12:
    case GDK_KEY_Refresh:
    case GDK_KEY_Reload:
    case GDK_KEY_ZoomIn:
    case GDK_KEY_ZoomOut:
      return true;
    default:
      break;
  }
  if (!control) return false;
  switch (gdk_keyval_to_lower(key_value)) {
    case GDK_KEY_r:     // reload
    case GDK_KEY_f:     // find
    case GDK_KEY_g:     // find again
    case GDK_KEY_p:     // print
    case GDK_KEY_u:     // view source
    case GDK_KEY_plus:  // zoom
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_0:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
      return true;
    case GDK_KEY_i:  // developer tools
    case GDK_KEY_j:
    case GDK_KEY_c:
      return shift;
    default:
      return false;
  }
}

bool WebHost::Start(GtkWidget* window, const WebHostOptions& options, WebHostEvents events,
                    std::string& error) {
  page_ = std::string(options.page);
  events_ = std::move(events);

  const std::string data_folder = PathToUtf8(options.data_folder);
  const std::string cache_folder = PathToUtf8(options.data_folder / "cache");
  WebKitWebsiteDataManager* data_manager =
      webkit_website_data_manager_new("base-data-directory", data_folder.c_str(),
                                      "base-cache-directory", cache_folder.c_str(), nullptr);
  if (data_manager == nullptr) {
    error = kEnvironmentCallFailed;
    return false;
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  if (context == nullptr) {
    error = kEnvironmentFailed;
    return false;
  }

  // One document served from memory: the caches of a browser would only cost memory.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, kPageScheme, ServePage, &page_, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* shim = webkit_user_script_new(
      std::string(PageShimScript()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, shim);
  webkit_user_script_unref(shim);
  g_signal_connect(content,
                   (std::string("script-message-received::") + kPageMessageHandlerName).c_str(),
                   G_CALLBACK(OnPageMessage), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, kPageMessageHandlerName);

  WebKitSettings* settings = MakeSettings();
  GtkWidget* view = GTK_WIDGET(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
      settings, "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  if (view == nullptr) {
    g_object_unref(context);
    error = kControllerFailed;
    return false;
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
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), &events_);
  g_signal_connect(view, "close", G_CALLBACK(OnViewClose), &events_);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated),
                   &page_restarts_);

  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  view_ = view;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), kStartPage);
  return true;
}

int32_t WebHost::PostWebMessageAsJson(std::string_view json) {
  if (view_ == nullptr || !IsValidJson(json)) return kPostInvalidArgument;
  const std::string script = PageDeliveryScript(json);
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view_), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  return kPostOk;
}

}  // namespace quellix
