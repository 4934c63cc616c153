/*
 * Runs the program, library and key file pickers on host directories that stand for DOS drives,
 * then compares what they stored, reported and drew. A test first creates its files and maps the
 * drives, then queues the keys, and calls the picker last, because the picker reads those keys
 * while it runs. The screens captured at the key reads show the list as the user saw it. Two
 * parameterised suites send all three pickers through the same checks, one for lists that open and
 * one for searches that find nothing.
 */
#include "dialogs/file_pickers.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dialogs_picker_fixture.h"

namespace tova {
namespace {

using testing_support::AttrAt;
using testing_support::Field;
using testing_support::kBar;
using testing_support::kInstructionAttr;
using testing_support::kListAttr;
using testing_support::kMark;
using testing_support::PickerFixture;
using testing_support::TextAt;

// The file list's frame starts at row 5, column 30: items from row 6, text from column 32, the
// divider in column 45 and the mark in column 46 of each 15-character entry.
constexpr int kFirstItemRow = 6;
constexpr int kItemColumn = 32;

class FilePickerTest : public PickerFixture {
 protected:
  // C: the launcher's drive, started in \TOVA, which holds its own files; D: the programs.
  void SetUp() override {
    PickerFixture::SetUp();
    // The small letters and the missing extension matter: the "*.*" test expects this file back as
    // TOVA.
    File("c/TOVA/tova");
    File("c/TOVA/QBBAT.BAT");
    File("c/TOVA/HELLO.BAS");
    Dir("d");
  }
  // Kept apart from SetUp so that a test can add files first, or map other drives with its own
  // Configure call.
  void Start() { Configure("C=c;D=d", "c/TOVA"); }

  // The names the list showed when Esc was read.
  std::vector<std::string> ShownNames() {
    // Needs a picker that has already read a key. Only rows on the screen are read, so a list
    // longer than its window would come back in part.
    const VideoMemory& shown = ShownAtLastKey();
    std::vector<std::string> names;
    for (int row = kFirstItemRow; row < kScreenRows; ++row) {
      // Column 30 is the frame's left side. It holds 186 beside an item and the corner 200 below
      // the last one, so five names are read from rows 6 to 10 and row 11 ends the loop.
      if (CellChar(shown.At(row, kItemColumn - 2)) != 186) {
        break;
      }
      std::string name = TextAt(shown, row, kItemColumn, 12);
      // Cuts the padding: in "A1.BAS" and six blanks the last other character is at 5, so the
      // erase starts at 6. For an entry of blanks only, npos + 1 wraps to 0 and the name becomes
      // empty.
      name.erase(name.find_last_not_of(' ') + 1);
      names.push_back(name);
    }
    return names;
  }

  // Not blank at the start, so a field left alone can be told from one that was cleared.
  Field<12> name_{"OLD.BAS"};
};

// ONE and TWO get the same names, created in opposite orders, and must list alike. By character
// code "A1" comes before "AB" because '1' is below 'B', and "AB.BAS" before "ABC.BAS" because '.'
// is below 'C'.
TEST_F(FilePickerTest, NamesAreSortedByCharacterCodesWhateverTheDirectoryOrder) {
  const std::vector<std::string> names = {"B.BAS", "ABCD.BAS", "AB.BAS", "A1.BAS", "ABC.BAS"};
  for (const std::string& name : names) {
    File("d/ONE/" + name);
  }
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    File("d/TWO/" + *it);
  }
  Start();
  const std::vector<std::string> sorted = {"A1.BAS", "AB.BAS", "ABC.BAS", "ABCD.BAS", "B.BAS"};
  for (const char* directory : {"D:\\ONE", "D:\\TWO"}) {
    backend_.Key(key::kEsc);
    PickerContext context = Context();
    // Directory and mask are passed here padded with blanks to 64 and 12 characters; other tests
    // pass them without padding, and both forms must work.
    PickProgramFile(context, Field<64>(directory).Text(), "*.BAS       ", name_.chars);
    EXPECT_EQ(ShownNames(), sorted) << directory;
  }

