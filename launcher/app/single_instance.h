// Platform seam: one launcher per machine. On Linux an abstract Unix socket named after the lock is
// both the lock (only one process can bind the name) and the channel through which a second
// instance asks the first to restore and raise its window. On Windows: a named mutex and a search
// for the first instance's window.
#pragma once

#include <string>

namespace quellix {

inline constexpr char kSingleInstanceName[] = "QuellixLauncherMutex";

enum class InstanceRole {
  kFirst,     // this process holds the lock; wake-up requests arrive on WakeFd()
  kSecond,    // another instance holds it and has been asked to show itself
  kUnlocked,  // the lock could not be made for another reason: run without it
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
  // Takes every waiting request; true when at least one was there.
  bool TakeWakeRequests();

 private:
  std::string name_;
  int listen_fd_ = -1;
};

}  // namespace quellix
