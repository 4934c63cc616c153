// A launcher on the headless console, with its settings in a small MZ executable and drive C:
// on a temporary directory, for the screen tests of the core.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/launch_settings.h"
#include "core/launcher.h"
#include "platform/console/console.h"
#include "platform/console/headless_backend.h"
#include "platform/dos_view/disk.h"
#include "tests/support/file_text.h"
#include "tests/support/screen.h"
#include "tests/support/temp_tree.h"

namespace tova::testing_support {

// The settings record starts right after a 64-byte header: e_cp = 1, e_cblp = 64.
inline constexpr std::size_t kHeaderBytes = 64;

inline std::string ReadRecord(const std::filesystem::path& path) {
  const std::string bytes = ReadText(path);
  return bytes.size() < kHeaderBytes + kSettingsSize ? std::string()
                                                     : bytes.substr(kHeaderBytes, kSettingsSize);
}

inline void WriteMzExecutable(const std::filesystem::path& path, const LaunchSettings& settings) {
  std::string bytes(kHeaderBytes, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[2] = static_cast<char>(kHeaderBytes);  // e_cblp
  bytes[4] = 1;                                // e_cp
  bytes.append(reinterpret_cast<const char*>(&settings), kSettingsSize);
  bytes += "\r\n\x1a";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline LaunchSettings QbxSettings() {
  LaunchSettings settings = ShippedSettings();
  settings.ModeFlag[0] = 'B';
  return settings;
}

class LauncherFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    exe_ = dir_ / "TOVA.EXE";
  }

  // The tree itself goes with the fixture, after the current directory has left it.
  void TearDown() override { std::filesystem::current_path(old_cwd_); }

  // Writes the executable with `settings` and starts a launcher on it.
  // `start_subdir` (below the drive's root) is where the launcher starts.
  void StartWith(const LaunchSettings& settings,
                 bool monochrome = false,
                 const std::string& start_subdir = "") {
    WriteMzExecutable(exe_, settings);
    std::filesystem::path start = dir_;
    if (!start_subdir.empty()) {
      start /= start_subdir;
      std::filesystem::create_directories(start);
    }
    std::string error;
    ASSERT_TRUE(
        disk_.Configure(("C=" + dir_.string()).c_str(), dir_.string(), start.string(), error))
        << error;
    launcher_ = std::make_unique<Launcher>(console_, disk_);
    ASSERT_TRUE(launcher_->Start(exe_.string(), monochrome, error)) << error;
  }

  // Runs passes of the key loop until the script is used up. The script must end with a key
  // that the loop reads (the backend stops a read that would wait forever).
  void RunKeys(std::initializer_list<int> keys) {
    for (int key : keys) {
      backend_.Key(key);
    }
    int loop_state = kKeepLooping;
    while (backend_.PendingEvents() > 0 && loop_state == kKeepLooping) {
      launcher_->RunParameterScreen(loop_state);
    }
    loop_state_ = loop_state;
  }

  // The frame shown when the i-th scripted key was read.
  const VideoMemory& ShownAtKey(std::size_t i) const {
    return backend_.Deliveries().at(i).shown.screen;
  }

  Launcher& launcher() { return *launcher_; }

  TempTree tree_{"tova-core"};
  std::filesystem::path dir_ = tree_.Root();
  std::filesystem::path old_cwd_;
  std::filesystem::path exe_;
  HeadlessBackend backend_;
  Console console_{backend_};
  Disk disk_;
  std::unique_ptr<Launcher> launcher_;
  int loop_state_ = kKeepLooping;
};

}  // namespace tova::testing_support