  const VideoMemory& shown = ShownAtLastKey();
  const std::string prompt = "Use the space bar or enter key to mark the basic module you want.";
  // The prompt is centred: its 65 characters leave 12 of 77 columns, half of them go in front, and
  // the text starts at column 2 + 6 = 8.
  EXPECT_EQ(TextAt(shown, 2, 2 + (77 - static_cast<int>(prompt.size())) / 2,
                   static_cast<int>(prompt.size())),
            prompt);
  EXPECT_EQ(TextAt(shown, 3, 25, 31), "Press the escape key when done.");
  EXPECT_EQ(AttrAt(shown, 3, 3, 76), kInstructionAttr);
  EXPECT_EQ(shown.At(5, 30), MakeCell(201, kListAttr));
  EXPECT_EQ(shown.At(5, 48), MakeCell(187, kListAttr));
  EXPECT_EQ(CellChar(shown.At(kFirstItemRow, 45)), kBar);
  EXPECT_EQ(CellChar(shown.At(kFirstItemRow, 46)), ' ');
  // The bottom corner lies right under the fifth name, so the frame is only as tall as its list.
  EXPECT_EQ(shown.At(kFirstItemRow + 5, 30), MakeCell(200, kListAttr));
}

// FOLDER.BAS fits the mask but is a directory, and toolongname.bas has more than eight characters
// before its period. The hidden file is expected without its leading period, and lower.bas in
// capitals.
TEST_F(FilePickerTest, HiddenAndReadOnlyFilesAreListedDirectoriesAndOtherNamesNot) {
  File("d/P/GAME.BAS");
  File("d/P/.secret.bas");
  File("d/P/RO.BAS");
  chmod(Path("d/P/RO.BAS").c_str(), 0444);
  Dir("d/P/FOLDER.BAS");
  File("d/P/toolongname.bas");
  File("d/P/NOTES.TXT");
  File("d/P/lower.bas");
  Start();
  backend_.Key(key::kEsc);
  PickerContext context = Context();
  PickProgramFile(context, "D:\\P", "*.BAS", name_.chars);
  EXPECT_EQ(ShownNames(),
            (std::vector<std::string>{"GAME.BAS", "LOWER.BAS", "RO.BAS", "SECRET.BAS"}));
}

TEST_F(FilePickerTest, AllFilesIncludeTheLaunchersOwn) {
  Start();
  backend_.Key(key::kEsc);
  PickerContext context = Context();
  PickProgramFile(context, "C:\\TOVA", "*.*", name_.chars);
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"HELLO.BAS", "QBBAT.BAT", "TOVA"}));
}

// Which picker, and what it was given and wrote.
enum class Picker { kProgram, kLibrary, kKey };

// Both texts have the full field width, so expected names carry their trailing blanks.
struct Outcome {
  std::string name;
  std::string switch_l;
};

// Gives the three pickers one call, so that a test case can choose among them by value. Only the
// library picker receives the switch field; after the other two it must still hold "?".
class PickerRun {
 public:
  explicit PickerRun(Picker picker) : picker_(picker) {}
  Outcome Run(PickerContext& context, std::string_view directory) {
    switch (picker_) {
      case Picker::kProgram:
        PickProgramFile(context, directory, "*.BAS", name_.chars);
        break;
      case Picker::kLibrary:
        PickQuickLibrary(context, directory, name_.chars, switch_.chars);
        break;
      case Picker::kKey:
        PickKeyFile(context, directory, name_.chars);
        break;
    }
    return Outcome{name_.Text(), switch_.Text()};
  }

 private:
  Picker picker_;
  Field<12> name_{"OLD.XXX"};
  // Neither "0" nor "1", so a switch that was written always differs from one that was not.
  Field<1> switch_{"?"};
};

struct OutcomeCase {
  const char* name;
  Picker picker;
  // Positions in the sorted list, counted from 1; empty means the list is closed with nothing
  // marked.
  std::vector<int> marks;
  Outcome outcome;
  std::vector<MessageNumber> messages;
};

// A failure names the case it was.
void PrintTo(const OutcomeCase& c, std::ostream* out) {
  *out << c.name;
}

