#include "tests/support/x_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace quellix::testing {

bool XServer::Start() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  pid_ = fork();
  if (pid_ == 0) {
    close(pipe_fds[0]);
    const std::string fd = std::to_string(pipe_fds[1]);
    // No reset when the last client leaves: a resetting server refuses the next one, and tests
    // open one window after another.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  std::string display;
  char c = 0;
  while (pid_ > 0 && read(pipe_fds[0], &c, 1) == 1 && c != '\n') display += c;
  close(pipe_fds[0]);
  if (pid_ < 0 || display.empty()) return false;
  setenv("DISPLAY", (":" + display).c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  return true;
}

XServer::~XServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace quellix::testing
