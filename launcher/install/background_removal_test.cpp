/*
 * Checks that the file is gone after Wait or after the owner's destruction, that a second Wait
 * returns, and that paths which cannot be removed are left alone.
 */
#include "launcher/install/background_removal.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFile;

TEST(BackgroundFileRemovalTest, TheFileIsGoneOnceTheRemovalIsWaitedFor) {
  TempDir dir;
  const fs::path file = dir.path() / "package.zip";
  WriteFile(file, "contents");
  BackgroundFileRemoval removal(file);
  removal.Wait();
  EXPECT_FALSE(fs::exists(file));
  // After the first join the thread is no longer joinable, so Wait does nothing.
  removal.Wait();  // a second wait returns at once
}

TEST(BackgroundFileRemovalTest, TheOwnerGoingWaitsForTheRemoval) {
  TempDir dir;
  const fs::path file = dir.path() / "package.zip";
  // A one-MiB file gives the removal real work while the destructor waits.
  WriteFile(file, std::string(1 << 20, 'x'));
  { BackgroundFileRemoval removal(file); }
  EXPECT_FALSE(fs::exists(file));
}

TEST(BackgroundFileRemovalTest, WhatCannotBeRemovedIsLeftAlone) {
  TempDir dir;
  const fs::path missing = dir.path() / "missing.zip";
  const fs::path folder = dir.path() / "folder";
  fs::create_directories(folder / "inside");
  { BackgroundFileRemoval removal(missing); }
  { BackgroundFileRemoval removal(folder); }
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_TRUE(fs::exists(folder / "inside"));
}

}  // namespace
}  // namespace quellix
