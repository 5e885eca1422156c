// Platform seam: one launcher per user. On Linux an abstract Unix socket named after the lock and
// the user is both the lock (only one process can bind the name) and the channel through which a
// second instance asks the first to restore and raise its window. Abstract names carry no
// permissions, so both ends check the other's credentials: a name held by another user's process
// is not our lock, and wake-up requests from other users are ignored. On Windows: the named mutex
// "Global\<name>", created owned and held until the instance ends, and a second instance that
// restores and raises the first one's window itself.
#pragma once

#include <string>

namespace quellix {

inline constexpr char kSingleInstanceName[] = "QuellixLauncherMutex";

enum class InstanceRole {
  kFirst,     // this process holds the lock; wake-up requests arrive on WakeFd()
  kSecond,    // another instance holds it and has been asked to show itself
  kUnlocked,  // the lock could not be made (or another user holds the name): run without it
};

class SingleInstance {
 public:
  explicit SingleInstance(std::string name = kSingleInstanceName);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  InstanceRole Acquire();

  // For the first instance: a descriptor that becomes readable when a wake-up request waits;
  // -1 otherwise.
  int WakeFd() const { return listen_fd_; }
  // Takes every waiting request; true when at least one came from this user.
  bool TakeWakeRequests();

  // The abstract socket name for a lock name and a user (Linux).
  static std::string AddressFor(const std::string& name, unsigned user_id);

 private:
  std::string name_;
  int listen_fd_ = -1;
#ifdef _WIN32
  void* mutex_ = nullptr;  // the named mutex, owned while this instance runs
#endif
};

}  // namespace quellix
