#include "dialogs/drive_picker.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/dialogs_picker_fixture.h"

namespace tova {
namespace {

using testing_support::AttrAt;
using testing_support::kBar;
using testing_support::kInstructionAttr;
using testing_support::kListAttr;
using testing_support::kMark;
using testing_support::PickerFixture;
using testing_support::TextAt;

// The drive list's frame starts at row 5, column 34: items at rows 6.., text from column 36,
// the divider in column 44 and the mark in column 45 of each 10-character entry.
constexpr int kFirstItemRow = 6;
constexpr int kItemColumn = 36;

class DrivePickerTest : public PickerFixture {
 protected:
  // C: the launcher's drive, started in \TOVA; D: a second drive; E: a drive whose directory
  // is missing; G: mapped beyond a gap.
  void SetUp() override {
    PickerFixture::SetUp();
    Dir("c/TOVA");
    Dir("d/WORK/DEEP");
    Dir("g");
    Configure("C=c;D=d;E=e;G=g", "c/TOVA");
  }
};

TEST_F(DrivePickerTest, ListsDrivesAToTheHighestWithTheInstructions) {
  backend_.Key(key::kEsc);
  PickerContext context = Context();
  EXPECT_EQ(PickDrive(context), kDrivePickCancelled);

  const VideoMemory& shown = ShownAtKey(0);
  EXPECT_EQ(shown.At(1, 2), MakeCell(201, kInstructionAttr));
  EXPECT_EQ(shown.At(4, 79), MakeCell(188, kInstructionAttr));
  const std::string prompt = "Use the space bar or enter key to mark the drive you want.";
  EXPECT_EQ(TextAt(shown, 2, 2 + (77 - static_cast<int>(prompt.size())) / 2,
                   static_cast<int>(prompt.size())),
            prompt);
  EXPECT_EQ(TextAt(shown, 3, 25, 31), "Press the escape key when done.");
  EXPECT_EQ(AttrAt(shown, 2, 3, 76), kInstructionAttr);

  // Five drives, A to E, whether mapped or not; G lies beyond the gap at F.
  EXPECT_EQ(shown.At(5, 34), MakeCell(201, kListAttr));
  for (int d = 0; d < 5; ++d) {
    const int row = kFirstItemRow + d;
    EXPECT_EQ(TextAt(shown, row, kItemColumn, 8), std::string("Drive ") + char('A' + d) + " ")
        << row;
    EXPECT_EQ(CellChar(shown.At(row, kItemColumn + 8)), kBar) << row;
    EXPECT_EQ(CellChar(shown.At(row, kItemColumn + 9)), ' ') << row;
  }
  EXPECT_EQ(shown.At(kFirstItemRow + 5, 34), MakeCell(200, kListAttr));

  EXPECT_TRUE(host_.messages.empty());
  EXPECT_EQ(picked_drive_, "");
  EXPECT_EQ(Location(), "C:\\TOVA");
  EXPECT_EQ(window_.OpenCount(), 0);
}

TEST_F(DrivePickerTest, ADriveThatIsNotReadyShowsTheErrorBoxAndTheListComesBack) {
  Pick({5});                // E: its directory is missing
  backend_.Key('x');        // any key closes the box
  backend_.Key(key::kEsc);  // the list again, closed with nothing marked
  PickerContext context = Context();
  EXPECT_EQ(PickDrive(context), kDrivePickCancelled);

  // The box is shown while it waits for its key (the eighth read).
  const VideoMemory& box = ShownAtKey(7);
  EXPECT_EQ(box.At(11, 24), MakeCell(201, 0x4F));
  EXPECT_EQ(box.At(16, 57), MakeCell(188, 0x4F));
  EXPECT_EQ(TextAt(box, 13, 26, 15), "Drive not ready");
  EXPECT_EQ(TextAt(box, 14, 26, 29), "Press any key to continue... ");
  EXPECT_EQ(AttrAt(box, 13, 25, 32), 0x4F);
  EXPECT_EQ(CellChar(box.At(17, 26)), CellChar(ShownAtKey(0).At(17, 26))) << "no shadow";

  // The list comes back unmarked.
  const VideoMemory& again = ShownAtLastKey();
  EXPECT_EQ(TextAt(again, kFirstItemRow + 4, kItemColumn, 7), "Drive E");
  EXPECT_EQ(CellChar(again.At(kFirstItemRow + 4, kItemColumn + 9)), ' ');
  EXPECT_EQ(TextAt(again, 13, 26, 15), TextAt(ShownAtKey(0), 13, 26, 15));

  // The letter stays although the drive proved unreadable.
  EXPECT_EQ(picked_drive_, "E");
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_EQ(Location(), "C:\\TOVA");
}

TEST_F(DrivePickerTest, AnUnmappedLetterIsNamedInTheBox) {
  Pick({1});
  backend_.Key(key::kEnter);
  backend_.Key(key::kEsc);
  PickerContext context = Context();
  EXPECT_EQ(PickDrive(context), kDrivePickCancelled);
  EXPECT_EQ(TextAt(ShownAtKey(3), 13, 26, 18), "Invalid drive spec");
  EXPECT_EQ(picked_drive_, "A");
}

TEST_F(DrivePickerTest, TwoMarksGiveMessage12AndTheListAgainUntilOneReadableDrive) {
  // D's own directory is elsewhere; the pick leaves it at its root.
  disk_.ChangeDirectory("D:\\WORK\\DEEP");
  ASSERT_EQ(disk_.LastDiskErrorNumber(), 0);
  Pick({3, 4});
  Pick({4});
  PickerContext context = Context();
  EXPECT_EQ(PickDrive(context), kDrivePicked);

  EXPECT_EQ(host_.messages, std::vector<MessageNumber>{kSeveralDrivesMessage});
  // The second list starts unmarked.
  const VideoMemory& second = ShownAtKey(10);
  for (int d = 0; d < 5; ++d) {
    EXPECT_EQ(CellChar(second.At(kFirstItemRow + d, kItemColumn + 9)), ' ') << d;
  }
  // The mark was seen on the screen before Esc.
  EXPECT_EQ(CellChar(ShownAtLastKey().At(kFirstItemRow + 3, kItemColumn + 9)), kMark);

  EXPECT_EQ(picked_drive_, "D");
  EXPECT_EQ(Location(), "D:\\");
  EXPECT_EQ(std::filesystem::current_path(), Path("d"));
  EXPECT_EQ(window_.OpenCount(), 0);
}

}  // namespace
}  // namespace tova
