// What the bridge needs from the rest of the launcher, as interfaces: the main window, the web
// host and the components that carry out commands. The shell supplies the real ones; tests supply
// fakes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result/result.h"
#include "launcher/probe/environment_report.h"

namespace quellix {

class IMainWindow {
 public:
  virtual ~IMainWindow() = default;
  // Normal show (also undoes hiding and minimising), then bring to the foreground.
  virtual void ShowAndRaise() = 0;
  virtual void Hide() = 0;
  virtual void Minimize() = 0;
  // Destroys the window; the main loop ends with exit code 0.
  virtual void Destroy() = 0;
  // Moves the window with the pointer while the mouse button that the page saw is held.
  virtual void StartDrag() = 0;
  // A modal message box with the caption "Error", the error icon and an OK button.
  virtual void ShowErrorBox(const std::string& text) = 0;
};

// A refused post carries the platform's HRESULT as its code: the log writes that number.
inline constexpr int32_t kPostInvalidArgument = static_cast<int32_t>(0x80070057u);
inline Status PostRefused(int32_t hresult) {
  return MakeError(ErrorCategory::kSystem, "PostWebMessageAsJson refused the message", hresult);
}

class IWebHost {
 public:
  virtual ~IWebHost() = default;
  // False until the view exists (then messages for the page are dropped).
  virtual bool IsReady() const = 0;
  // Hands JSON text to the page, which receives the parsed value; refused (`PostRefused`) when,
  // for example, the text is not valid JSON.
  virtual Status PostWebMessageAsJson(std::string_view json) = 0;
};

struct UpdateRequest {
  std::string download_url;
  std::string version;
  std::string gpu_variant;  // "launcher" for a launcher update
  std::string checksum_sha256;
  uint64_t uncompressed_size = 0;
  bool is_delta = false;
};

class IBridgeComponents {
 public:
  virtual ~IBridgeComponents() = default;
  // Creates the strategy for (is_launcher, is_delta) and starts an update task with it and the
  // process-wide progress observer. False when the task was refused.
  virtual bool StartUpdate(bool is_launcher, const UpdateRequest& request) = 0;
  // Starts the staging swap as a task of the update manager; the page's reply
  // (BuildApplyResultMessage) reaches it through the UI queue when the swap has ended. A refused
  // start is logged and the page hears nothing: the running task answers it.
  virtual void StartApplyStagingUpdate() = 0;
  // The installed engine version ("0.0.0" when unreadable).
  virtual std::string ReadEngineVersion() = 0;
  // The facts of the environment report (the bridge writes the message).
  virtual EnvironmentReport GatherEnvironmentReport() = 0;
  // Starts the engine for a "launchEngine" command; true when its process was started (its exit
  // watcher then reports the end with kind 2).
  virtual bool LaunchEngine(std::string_view command) = 0;
};

}  // namespace quellix
