#include "core/row_actions.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/launcher.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/headless_backend.h"

namespace tova {
namespace {

struct SwitchRow {
  int entry;
  std::size_t offset;  // of the switch in the record
};

class RowActionTest : public testing::Test {
 protected:
  RowActionTest() {
    launcher_.SwitchOnValue = "1";
    launcher_.SwitchOffValue = "0";
    std::memset(&launcher_.settings, '0', sizeof launcher_.settings);
  }

  // The record as bytes, to see that an action changed exactly one of them.
  std::string Bytes() const {
    return std::string(reinterpret_cast<const char*>(&launcher_.settings),
                       sizeof launcher_.settings);
  }

  // Enter on a plain switch row: "0" -> "1" -> "0", a damaged byte -> "1"; no other byte of the
  // record changes.
  void ExpectToggles(const SwitchRow& row, const std::function<void()>& enter);

  HeadlessBackend backend_;
  Console console_{backend_};
  Disk disk_;
  Launcher launcher_{console_, disk_};
};

void RowActionTest::ExpectToggles(const SwitchRow& row, const std::function<void()>& enter) {
  char* record = reinterpret_cast<char*>(&launcher_.settings);
  for (const auto& [before, after] : {std::pair{'0', '1'}, {'1', '0'}, {' ', '1'}, {'Y', '1'}}) {
    record[row.offset] = before;
    std::string want = Bytes();
    want[row.offset] = after;
    enter();
    EXPECT_EQ(Bytes(), want) << "entry " << row.entry << " holding '" << before << "'";
  }
}

TEST_F(RowActionTest, QbSwitchRowsToggleTheirField) {
  for (const SwitchRow row : {SwitchRow{3, offsetof(LaunchSettings, QbSwitchB)},
                              SwitchRow{4, offsetof(LaunchSettings, QbSwitchG)},
                              SwitchRow{5, offsetof(LaunchSettings, QbSwitchH)},
                              SwitchRow{6, offsetof(LaunchSettings, QbSwitchNoHi)},
                              SwitchRow{10, offsetof(LaunchSettings, QbSwitchMbf)},
                              SwitchRow{11, offsetof(LaunchSettings, QbSwitchAh)}}) {
    launcher_.CurrentRow = row.entry + 1;
    ExpectToggles(row, [&] { QbRowAction(launcher_); });
  }
}

TEST_F(RowActionTest, QbxSwitchRowsToggleTheirField) {
  for (const SwitchRow row : {SwitchRow{1, offsetof(LaunchSettings, QbxSwitchAh)},
                              SwitchRow{2, offsetof(LaunchSettings, QbxSwitchB)},
                              SwitchRow{7, offsetof(LaunchSettings, QbxSwitchG)},
                              SwitchRow{8, offsetof(LaunchSettings, QbxSwitchH)},
                              SwitchRow{13, offsetof(LaunchSettings, QbxSwitchMbf)},
                              SwitchRow{14, offsetof(LaunchSettings, QbxSwitchNoF)},
                              SwitchRow{15, offsetof(LaunchSettings, QbxSwitchNoHi)}}) {
    ExpectToggles(row, [&] { QbxRowAction(launcher_, row.entry); });
  }
}

TEST_F(RowActionTest, EntriesOutsideTheTablesChangeNothing) {
  const std::string before = Bytes();
  for (int entry : {0, 18, -1}) {
    QbxRowAction(launcher_, entry);
  }
  for (int row : {1, 14, 20}) {
    launcher_.CurrentRow = row;
    QbRowAction(launcher_);
  }
  EXPECT_EQ(Bytes(), before);
}

}  // namespace
}  // namespace tova
