// An X server of the test's own (Xvfb on a display number it picks itself), for tests that need a
// real window or web view. Start() sets DISPLAY (and the X11 backend for GDK) for the process.
#pragma once

#include <sys/types.h>

namespace quellix::testing {

class XServer {
 public:
  XServer() = default;
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // False when Xvfb could not be started.
  bool Start();

 private:
  pid_t pid_ = -1;
};

}  // namespace quellix::testing
