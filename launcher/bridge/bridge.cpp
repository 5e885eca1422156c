/*
 * Carries out each UI-queue message on the UI thread: page-bound JSON is posted to the web host,
 * and anything else is treated as a page command, matched by text fragment and turned into window
 * calls or component calls. Readiness of the web host is checked before every post, so nothing is
 * queued for later. Replies made here go straight to the page, while update results arrive later
 * as new queue messages.
 */
#include "launcher/bridge/bridge.h"

#include "common/text/number_text.h"
#include "launcher/bridge/json_fields.h"
#include "launcher/bridge/page_messages.h"
#include "launcher/bridge/page_protocol.h"
#include "launcher/log/debug_stream.h"
#include "launcher/log/diagnostic_log.h"
#include "launcher/queue/ui_queue.h"

namespace quellix {
namespace {

namespace p = page_protocol;

// The page writes compact JSON, so a command is recognised by its exact "cmd":"name" text.
bool IsCommand(std::string_view text, std::string_view name) {
  // The fragment is the key, a colon and the quoted name with no white space, so "cmd":
  // "closeLauncher" or a different letter case never matches.
  return ContainsFragment(text,
                          "\"" + std::string(p::kCommandKey) + "\":\"" + std::string(name) + "\"");
}

}  // namespace

// Only references are kept: the window, web host and components must outlive the bridge.
Bridge::Bridge(IMainWindow& window, IWebHost& web_host, IBridgeComponents& components)
    : window_(window), web_host_(web_host), components_(components) {}

// Every kind other than the two page-bound kinds is a command, including 0 and negative values.
void Bridge::HandleMessage(int kind, std::string text) {
  if (kind == BRIDGE_TO_PAGE) {
    ForwardToPage(text);
    return;
  }
  if (kind == BRIDGE_TO_PAGE_AND_SHOW) {
    // Showing comes before the post, and it happens even when the view is not ready.
    window_.ShowAndRaise();
    // The page learns the engine's state from this message; a refusal has no log line of its own.
    if (web_host_.IsReady()) static_cast<void>(web_host_.PostWebMessageAsJson(text));
    return;
  }
  DispatchCommand(text);
}

void Bridge::ForwardToPage(const std::string& json) {
  // The line is written before the readiness check, so a dropped message still leaves its
  // forwarding line in the log.
  LogHost("[WndProc] Forwarding message to WebView2: " + json);
  if (!web_host_.IsReady()) {
    LogHost("[WndProc] WebView2 not ready, message dropped!");
    return;
  }
  const Status posted = web_host_.PostWebMessageAsJson(json);
  if (!posted) {
    // The code is printed as a signed 32-bit number, so 0x80070057 appears as -2147024809.
    LogHost("[WndProc] PostWebMessageAsJson failed. HRESULT: " +
            FormatInteger(posted.error().code));
  }
}

// The checks run in this fixed order and only the first match runs, so one message never triggers
// two actions; text carrying both closeLauncher and a nested minimizeLauncher only minimises.
void Bridge::DispatchCommand(std::string_view command) {
  if (IsCommand(command, p::kMinimizeLauncher)) {
    window_.Minimize();
  } else if (IsCommand(command, p::kCloseLauncher)) {
    window_.Destroy();
  } else if (IsCommand(command, p::kStartDrag)) {
    window_.StartDrag();
  } else if (IsCommand(command, p::kStartUpdate)) {
    StartEngineUpdate(command);
  } else if (IsCommand(command, p::kStartLauncherUpdate)) {
    StartLauncherUpdate(command);
  } else if (IsCommand(command, p::kApplyEngineUpdate)) {
    ApplyEngineUpdate();
  } else if (IsCommand(command, p::kStartEnvironmentCheck)) {
    CheckEnvironment();
  } else if (IsCommand(command, p::kLaunchEngine)) {
    LaunchEngine(command);
  }
}

void Bridge::StartEngineUpdate(std::string_view command) {
  UpdateRequest request;
  // Only the URL has escaped slashes removed; the other strings are kept as extracted.
  request.download_url = CleanDownloadUrl(ExtractJsonString(command, p::kDownloadUrl));
  request.version = ExtractJsonString(command, p::kVersion);
  request.gpu_variant = ExtractJsonString(command, p::kGpuVariant);
  request.checksum_sha256 = ExtractJsonString(command, p::kChecksumSha256);
  request.uncompressed_size = ExtractJsonUnsigned(command, p::kUncompressedSizeBytes);
  request.is_delta = ExtractIsDelta(command);
  // All fields are extracted before this check; an empty or missing URL starts no task and nothing
  // is sent to the page.
  if (request.download_url.empty()) {
    WriteDebugStream("[Launcher Host] Empty download URL in startUpdate command.\n");
    return;
  }
  if (!components_.StartUpdate(/*is_launcher=*/false, request)) {
    WriteDebugStream("[Launcher Host] Failed to start update manager task.\n");
  }
}

void Bridge::StartLauncherUpdate(std::string_view command) {
  UpdateRequest request;
  request.download_url = CleanDownloadUrl(ExtractJsonString(command, p::kDownloadUrl));
  request.version = ExtractJsonString(command, p::kVersion);
  // The page's own gpuVariant field is ignored for launcher updates.
  request.gpu_variant = p::kLauncherVariant;
  request.checksum_sha256 = ExtractJsonString(command, p::kChecksumSha256);
  request.uncompressed_size = ExtractJsonUnsigned(command, p::kUncompressedSizeBytes);
  request.is_delta = false;  // a launcher package is never a delta
  if (request.download_url.empty()) {
    WriteDebugStream("[Launcher Host] Empty download URL in startLauncherUpdate command.\n");
    return;
  }
  if (!components_.StartUpdate(/*is_launcher=*/true, request)) {
    WriteDebugStream("[Launcher Host] Failed to start update manager task for launcher.\n");
  }
}

// The swap waits and retries for seconds; it runs on the update worker, never here. The page's
// reply comes from the task's end (BuildApplyResultMessage, through the UI queue).
void Bridge::ApplyEngineUpdate() { components_.StartApplyStagingUpdate(); }

void Bridge::CheckEnvironment() {
  // The report is gathered synchronously on this thread and answered at once.
  Reply(BuildEnvironmentReportMessage(components_.GatherEnvironmentReport()));
}

void Bridge::LaunchEngine(std::string_view command) {
  // The whole command text is handed over, so the components read their own fields from it.
  if (!components_.LaunchEngine(command)) {
    // On failure the window stays as it is and the page gets no reply.
    window_.ShowErrorBox(kEngineStartFailedText);
    return;
  }
  // The window is hidden before the running message is posted, whether or not the view can receive
  // it.
  window_.Hide();
  Reply(BuildEngineRunningMessage());
}

void Bridge::Reply(const std::string& json) {
  // The post's status is ignored and nothing is logged, unlike ForwardToPage.
  if (web_host_.IsReady()) static_cast<void>(web_host_.PostWebMessageAsJson(json));
}

}  // namespace quellix