class FilePickerOutcome : public FilePickerTest,
                          public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(FilePickerOutcome, StoresOneMarkClearsOnNoneRefusesSeveral) {
  const OutcomeCase& c = GetParam();
  // Two files of each kind make the positions prove the mask: without it the sorted list would
  // begin ONE.BAS, ONE.KEY, and mark 2 would not give TWO.BAS.
  for (const char* name : {"ONE.BAS", "TWO.BAS", "ONE.QLB", "TWO.QLB", "ONE.KEY", "TWO.KEY"}) {
    File(std::string("d/LIB/") + name);
  }
  Start();
  Pick(c.marks);
  PickerRun run(c.picker);
  PickerContext context = Context();
  const Outcome outcome = run.Run(context, Field<64>("D:\\LIB").Text());
  EXPECT_EQ(outcome.name, c.outcome.name);
  EXPECT_EQ(outcome.switch_l, c.outcome.switch_l);
  EXPECT_EQ(host_.messages, c.messages);
  EXPECT_EQ(Location(), "C:\\TOVA");
  // The picker works in D:\LIB, so both the DOS location and the process's real directory must be
  // brought back.
  EXPECT_EQ(std::filesystem::current_path(), Path("c/TOVA"));
  EXPECT_EQ(window_.OpenCount(), 0);
  // Every queued key was read, so the picker did not return before its list was closed.
  EXPECT_EQ(backend_.PendingEvents(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    FilePickerOutcome,
    ::testing::Values(
        OutcomeCase{"ProgramMarked", Picker::kProgram, {2}, {"TWO.BAS     ", "?"}, {}},
        OutcomeCase{"ProgramEscClears", Picker::kProgram, {}, {std::string(12, ' '), "?"}, {}},
        OutcomeCase{"ProgramSeveral",
                    Picker::kProgram,
                    {1, 2},
                    {"OLD.XXX     ", "?"},
                    {kSeveralProgramsMessage}},
        OutcomeCase{"LibraryMarkedSwitchesLOn", Picker::kLibrary, {1}, {"ONE.QLB     ", "1"}, {}},
        OutcomeCase{"LibraryEscClearsAndSwitchesLOff",
                    Picker::kLibrary,
                    {},
                    {std::string(12, ' '), "0"},
                    {}},
        OutcomeCase{"LibrarySeveral",
                    Picker::kLibrary,
                    {1, 2},
                    {"OLD.XXX     ", "?"},
                    {kSeveralLibrariesMessage}},
        OutcomeCase{"KeyMarked", Picker::kKey, {2}, {"TWO.KEY     ", "?"}, {}},
        OutcomeCase{"KeyEscClears", Picker::kKey, {}, {std::string(12, ' '), "?"}, {}},
        OutcomeCase{"KeySeveralGiveMessage13",
                    Picker::kKey,
                    {1, 2},
                    {"OLD.XXX     ", "?"},
                    {kSeveralKeyFilesMessage}}),
    [](const ::testing::TestParamInfo<OutcomeCase>& case_info) { return case_info.param.name; });

// Holds no marks, because no list opens and no key is queued.
struct NothingCase {
  const char* name;
  Picker picker;
  std::string directory;
  MessageNumber message;
};

// A failure names the case it was.
void PrintTo(const NothingCase& c, std::ostream* out) {
  *out << c.name;
}

class FilePickerFindsNothing : public FilePickerTest,
                               public ::testing::WithParamInterface<NothingCase> {};

// The launcher's own directory holds a match for every picker: a directory that cannot be
// entered must not list it.
TEST_P(FilePickerFindsNothing, ShowsItsMessageAndChangesNothing) {
  const NothingCase& c = GetParam();
  File("c/TOVA/LIB.QLB");
  File("c/TOVA/MINE.KEY");
  Dir("d/EMPTY");
  // EMPTY holds a file that fits none of the masks, so the search fails on the name and not for
  // want of files.
  File("d/EMPTY/README.TXT");
  Start();
  PickerRun run(c.picker);
  PickerContext context = Context();
  const Outcome outcome = run.Run(context, c.directory);
  EXPECT_EQ(outcome.name, "OLD.XXX     ");
  EXPECT_EQ(outcome.switch_l, "?");
  EXPECT_EQ(host_.messages, std::vector<MessageNumber>{c.message});
  // A list would have read at least one key, so no deliveries means none opened.
  EXPECT_TRUE(backend_.Deliveries().empty()) << "no list was shown";
  EXPECT_EQ(window_.OpenCount(), 0);
  EXPECT_EQ(Location(), "C:\\TOVA");
  EXPECT_EQ(std::filesystem::current_path(), Path("c/TOVA"));
}

// The QBX directories as shipped: 60 blanks and "1234".
const std::string kShippedQbxDirectory = std::string(60, ' ') + "1234";

// A directory without a match, a missing one and an unmapped drive all end in the same message for
// that picker. C:\GONE is on the launcher's own drive, where a picker that stayed in \TOVA would
// find LIB.QLB.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    FilePickerFindsNothing,
    ::testing::Values(
        NothingCase{"ProgramNoMatch", Picker::kProgram, "D:\\EMPTY", kNoProgramsMessage},
        NothingCase{"ProgramMissingDirectory", Picker::kProgram, "D:\\GONE", kNoProgramsMessage},
        NothingCase{"ProgramShippedQbxDirectory", Picker::kProgram, kShippedQbxDirectory,
                    kNoProgramsMessage},
        NothingCase{"ProgramUnmappedDrive", Picker::kProgram, "Q:\\", kNoProgramsMessage},
        NothingCase{"LibraryNoMatch", Picker::kLibrary, "D:\\EMPTY", kNoLibrariesMessage},
        NothingCase{"LibraryMissingDirectory", Picker::kLibrary, "C:\\GONE", kNoLibrariesMessage},
        NothingCase{"KeyNoMatch", Picker::kKey, "D:\\EMPTY", kNoKeyFilesMessage},
        NothingCase{"KeyShippedQbxDirectory", Picker::kKey, kShippedQbxDirectory,
                    kNoKeyFilesMessage}),
    [](const ::testing::TestParamInfo<NothingCase>& case_info) { return case_info.param.name; });

// The directory does hold files, so the message comes from the mask: twelve blanks do not count as
// "*.*".
TEST_F(FilePickerTest, ABlankMaskFindsNoFile) {
  Start();
  PickerContext context = Context();
  PickProgramFile(context, "C:\\TOVA", "            ", name_.chars);
  EXPECT_EQ(host_.messages, std::vector<MessageNumber>{kNoProgramsMessage});
  EXPECT_EQ(name_.Text(), "OLD.BAS     ");
  EXPECT_EQ(Location(), "C:\\TOVA");
}

TEST_F(FilePickerTest, TheDriveOfTheStoredDirectoryIsListedWhateverDriveWasPickedLast) {
  File("d/WORK/GAME.BAS");
  Start();
  // Differs from the drive in the stored directory on purpose; GAME.BAS exists only on D.
  picked_drive_ = "C";
  Pick({1});
  PickerContext context = Context();
  PickProgramFile(context, "D:\\WORK", "*.BAS", name_.chars);
  EXPECT_EQ(name_.Text(), "GAME.BAS    ");
  EXPECT_EQ(Location(), "C:\\TOVA");
  // That drive keeps the stored directory as its own.
  EXPECT_EQ(disk_.CurrentDirectoryOf("D"), "\\WORK");
}

TEST_F(FilePickerTest, ADriveThatProvedUnreadableFindsNothingAndTheLaunchersDriveComesBack) {
  File("c/TOVA/GAME.BAS");
  // E is mapped to a host directory that is not created, which makes the drive unreadable.
  Configure("C=c;D=d;E=e", "c/TOVA");
  // The state a drive pick leaves behind when the chosen drive is not ready: the letter stays.
  // GAME.BAS in \TOVA would be listed if the picker searched the launcher's directory instead.
  picked_drive_ = "E";
  PickerContext context = Context();
  PickProgramFile(context, "E:\\", "*.BAS", name_.chars);
  EXPECT_EQ(host_.messages, std::vector<MessageNumber>{kNoProgramsMessage});
  EXPECT_EQ(Location(), "C:\\TOVA");
  EXPECT_EQ(std::filesystem::current_path(), Path("c/TOVA"));
}

}  // namespace
}  // namespace tova
