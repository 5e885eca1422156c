#include <errno.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "launcher/app/single_instance.h"

namespace quellix {
namespace {

// An abstract address: a leading zero byte, then the name (no file on disk, gone with the process).
socklen_t MakeAddress(const std::string& name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  const size_t length = std::min(name.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, name.data(), length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// Asks the holder to show its window. Failure (the holder is still starting, or stuck) changes
// nothing: the second instance exits all the same.
void SendWakeRequest(const std::string& name) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_un address;
  const socklen_t length = MakeAddress(name, address);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
    const char request = 'R';
    [[maybe_unused]] const ssize_t sent = send(fd, &request, 1, MSG_NOSIGNAL);
  }
  close(fd);
}

}  // namespace

SingleInstance::SingleInstance(std::string name) : name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
  if (listen_fd_ >= 0) close(listen_fd_);
}

InstanceRole SingleInstance::Acquire() {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return InstanceRole::kUnlocked;
  sockaddr_un address;
  const socklen_t length = MakeAddress(name_, address);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    const int error = errno;
    close(fd);
    if (error != EADDRINUSE) return InstanceRole::kUnlocked;
    SendWakeRequest(name_);
    return InstanceRole::kSecond;
  }
  // Should listen fail, the bound name still serves as the lock; requests then go unanswered.
  listen(fd, 8);
  listen_fd_ = fd;
  return InstanceRole::kFirst;
}

bool SingleInstance::TakeWakeRequests() {
  if (listen_fd_ < 0) return false;
  bool any = false;
  for (;;) {
    const int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) break;
    // The connection itself is the request; its content is not needed.
    close(client);
    any = true;
  }
  return any;
}

}  // namespace quellix
