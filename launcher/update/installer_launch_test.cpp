#include "launcher/update/installer_launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "common/hash/sha256.h"
#include "launcher/layout/install_layout.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

using testing::ReadFile;
using testing::WriteFile;

class InstallerLaunchTest : public ::testing::Test {
 protected:
  std::filesystem::path Setup() const {
    return install.base() / "tmp" / "QuellixLauncher_Setup.exe";
  }
  std::filesystem::path Marker() const { return install.base() / "ran.txt"; }

  // An installer that says who it is and what it was given.
  std::string Installer(const std::string& name) const {
    return "#!/bin/sh\necho " + name + " \"$@\" > '" + Marker().string() + ".tmp' && mv '" +
           Marker().string() + ".tmp' '" + Marker().string() + "'\n";
  }

  std::string WaitForRun() const {
    std::string seen;
    EXPECT_TRUE(testing::WaitForFileContent(Marker(), &seen));
    return seen;
  }

  testing::TempInstall install;
};

TEST_F(InstallerLaunchTest, TheHashedFileIsStartedEvenWhenThePathIsReplacedMeanwhile) {
  WriteFile(Setup(), Installer("checked"));  // no execute permission, as downloaded
  const std::string digest = ComputeFileSha256(Setup());

  const Status started = StartLauncherInstaller(Setup(), digest, [&] {
    // Another writer of the temporary folder swaps the file between the check and the start.
    WriteFile(Setup().string() + ".swap", Installer("swapped"));
    std::filesystem::permissions(Setup().string() + ".swap", std::filesystem::perms::owner_all);
    std::filesystem::rename(Setup().string() + ".swap", Setup());
  });
  ASSERT_TRUE(started.ok()) << Describe(started.error());
  EXPECT_EQ(WaitForRun(), "checked /SILENT /SP- /NOICONS /DIR=" + install.base().string() + "\n");
}

TEST_F(InstallerLaunchTest, AFileThatDoesNotMatchItsChecksumIsNotStarted) {
  WriteFile(Setup(), Installer("tampered"));
  const Status started = StartLauncherInstaller(Setup(), ComputeStringSha256("something else"), {});
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().category, ErrorCategory::kVerification);
  EXPECT_EQ(started.error().code, EACCES);
  // Nothing may have been started: the file keeps the mode it was downloaded with (no program
  // can be run without an execute bit), and no installer writes its marker meanwhile. A started
  // installer runs on its own, so its marker could come after the call returns.
  struct stat info {};
  ASSERT_EQ(stat(Setup().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0111, 0u);
  std::string seen;
  EXPECT_FALSE(testing::WaitForFileContent(Marker(), &seen, std::chrono::milliseconds(500)))
      << seen;
}

TEST_F(InstallerLaunchTest, WithoutChecksumTheOpenFileIsMadeExecutableAndStarted) {
  WriteFile(Setup(), Installer("plain"));
  ASSERT_TRUE(StartLauncherInstaller(Setup(), "", {}).ok());
  EXPECT_EQ(WaitForRun(), "plain /SILENT /SP- /NOICONS /DIR=" + install.base().string() + "\n");
  struct stat info {};
  ASSERT_EQ(stat(Setup().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0111, 0111u);
}

TEST_F(InstallerLaunchTest, ALinkOrAMissingFileIsNotFollowed) {
  const std::filesystem::path elsewhere = install.base() / "elsewhere";
  WriteFile(elsewhere, Installer("linked"));
  std::filesystem::create_directories(Setup().parent_path());
  std::filesystem::create_symlink(elsewhere, Setup());
  const Status linked = StartLauncherInstaller(Setup(), "", {});
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error().code, ELOOP);

  std::filesystem::remove(Setup());
  const Status missing = StartLauncherInstaller(Setup(), "", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, ENOENT);
  EXPECT_FALSE(std::filesystem::exists(Marker()));
}

}  // namespace
}  // namespace quellix
