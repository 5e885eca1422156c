#include <errno.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "launcher/app/single_instance.h"

namespace quellix {
namespace {

// The user on the other end of a connected socket, or false when it cannot be told.
bool PeerIsThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == geteuid();
}

// An abstract address: a leading zero byte, then the name (no file on disk, gone with the process).
socklen_t MakeAddress(const std::string& name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  const size_t length = std::min(name.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, name.data(), length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

enum class Holder { kThisUser, kOtherUser, kUnknown };

// Asks the holder to show its window. Failure to reach it (still starting, or stuck) changes
// nothing: the second instance exits all the same. A holder of another user gets nothing.
Holder SendWakeRequest(const std::string& address_name) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Holder::kUnknown;
  sockaddr_un address;
  const socklen_t length = MakeAddress(address_name, address);
  Holder holder = Holder::kUnknown;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
    // The peer of a connected socket is the process that listens on the name.
    holder = PeerIsThisUser(fd) ? Holder::kThisUser : Holder::kOtherUser;
    if (holder == Holder::kThisUser) {
      const char request = 'R';
      [[maybe_unused]] const ssize_t sent = send(fd, &request, 1, MSG_NOSIGNAL);
    }
  }
  close(fd);
  return holder;
}

}  // namespace

std::string SingleInstance::AddressFor(const std::string& name, unsigned user_id) {
  return name + "-" + std::to_string(user_id);
}

SingleInstance::SingleInstance(std::string name)
    : name_(AddressFor(name, static_cast<unsigned>(geteuid()))) {}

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
    // Only our own launcher makes this the second instance; a name taken by another user (or a
    // holder that cannot be reached) must not stop this launcher from starting.
    return SendWakeRequest(name_) == Holder::kThisUser ? InstanceRole::kSecond
                                                       : InstanceRole::kUnlocked;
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
    // The connection itself is the request; its content is not needed. Other users may connect
    // to an abstract name but may not raise this user's window.
    if (PeerIsThisUser(client)) any = true;
    close(client);
  }
  return any;
}

}  // namespace quellix
