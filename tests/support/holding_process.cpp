/*
 * Starts a real child that keeps a folder busy in one of four ways, then confirms the hold through
 * /proc before reporting it. The constructor finds a sleep binary (and, for a mapped file, a copy
 * of libm) with FirstExisting and prepares whatever the kind needs inside the folder. It then
 * forks and execs a 300-second sleep, and polls /proc/<pid>/exe, maps and fd/3 until the hold
 * shows. Holding() turns true only after that check. Release, which the destructor also calls,
 * kills the child with SIGKILL and reaps it.
 */
#include "tests/support/holding_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace quellix::testing {
namespace {

namespace fs = std::filesystem;

// fs::canonical fails for a path that does not exist, so the first existing candidate wins, with
// symlinks resolved. An empty path means none exists.
fs::path FirstExisting(std::initializer_list<const char*> candidates) {
  for (const char* candidate : candidates) {
    std::error_code error;
    const fs::path resolved = fs::canonical(candidate, error);
    if (!error) return resolved;
  }
  return {};
}

fs::path SleepProgram() { return FirstExisting({"/usr/bin/sleep", "/bin/sleep"}); }

// Multiarch paths for x86-64 and AArch64, then /lib64. An empty result makes the later copy_file
// fail, so the constructor returns without forking.
fs::path SharedLibrary() {
  return FirstExisting({"/usr/lib/x86_64-linux-gnu/libm.so.6", "/lib/x86_64-linux-gnu/libm.so.6",
                        "/usr/lib/aarch64-linux-gnu/libm.so.6", "/lib64/libm.so.6"});
}

// On error the result is an empty string, which matches no expected path, so the readiness loop
// just tries again.
std::string ReadLinkText(const fs::path& link) {
  std::error_code error;
  return fs::read_symlink(link, error).string();
}

// A plain substring test on each line of the maps file: any mapping whose pathname contains the
// library path counts.
bool MapsContain(pid_t pid, const std::string& path) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(path) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

const char* HoldKindName(HoldKind kind) {
  switch (kind) {
    case HoldKind::kWorkingFolder:
      return "WorkingFolder";
    case HoldKind::kOpenFile:
      return "OpenFile";
    case HoldKind::kProgramImage:
      return "ProgramImage";
    case HoldKind::kMappedFile:
      return "MappedFile";
  }
  return "?";
}

// If no sleep binary is found, the object stays at pid_ -1 and Holding() false; Release then has
// nothing to do.
HoldingProcess::HoldingProcess(HoldKind kind, const fs::path& folder) {
  const fs::path sleep = SleepProgram();
  if (sleep.empty()) return;
  fs::create_directories(folder);
  fs::path program = sleep;
  fs::path held_file = folder / "held.pak";
  fs::path library;
  std::error_code error;
  switch (kind) {
    case HoldKind::kWorkingFolder:
      break;
    case HoldKind::kOpenFile: {
      // The temporary stream creates the file and closes it at the end of the statement; the child
      // opens it again itself.
      std::ofstream(held_file) << "held";
      break;
    }
    case HoldKind::kProgramImage:
      program = folder / "held_program";
      // The sleep binary is copied into the folder, so once exec runs, the child's program image
      // lives there.
      fs::copy_file(sleep, program, fs::copy_options::overwrite_existing, error);
      if (error) return;
      break;
    case HoldKind::kMappedFile:
      library = folder / "held_library.so";
      fs::copy_file(SharedLibrary(), library, fs::copy_options::overwrite_existing, error);
      if (error) return;
      break;
  }

  pid_ = fork();
  if (pid_ == 0) {
    // Every other kind works outside, so it holds the folder only the way it is meant to.
    const fs::path cwd = kind == HoldKind::kWorkingFolder ? folder : fs::path("/");
    if (chdir(cwd.c_str()) != 0) _exit(127);
    if (kind == HoldKind::kOpenFile) {
      // The shell opens the held file ($0) on descriptor 3, then execs sleep ($1) in its own
      // place. The descriptor survives exec, so the sleep process itself keeps the file open.
      execl("/bin/sh", "sh", "-c", "exec 3<\"$0\"; exec \"$1\" 300", held_file.c_str(),
            program.c_str(), nullptr);
    } else if (kind == HoldKind::kMappedFile) {
      // LD_PRELOAD makes the dynamic loader map the copied library into sleep, even though sleep
      // never calls into it.
      setenv("LD_PRELOAD", library.c_str(), 1);
      execl(program.c_str(), "sleep", "300", nullptr);
    } else {
      execl(program.c_str(), "sleep", "300", nullptr);
    }
    // Reached only when exec fails; the parent then never sees the expected program and leaves
    // holding_ false.
    _exit(127);
  }
  // A failed fork leaves pid_ negative, so the object reports no hold and Release does nothing.
  if (pid_ < 0) return;

  // Ready once the child runs the program (and, for a mapped file, has the library mapped).
  const std::string proc = "/proc/" + std::to_string(pid_);
  // At most 1000 tries 10 ms apart, about ten seconds, before giving up with holding_ false.
  for (int i = 0; i < 1000 && !holding_; ++i) {
    // Until exec succeeds, /proc/<pid>/exe still names the test binary, so a match proves the
    // child runs the intended program. weakly_canonical makes the comparison use the resolved form
    // the kernel reports.
    bool ready = ReadLinkText(proc + "/exe") == fs::weakly_canonical(program).string();
    if (ready && kind == HoldKind::kMappedFile) {
      ready = MapsContain(pid_, fs::weakly_canonical(library).string());
    }
    if (ready && kind == HoldKind::kOpenFile) {
      ready = ReadLinkText(proc + "/fd/3") == fs::weakly_canonical(held_file).string();
    }
    holding_ = ready;
    if (!holding_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

HoldingProcess::~HoldingProcess() { Release(); }

// The pid_ guard makes a second Release, or the destructor after Release, a no-op. It also kills a
// child that started but never showed its hold.
void HoldingProcess::Release() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  holding_ = false;
}

}  // namespace quellix::testing
