// A real child process that uses a path the way a running engine does: as its working folder,
// through an open file, as its running program, or through a mapped file. For tests of code that
// must notice that a folder is in use. The child is killed when the object goes or on Release().
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace quellix::testing {

enum class HoldKind {
  kWorkingFolder,  // the child works inside the folder
  kOpenFile,       // the child holds a file of the folder open
  kProgramImage,   // the child runs a program copied into the folder
  kMappedFile,     // the child has a shared library copied into the folder mapped
};

class HoldingProcess {
 public:
  // Starts the child holding something inside folder (created files go into it) and waits until
  // it does; Holding() tells whether that worked.
  HoldingProcess(HoldKind kind, const std::filesystem::path& folder);
  ~HoldingProcess();
  HoldingProcess(const HoldingProcess&) = delete;
  HoldingProcess& operator=(const HoldingProcess&) = delete;

  bool Holding() const { return holding_; }
  pid_t pid() const { return pid_; }
  // Kills the child and waits for it; afterwards nothing is held.
  void Release();

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

const char* HoldKindName(HoldKind kind);

}  // namespace quellix::testing
