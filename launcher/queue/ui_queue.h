// Platform seam: hands a message (kind + text) from any thread to the UI thread, in order.
// The shell installs the real queue (GLib main context on Linux, PostMessageW on Windows);
// producers only ever call PostToUi.
#pragma once

#include <string>

namespace quellix {

enum BridgeKind : int {
  BRIDGE_FROM_PAGE = 0,         // a page command
  BRIDGE_TO_PAGE = 1,           // JSON for the page, logged
  BRIDGE_TO_PAGE_AND_SHOW = 2,  // show and raise the window, then post the JSON
};

class IUiQueue {
 public:
  virtual ~IUiQueue() = default;
  // Takes ownership of the text; the receiver frees it on every path.
  virtual void Post(int kind, std::string text) = 0;
};

// The queue messages go to; nullptr (the default) drops them.
void SetUiQueue(IUiQueue* queue);
void PostToUi(int kind, std::string text);

}  // namespace quellix
