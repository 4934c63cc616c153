// F2, F4 and F8 on the parameter screens: a directory picked from the drive's tree lands in the
// field of its kind in the current mode and shows on the screen.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/launch_settings.h"
#include "core/launcher.h"
#include "tests/core_launcher_fixture.h"

namespace tova {
namespace {

using testing_support::LauncherFixture;
using testing_support::QbxSettings;
using testing_support::TextAt;

// The screen row that shows `label`, or 0.
int RowOf(const VideoMemory& video, const std::string& label) {
  for (int row = 1; row <= kScreenRows; ++row) {
    if (TextAt(video, row, 1, kScreenCols).find(label) != std::string::npos) {
      return row;
    }
  }
  return 0;
}

std::string FieldText(const char* field, std::size_t size) {
  return std::string(field, size);
}

struct KeyCase {
  const char* name;
  char mode;
  int key;
  // The field that must take the directory, and the label of the row that shows it; no label:
  // no field may change.
  std::size_t offset;
  const char* label;
};

// A failure names the case it was.
void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

class DirectoryKeyTest : public LauncherFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DirectoryKeyTest, StoresThePickedDirectoryInTheFieldOfItsKind) {
  const KeyCase& c = GetParam();
  LaunchSettings settings = c.mode == 'B' ? QbxSettings() : ShippedSettings();
  StartWith(settings);
  std::filesystem::create_directory(dir_ / "PROGS");
  const LaunchSettings before = launcher().settings;
  // Drive C is the third of A to C; the tree lists "\" and "\PROGS"; a last key for the loop.
  std::vector<int> keys = {c.key};
  if (c.label != nullptr) {
    keys.insert(keys.end(), {key::kHome, key::kDown, key::kDown, key::kSpace, key::kEsc, key::kHome,
                             key::kDown, key::kSpace, key::kEsc});
  }
  keys.push_back('x');
  for (int k : keys) {
    backend_.Key(k);
  }
  int loop_state = kKeepLooping;
  while (backend_.PendingEvents() > 0) {
    launcher().RunParameterScreen(loop_state);
  }

  LaunchSettings expected = before;
  if (c.label != nullptr) {
    char* field = reinterpret_cast<char*>(&expected) + c.offset;
    std::string value = "C:\\PROGS";
    value.resize(64, ' ');
    std::copy(value.begin(), value.end(), field);
  }
  EXPECT_EQ(FieldText(reinterpret_cast<const char*>(&launcher().settings), kSettingsSize),
            FieldText(reinterpret_cast<const char*>(&expected), kSettingsSize));
  EXPECT_EQ(launcher().PickedDrive, c.label != nullptr ? "C" : "");
  EXPECT_EQ(std::filesystem::current_path(), dir_);
  if (c.label != nullptr) {
    const VideoMemory& shown = backend_.Deliveries().back().shown.screen;
    const int row = RowOf(shown, c.label);
    ASSERT_NE(row, 0);
    EXPECT_NE(TextAt(shown, row, 1, kScreenCols).find("C:\\PROGS"), std::string::npos)
        << TextAt(shown, row, 1, kScreenCols);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys,
    DirectoryKeyTest,
    ::testing::Values(
        KeyCase{"QbF2", 'Q', key::kF2, offsetof(LaunchSettings, QbQlbDir), "QLB Directory"},
        KeyCase{"QbF4", 'Q', key::kF4, offsetof(LaunchSettings, QbProgramDir), "Program Directory"},
        KeyCase{"QbF8DoesNothing", 'Q', key::kF8, 0, nullptr},
        KeyCase{"QbxF2", 'B', key::kF2, offsetof(LaunchSettings, QbxQlbDir), "QLB Directory"},
        KeyCase{"QbxF4", 'B', key::kF4, offsetof(LaunchSettings, QbxProgramDir),
                "Program Directory"},
        KeyCase{"QbxF8", 'B', key::kF8, offsetof(LaunchSettings, QbxKeyDir), "Key Directory"}),
    [](const ::testing::TestParamInfo<KeyCase>& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace tova
