// The pickers on the headless console, with drives mapped through TOVA_DRIVES to directories of a
// temporary tree, a host that records the messages it is asked to show, and every frame the
// console presents kept for inspection.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogs/picker_context.h"
#include "dialogs/picker_host.h"
#include "platform/console/console.h"
#include "platform/console/headless_backend.h"
#include "platform/dos_view/disk.h"
#include "tests/support/screen.h"
#include "tests/support/temp_tree.h"
#include "ui/display_config.h"
#include "ui/pick_list.h"
#include "ui/screen_colors.h"
#include "ui/vert_menu.h"
#include "ui/window.h"

namespace tova::testing_support {

// Instruction windows: blue on light grey.
inline constexpr int kInstructionAttr = 0x71;
// Pick lists: bright white on magenta.
inline constexpr int kListAttr = 0x5F;
inline constexpr unsigned char kMark = 251;
inline constexpr unsigned char kBar = 179;

class RecordingHost : public PickerHost {
 public:
  void ShowMessage(MessageNumber message) override { messages.push_back(message); }
  std::vector<MessageNumber> messages;
};

// Keeps every frame presented, so that windows shown while nothing is read can be seen.
class FrameRecorder : public HeadlessBackend {
 public:
  void Present(const VideoMemory& video, const CursorState& cursor) override {
    frames.push_back(video);
    HeadlessBackend::Present(video, cursor);
  }
  std::vector<VideoMemory> frames;
};

// A fixed-width field as the launcher's record holds it.
template <std::size_t N>
struct Field {
  explicit Field(std::string_view text = "") {
    std::fill(std::begin(chars), std::end(chars), ' ');
    std::copy_n(text.begin(), std::min(N, text.size()), std::begin(chars));
  }
  std::string Text() const { return std::string(chars, N); }
  char chars[N];
};

class PickerFixture : public ::testing::Test {
 protected:
  void SetUp() override { old_cwd_ = std::filesystem::current_path(); }

  // The tree itself goes with the fixture, after the current directory has left it.
  void TearDown() override { std::filesystem::current_path(old_cwd_); }

  std::string Path(const std::string& relative) const { return tree_.Path(relative); }
  void Dir(const std::string& relative) const { tree_.Dir(relative); }
  void File(const std::string& relative) const { tree_.File(relative); }

  // Maps the drives (`drives` as TOVA_DRIVES holds them, with paths relative to the tree) and
  // starts in `start`, relative to the tree too.
  void Configure(const std::string& drives, const std::string& start) {
    std::string value;
    std::size_t begin = 0;
    while (begin < drives.size()) {
      std::size_t end = drives.find(';', begin);
      if (end == std::string::npos) {
        end = drives.size();
      }
      const std::string entry = drives.substr(begin, end - begin);
      value += (value.empty() ? "" : ";") + entry.substr(0, 2) + Path(entry.substr(2));
      begin = end + 1;
    }
    std::string error;
    ASSERT_TRUE(disk_.Configure(value.c_str(), root_, Path(start), error)) << error;
  }

  // Script: to item `item` from the top, marked.
  void MarkItem(int item) {
    backend_.Key(key::kHome);
    for (int i = 1; i < item; ++i) {
      backend_.Key(key::kDown);
    }
    backend_.Key(key::kSpace);
  }
  // Script: the items marked, then Esc.
  void Pick(const std::vector<int>& items) {
    for (int item : items) {
      MarkItem(item);
    }
    backend_.Key(key::kEsc);
  }

  // The frame shown when the i-th scripted key was read.
  const VideoMemory& ShownAtKey(std::size_t i) const {
    return backend_.Deliveries().at(i).shown.screen;
  }
  // The frame shown when the last key so far was read.
  const VideoMemory& ShownAtLastKey() const { return backend_.Deliveries().back().shown.screen; }

  // The drive and directory that are current, as "C:\PATH".
  std::string Location() {
    const std::string drive(1, static_cast<char>(disk_.CurrentDriveCode()));
    return drive + ":" + disk_.CurrentDirectoryOf(drive);
  }

  PickerContext Context() {
    return PickerContext{console_, disk_,   window_, pick_list_,
                         config_,  colors_, host_,   picked_drive_};
  }

  TempTree tree_{"tova-dialogs"};
  std::string root_ = tree_.Root();
  std::filesystem::path old_cwd_;
  FrameRecorder backend_;
  Console console_{backend_};
  Disk disk_;
  Window window_{console_};
  VertMenu menu_{console_, 500};
  PickList pick_list_{menu_};
  DisplayConfig config_;
  ScreenColors colors_;
  RecordingHost host_;
  std::string picked_drive_;
};

}  // namespace tova::testing_support
