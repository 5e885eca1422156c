// The UI thread's side of the bridge: every message of the UI queue (kind + text) ends here, in the
// order it was posted. Kind 1 goes to the page (logged), kind 2 shows the window first, anything
// else is a page command, recognised by fixed fragments and carried out at once.
#pragma once

#include <string>
#include <string_view>

#include "launcher/bridge/host_ports.h"

namespace quellix {

inline constexpr char kEngineStartFailedText[] = "Failed to start Quellix.exe";

class Bridge {
 public:
  Bridge(IMainWindow& window, IWebHost& web_host, IBridgeComponents& components);

  // One message of the UI queue.
  void HandleMessage(int kind, std::string text);

  // One page command; the first matching fragment wins, unknown commands are ignored.
  void DispatchCommand(std::string_view command);

 private:
  void ForwardToPage(const std::string& json);
  void StartEngineUpdate(std::string_view command);
  void StartLauncherUpdate(std::string_view command);
  void ApplyEngineUpdate();
  void CheckEnvironment();
  void LaunchEngine(std::string_view command);
  // A reply made on the UI thread: posted directly, dropped when the view does not exist.
  void Reply(const std::string& json);

  IMainWindow& window_;
  IWebHost& web_host_;
  IBridgeComponents& components_;
};

}  // namespace quellix
