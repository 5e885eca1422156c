#include "tests/support/x_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quellix::testing {
namespace {

// Opens an X connection to DISPLAY's abstract socket, as a client library does, and closes it
// again: true when the server accepted the client (its reply starts with 1, Success).
bool ConnectAndLeave() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] != ':') return false;
  const std::string name = std::string("/tmp/.X11-unix/X") + (display + 1);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const timeval patience{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  bool accepted = false;
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
    // Little-endian, protocol 11.0, no authorisation.
    const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    unsigned char status = 0;
    accepted = write(fd, setup, sizeof setup) == static_cast<ssize_t>(sizeof setup) &&
               read(fd, &status, 1) == 1 && status == 1;
  }
  close(fd);
  return accepted;
}

// Test programs open and close one display connection after another (a window per test), each
// right after the last one left: the server must take every one of them.
TEST(XServerTest, TakesEachClientRightAfterTheLastOneLeft) {
  XServer server;
  ASSERT_TRUE(server.Start());
  int refused = 0;
  for (int i = 0; i < 500; ++i) refused += ConnectAndLeave() ? 0 : 1;
  EXPECT_EQ(refused, 0) << "of 500 clients";
}

}  // namespace
}  // namespace quellix::testing
