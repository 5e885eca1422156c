#include "launcher/bridge/bridge.h"

#include "common/text/utf.h"
#include "launcher/bridge/json_fields.h"
#include "launcher/log/debug_stream.h"
#include "launcher/log/diagnostic_log.h"
#include "launcher/queue/ui_queue.h"

namespace quellix {

Bridge::Bridge(IMainWindow& window, IWebHost& web_host, IBridgeComponents& components)
    : window_(window), web_host_(web_host), components_(components) {}

void Bridge::HandleMessage(int kind, std::string text) {
  if (kind == BRIDGE_TO_PAGE) {
    ForwardToPage(text);
    return;
  }
  if (kind == BRIDGE_TO_PAGE_AND_SHOW) {
    window_.ShowAndRaise();
    if (web_host_.IsReady()) web_host_.PostWebMessageAsJson(text);
    return;
  }
  DispatchCommand(text);
}

void Bridge::ForwardToPage(const std::string& json) {
  LogHost("[WndProc] Forwarding message to WebView2: " + json);
  if (!web_host_.IsReady()) {
    LogHost("[WndProc] WebView2 not ready, message dropped!");
    return;
  }
  const int32_t result = web_host_.PostWebMessageAsJson(json);
  if (result < 0) {
    LogHost("[WndProc] PostWebMessageAsJson failed. HRESULT: " + std::to_string(result));
  }
}

void Bridge::DispatchCommand(std::string_view command) {
  if (ContainsFragment(command, "\"cmd\":\"minimizeLauncher\"")) {
    window_.Minimize();
  } else if (ContainsFragment(command, "\"cmd\":\"closeLauncher\"")) {
    window_.Destroy();
  } else if (ContainsFragment(command, "\"cmd\":\"startDrag\"")) {
    window_.StartDrag();
  } else if (ContainsFragment(command, "\"cmd\":\"startUpdate\"")) {
    StartEngineUpdate(command);
  } else if (ContainsFragment(command, "\"cmd\":\"startLauncherUpdate\"")) {
    StartLauncherUpdate(command);
  } else if (ContainsFragment(command, "\"cmd\":\"applyEngineUpdate\"")) {
    ApplyEngineUpdate();
  } else if (ContainsFragment(command, "\"cmd\":\"startEnvironmentCheck\"")) {
    CheckEnvironment();
  } else if (ContainsFragment(command, "\"cmd\":\"launchEngine\"")) {
    LaunchEngine(command);
  }
}

void Bridge::StartEngineUpdate(std::string_view command) {
  UpdateRequest request;
  request.download_url = CleanDownloadUrl(ExtractJsonString(command, "downloadUrl"));
  request.version = ExtractJsonString(command, "version");
  request.gpu_variant = ExtractJsonString(command, "gpuVariant");
  request.checksum_sha256 = ExtractJsonString(command, "checksumSha256");
  request.uncompressed_size = ExtractJsonUnsigned(command, "uncompressedSizeBytes");
  request.is_delta = ExtractIsDelta(command);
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
  request.download_url = CleanDownloadUrl(ExtractJsonString(command, "downloadUrl"));
  request.version = ExtractJsonString(command, "version");
  request.gpu_variant = "launcher";
  request.checksum_sha256 = ExtractJsonString(command, "checksumSha256");
  request.uncompressed_size = ExtractJsonUnsigned(command, "uncompressedSizeBytes");
  request.is_delta = false;  // a launcher package is never a delta
  if (request.download_url.empty()) {
    WriteDebugStream("[Launcher Host] Empty download URL in startLauncherUpdate command.\n");
    return;
  }
  if (!components_.StartUpdate(/*is_launcher=*/true, request)) {
    WriteDebugStream("[Launcher Host] Failed to start update manager task for launcher.\n");
  }
}

std::string BuildApplyReply(bool applied, std::string_view engine_version) {
  if (!applied) return kApplyFailedMessage;
  // The version file's text is escaped so that an odd file cannot break the page's JSON.
  return kApplySucceededPrefix + JsonEscape(engine_version) + "\"}";
}

// The swap waits and retries for seconds; it runs on the update worker, never here.
void Bridge::ApplyEngineUpdate() { components_.StartApplyStagingUpdate(); }

void Bridge::CheckEnvironment() { Reply(components_.BuildEnvironmentReport()); }

void Bridge::LaunchEngine(std::string_view command) {
  if (!components_.LaunchEngine(command)) {
    window_.ShowErrorBox(kEngineStartFailedText);
    return;
  }
  window_.Hide();
  Reply(kEngineRunningMessage);
}

void Bridge::Reply(const std::string& json) {
  if (web_host_.IsReady()) web_host_.PostWebMessageAsJson(json);
}

}  // namespace quellix
