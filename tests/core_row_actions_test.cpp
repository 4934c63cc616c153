#include "core/row_actions.h"

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/launcher.h"
#include "core/message_box.h"
#include "core/value_editors.h"
#include "platform/console/console.h"
#include "platform/console/headless_backend.h"
#include "platform/dos_view/disk.h"
#include "tests/core_launcher_fixture.h"
#include "tests/support/case_name.h"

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

using testing_support::LauncherFixture;
using testing_support::QbxSettings;
using testing_support::TextAt;

constexpr int kEditColor = 0x5F;

// A started launcher on the headless console: the parameter screen, the message box and the
// editors as the user sees them.
class RowActionScreenTest : public LauncherFixture {
 protected:
  void StartQb(LaunchSettings settings = ShippedSettings()) {
    settings.ModeFlag[0] = 'Q';
    StartWith(settings);
  }
  void StartQbx(LaunchSettings settings = QbxSettings()) { StartWith(settings); }

  LaunchSettings& settings() { return launcher().settings; }

  std::string Bytes() {
    return std::string(reinterpret_cast<const char*>(&settings()), sizeof settings());
  }

  // Enter on the QB screen's entry, with `keys` scripted for what it opens.
  void QbEnter(int entry, std::initializer_list<int> keys = {}) {
    Script(keys);
    launcher().CurrentRow = entry + 1;
    QbRowAction(launcher());
  }
  void QbxEnter(int entry, std::initializer_list<int> keys = {}) {
    Script(keys);
    QbxRowAction(launcher(), entry);
  }
  void Script(std::initializer_list<int> keys) {
    for (int key : keys) {
      backend_.Key(key);
    }
  }

  // The message boxes shown so far, by number, in order: one for each box that Esc closed.
  std::vector<MessageNumber> MessagesShown() const;
};

// The message whose first line the frame shows where the box puts it, or kNoMessage.
MessageNumber MessageOnScreen(const VideoMemory& video, const MessageTable& table) {
  if (TextAt(video, 7, 24, 5) != "[Pres" && TextAt(video, 8, 24, 5) != "[Pres" &&
      TextAt(video, 9, 24, 5) != "[Pres") {
    return kNoMessage;
  }
  for (int n = 1; n <= kLastMessage; ++n) {
    const auto& message = table[static_cast<std::size_t>(n)];
    const int lines = std::stoi(message[0]);
    const int top = (kScreenRows - (lines + 4)) / 2;
    if (TextAt(video, top, 24, 5) == "[Pres" &&
        TextAt(video, top + 2, 24, static_cast<int>(message[1].size())) == message[1] &&
        TextAt(video, top + 1 + lines, 24, static_cast<int>(message[lines].size())) ==
            message[static_cast<std::size_t>(lines)]) {
      return static_cast<MessageNumber>(n);
    }
  }
  return kNoMessage;
}

std::vector<MessageNumber> RowActionScreenTest::MessagesShown() const {
  std::vector<MessageNumber> shown;
  for (const auto& delivery : backend_.Deliveries()) {
    if (delivery.event.kind == InputEvent::Kind::kKey && delivery.event.key == key::kEsc) {
      if (const MessageNumber n = MessageOnScreen(delivery.shown.screen, launcher_->message_table);
          n != kNoMessage) {
        shown.push_back(n);
      }
    }
  }
  return shown;
}

TEST_F(RowActionScreenTest, RunNeedsAProgramNameOnlyToGoOn) {
  struct Case {
    char run_before;
    std::string_view program_name;
    char run_after;
    bool refused;
  };
  const Case cases[] = {
      {'0', "", '0', true},  {' ', "", ' ', true},          {'0', "GAME.BAS", '1', false},
      {'1', "", '0', false}, {'1', "GAME.BAS", '0', false}, {'X', "GAME.BAS", '1', false},
  };
  for (const char mode : {'Q', 'B'}) {
    LaunchSettings start = ShippedSettings();
    start.ModeFlag[0] = mode;
    StartWith(start);
    for (const Case& c : cases) {
      char(&run)[1] = mode == 'Q' ? settings().QbSwitchRun : settings().QbxSwitchRun;
      StoreField(mode == 'Q' ? settings().QbProgramName : settings().QbxProgramName,
                 c.program_name);
      run[0] = c.run_before;
      std::string want = Bytes();
      want[static_cast<std::size_t>(run - reinterpret_cast<char*>(&settings()))] = c.run_after;
      const std::size_t boxes = MessagesShown().size();
      if (mode == 'Q') {
        QbEnter(1, {key::kEsc});
      } else {
        QbxEnter(16, {key::kEsc});
      }
      EXPECT_EQ(Bytes(), want) << mode << " '" << c.run_before << "' " << c.program_name;
      const std::vector<MessageNumber> shown = MessagesShown();
      if (c.refused) {
        EXPECT_EQ(shown.size(), boxes + 1);
        EXPECT_EQ(shown.back(), kNoProgramNameMessage);
      } else {
        EXPECT_EQ(shown.size(), boxes);
        // The Esc meant for a box was not read.
        EXPECT_EQ(backend_.PendingEvents(), 1u);
      }
      while (backend_.PendingEvents() > 0) {
        console_.PollKey();
      }
    }
  }
}

TEST_F(RowActionScreenTest, EaAndEsExcludeEachOther) {
  struct Case {
    char ea_before, es_before;
    int entry;
    char ea_after, es_after;
    bool refused;
  };
  const Case cases[] = {
      {'0', '0', 4, '1', '0', false},
      {'0', '0', 5, '0', '1', false},
      {'0', '1', 4, '0', '1', true},
      {'1', '0', 5, '1', '0', true},
      {'1', '0', 4, '0', '0', false},
      {'0', '1', 5, '0', '0', false},
      // Both ON, as a record saved elsewhere may hold them: either can be switched OFF.
      {'1', '1', 4, '0', '1', false},
      {'1', '1', 5, '1', '0', false},
      {' ', '1', 4, ' ', '1', true},
  };
  StartQbx();
  for (const Case& c : cases) {
    settings().QbxSwitchEa[0] = c.ea_before;
    settings().QbxSwitchEs[0] = c.es_before;
    std::string want = Bytes();
    want[offsetof(LaunchSettings, QbxSwitchEa)] = c.ea_after;
    want[offsetof(LaunchSettings, QbxSwitchEs)] = c.es_after;
    const std::size_t boxes = MessagesShown().size();
    QbxEnter(c.entry,
             c.refused ? std::initializer_list<int>{key::kEsc} : std::initializer_list<int>{});
    EXPECT_EQ(Bytes(), want) << c.ea_before << c.es_before << " entry " << c.entry;
    const std::vector<MessageNumber> shown = MessagesShown();
    ASSERT_EQ(shown.size(), boxes + (c.refused ? 1 : 0));
    if (c.refused) {
      EXPECT_EQ(shown.back(), kEaWithEsMessage);
    }
  }
}

TEST_F(RowActionScreenTest, LibrarySwitchSetsTheDefaultNameOrBlanksIt) {
  for (const char mode : {'Q', 'B'}) {
    LaunchSettings start = ShippedSettings();
    start.ModeFlag[0] = mode;
    StartWith(start);
    const bool qb = mode == 'Q';
    char(&library)[1] = qb ? settings().QbSwitchL : settings().QbxSwitchL;
    char(&name)[12] = qb ? settings().QbLibraryName : settings().QbxLibraryName;
    const std::string default_name = qb ? "QB.QLB      " : "QBX.QLB     ";
    const auto enter = [&] { qb ? QbEnter(8) : QbxEnter(11); };
    for (const char before : {'0', ' '}) {
      // A library picked before is replaced by the environment's own.
      library[0] = before;
      StoreField(name, "MINE.QLB");
      enter();
      EXPECT_EQ(library[0], '1') << mode;
      EXPECT_EQ(FieldText(name), default_name) << mode;
    }
    enter();
    EXPECT_EQ(library[0], '0') << mode;
    EXPECT_EQ(FieldText(name), std::string(12, ' ')) << mode;
    EXPECT_TRUE(MessagesShown().empty());
  }
}

TEST_F(RowActionScreenTest, FileRowsWithoutTheirDirectoryAreRefused) {
  // QB: the program directory is tested on its first ten characters, the QLB directory whole.
  StartQb();
  const std::string before = Bytes();
  QbEnter(2, {key::kEsc});
  QbEnter(9, {key::kEsc});
  StoreField(settings().QbProgramDir, std::string(10, ' ') + "C:\\GAMES");
  StoreField(settings().QbQlbDir, "");
  const std::string blank_first_ten = Bytes();
  QbEnter(2, {key::kEsc});
  EXPECT_EQ(MessagesShown(),
            (std::vector<MessageNumber>{kNoProgramDirectoryMessage, kNoQlbDirectoryMessage,
                                        kNoProgramDirectoryMessage}));
  EXPECT_EQ(Bytes(), blank_first_ten);

  // QBX: the same rules, and the key directory like the program directory.
  StartQbx();
  for (char(&dir)[64] : {std::ref(settings().QbxProgramDir), std::ref(settings().QbxKeyDir),
                         std::ref(settings().QbxQlbDir)}) {
    StoreField(dir, "");
  }
  const std::string qbx_before = Bytes();
  QbxEnter(17, {key::kEsc});
  QbxEnter(10, {key::kEsc});
  QbxEnter(12, {key::kEsc});
  EXPECT_EQ(MessagesShown(),
            (std::vector<MessageNumber>{kNoProgramDirectoryMessage, kNoQlbDirectoryMessage,
                                        kNoProgramDirectoryMessage, kNoProgramDirectoryMessage,
                                        kNoKeyDirectoryMessage, kNoQlbDirectoryMessage}));
  EXPECT_EQ(Bytes(), qbx_before);
}

TEST_F(RowActionScreenTest, ShippedQbxDirectoriesRefuseTheProgramAndKeyRowsOnly) {
  // 60 blanks and "1234": missing by the first ten characters, present as a whole. The library
  // picker opens but cannot enter that directory, so it finds no library.
  StartQbx();
  const std::string before = Bytes();
  QbxEnter(17, {key::kEsc});
  QbxEnter(10, {key::kEsc});
  QbxEnter(12, {key::kEsc});
  EXPECT_EQ(MessagesShown(),
            (std::vector<MessageNumber>{kNoProgramDirectoryMessage, kNoKeyDirectoryMessage,
                                        kNoLibrariesMessage}));
  EXPECT_EQ(Bytes(), before);
}

// Each file row opens its picker on its own directory and stores the marked name in its own
// field: Space marks the first name of the sorted list, Esc ends the list.
TEST_F(RowActionScreenTest, FileRowsPickIntoTheirFields) {
  const std::filesystem::path files = dir_ / "FILES";
  std::filesystem::create_directories(files);
  for (const char* name :
       {"ZED.BAS", "ALPHA.BAS", "BETA.QLB", "ALPHA.QLB", "ONE.KEY", "GAME.TXT"}) {
    std::ofstream(files / name) << "x";
  }
  struct Case {
    char mode;
    int entry;
    std::size_t offset;  // of the name field
    std::string_view picked;
  };
  const Case cases[] = {
      {'Q', 2, offsetof(LaunchSettings, QbProgramName), "ALPHA.BAS   "},
      {'Q', 9, offsetof(LaunchSettings, QbLibraryName), "ALPHA.QLB   "},
      {'B', 17, offsetof(LaunchSettings, QbxProgramName), "ALPHA.BAS   "},
      {'B', 12, offsetof(LaunchSettings, QbxLibraryName), "ALPHA.QLB   "},
      {'B', 10, offsetof(LaunchSettings, QbxKeyFile), "ONE.KEY     "},
  };
  for (const Case& c : cases) {
    LaunchSettings start = ShippedSettings();
    start.ModeFlag[0] = c.mode;
    for (char(&dir)[64] :
         {std::ref(start.QbProgramDir), std::ref(start.QbQlbDir), std::ref(start.QbxProgramDir),
          std::ref(start.QbxQlbDir), std::ref(start.QbxKeyDir)}) {
      StoreField(dir, "C:\\FILES");
    }
    StoreField(start.QbProgramMask, "*.BAS");
    StoreField(start.QbxProgramMask, "*.BAS");
    StartWith(start);
    std::string want = Bytes();
    want.replace(c.offset, 12, c.picked);
    if (c.entry == 9) {
      want[offsetof(LaunchSettings, QbSwitchL)] = '1';
    } else if (c.mode == 'B' && c.entry == 12) {
      want[offsetof(LaunchSettings, QbxSwitchL)] = '1';
    }
    if (c.mode == 'Q') {
      QbEnter(c.entry, {key::kSpace, key::kEsc});
    } else {
      QbxEnter(c.entry, {key::kSpace, key::kEsc});
    }
    EXPECT_EQ(Bytes(), want) << c.mode << " entry " << c.entry;
    EXPECT_EQ(backend_.PendingEvents(), 0u);
    // The launcher's own directory is current again.
    EXPECT_EQ(disk_.CurrentDirectoryOf("C"), "\\");
  }
  EXPECT_TRUE(MessagesShown().empty());
}

TEST_F(RowActionScreenTest, MessageFourteenNamesTheQlbDirectoryAndF2) {
  StartQb();
  QbEnter(9, {key::kEsc});
  ASSERT_EQ(MessagesShown(), std::vector<MessageNumber>{kNoQlbDirectoryMessage});
  const VideoMemory& shown = backend_.Deliveries().back().shown.screen;
  // Four lines: the box of rows 8 to 15, text on rows 10 to 13 from column 24, yellow on red.
  EXPECT_EQ(TextAt(shown, 10, 24, 25), "There is no QLB Directory");
  EXPECT_EQ(TextAt(shown, 11, 24, 29), "specified. Choose a directory");
  EXPECT_EQ(TextAt(shown, 12, 24, 29), "by pressing F2 after escaping");
  EXPECT_EQ(TextAt(shown, 13, 24, 18), "from this message.");
  EXPECT_EQ(testing_support::AttrAt(shown, 10, 24, 25), 0x4E);
  EXPECT_EQ(CellChar(shown.At(8, 22)), 201);
  EXPECT_EQ(CellChar(shown.At(15, 58)), 188);
  EXPECT_EQ(backend_.TuneCount(), 1);
}

// An editor over the value on screen row `row` from column `col`, `width` cells wide.
struct EditorField {
  int row;
  int col;
  int width;
};

// The editor as the first key of `delivery` found it: `text` in the edit colour over exactly the
// value's cells, and the cursor on its first cell.
void ExpectEditorShown(const HeadlessBackend::Delivery& delivery,
                       const EditorField& at,
                       std::string_view text) {
  const VideoMemory& screen = delivery.shown.screen;
  std::string padded(text);
  padded.resize(static_cast<std::size_t>(at.width), ' ');
  EXPECT_EQ(TextAt(screen, at.row, at.col, at.width), padded);
  EXPECT_EQ(testing_support::AttrAt(screen, at.row, at.col, at.width), kEditColor);
  EXPECT_NE(CellAttr(screen.At(at.row, at.col - 1)), kEditColor);
  EXPECT_NE(CellAttr(screen.At(at.row, at.col + at.width)), kEditColor);
  EXPECT_EQ(delivery.shown.cursor.row, at.row);
  EXPECT_EQ(delivery.shown.cursor.col, at.col);
  EXPECT_TRUE(delivery.shown.cursor.visible);
}

// The shipped settings in `mode`, with a value in each field whose editor the cases below open.
LaunchSettings WithEditedValues(char mode) {
  LaunchSettings start = ShippedSettings();
  start.ModeFlag[0] = mode;
  StoreField(start.QbBufferSize, "512");
  StoreField(start.QbxBufferSize, "512");
  StoreField(start.QbxEValue, "640");
  StoreField(start.QbCmdText, "/X");
  StoreField(start.QbxCmdText, "/X");
  return start;
}

TEST_F(RowActionScreenTest, EditorFieldsCoverTheValuesTheyEdit) {
  EXPECT_EQ(EditColor(), kEditColor);
  struct Case {
    char mode;
    int current_row;
    bool left_column;
    int key;  // Enter on the row, or F3
    EditorField field;
    std::string_view start;
  };
  const Case cases[] = {
      {'Q', 8, true, key::kEnter, {10, 30, 5}, "512"},
      {'Q', 13, true, key::kEnter, {15, 30, 32}, "/X"},
      {'Q', 2, true, key::kF3, {18, 30, 12}, ""},
      {'B', 4, true, key::kEnter, {6, 26, 5}, "512"},
      {'B', 7, true, key::kEnter, {9, 26, 5}, "640"},
      {'B', 10, true, key::kEnter, {12, 26, 32}, "/X"},
      {'B', 5, false, key::kF3, {18, 26, 12}, ""},
  };
  for (const Case& c : cases) {
    LaunchSettings start = WithEditedValues(c.mode);
    StoreField(start.QbProgramMask, "*.BAS");
    StoreField(start.QbxProgramMask, "*.BAS");
    StartWith(start);
    launcher().CurrentRow = c.current_row;
    launcher().LeftColumnActive = c.left_column;
    const std::size_t first = backend_.Deliveries().size();
    RunKeys({c.key, key::kEsc});
    ASSERT_EQ(backend_.Deliveries().size(), first + 2);
    SCOPED_TRACE(testing::Message() << c.mode << " row " << c.current_row);
    // The value shown under the editor is the one it edits.
    EXPECT_EQ(TextAt(ShownAtKey(first), c.field.row, c.field.col, static_cast<int>(c.start.size())),
              c.start);
    ExpectEditorShown(backend_.Deliveries()[first + 1], c.field, c.start);
    EXPECT_FALSE(console_.Cursor().visible);
  }
}

// How a monochrome display shows an attribute: a light grey background is reverse video, a bright
// foreground bold.
struct MonoLook {
  bool reverse;
  bool bold;
  bool operator==(const MonoLook&) const = default;
};
MonoLook MonoLookOf(Cell cell) {
  const int attr = CellAttr(cell);
  return {((attr >> 4) & 7) == 7, (attr & 8) != 0};
}

// Under "/B", and on a terminal without colours, magenta shows as the blue window around it: the
// field stands out in reverse video instead, cell by cell, from the cells beside it.
TEST_F(RowActionScreenTest, EditorFieldsStandOutOnAMonochromeDisplay) {
  struct Case {
    char mode;
    int current_row;
    bool left_column;
    int key;
    EditorField field;
  };
  const Case cases[] = {
      {'Q', 8, true, key::kEnter, {10, 30, 5}}, {'Q', 13, true, key::kEnter, {15, 30, 32}},
      {'Q', 2, true, key::kF3, {18, 30, 12}},   {'B', 4, true, key::kEnter, {6, 26, 5}},
      {'B', 7, true, key::kEnter, {9, 26, 5}},  {'B', 10, true, key::kEnter, {12, 26, 32}},
      {'B', 5, false, key::kF3, {18, 26, 12}},
  };
  for (const bool slash_b : {true, false}) {
    backend_.SetHasColour(!slash_b);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << (slash_b ? "/B " : "no colours ") << c.mode << " row " << c.current_row);
      StartWith(WithEditedValues(c.mode), slash_b);
      launcher().CurrentRow = c.current_row;
      launcher().LeftColumnActive = c.left_column;
      const std::size_t first = backend_.Deliveries().size();
      RunKeys({c.key, key::kEsc});
      ASSERT_EQ(backend_.Deliveries().size(), first + 2);
      const VideoMemory& before = ShownAtKey(first);
      const VideoMemory& open = ShownAtKey(first + 1);
      const MonoLook field_look = MonoLookOf(open.At(c.field.row, c.field.col));
      EXPECT_TRUE(field_look.reverse);
      for (int col = c.field.col; col < c.field.col + c.field.width; ++col) {
        EXPECT_EQ(MonoLookOf(open.At(c.field.row, col)), field_look) << col;
        EXPECT_NE(MonoLookOf(before.At(c.field.row, col)), field_look) << col;
      }
      EXPECT_NE(MonoLookOf(open.At(c.field.row, c.field.col - 1)), field_look);
      EXPECT_NE(MonoLookOf(open.At(c.field.row, c.field.col + c.field.width)), field_look);
      EXPECT_NE(MonoLookOf(open.At(c.field.row + 1, c.field.col)), field_look);
    }
  }
  backend_.SetHasColour(true);
}

struct BufferSizeCase {
  std::string_view field_before;
  std::vector<int> keys;
  std::string_view field_after;
};

// A failure names the case it was.
void PrintTo(const BufferSizeCase& c, std::ostream* out) {
  *out << "\"" << c.field_before << "\", " << ::testing::PrintToString(c.keys) << " -> \""
       << c.field_after << "\"";
}

class BufferSizeTest : public RowActionScreenTest,
                       public ::testing::WithParamInterface<BufferSizeCase> {};

TEST_P(BufferSizeTest, StoresTheEntryAsTyped) {
  const BufferSizeCase& c = GetParam();
  for (const char mode : {'Q', 'B'}) {
    LaunchSettings start = ShippedSettings();
    start.ModeFlag[0] = mode;
    StoreField(start.QbBufferSize, c.field_before);
    StoreField(start.QbxBufferSize, c.field_before);
    StartWith(start);
    const std::string other_before =
        std::string(FieldText(mode == 'Q' ? start.QbxBufferSize : start.QbBufferSize));
    for (int key : c.keys) {
      backend_.Key(key);
    }
    if (mode == 'Q') {
      launcher().CurrentRow = 8;
      QbRowAction(launcher());
    } else {
      QbxRowAction(launcher(), 3);
    }
    EXPECT_EQ(FieldText(mode == 'Q' ? settings().QbBufferSize : settings().QbxBufferSize),
              c.field_after)
        << mode;
    // Only the current mode's field is edited.
    EXPECT_EQ(FieldText(mode == 'Q' ? settings().QbxBufferSize : settings().QbBufferSize),
              other_before);
    EXPECT_EQ(backend_.PendingEvents(), 0u);
    EXPECT_TRUE(MessagesShown().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Entries,
    BufferSizeTest,
    ::testing::Values(
        // The fifth digit fills the field and ends the entry.
        BufferSizeCase{"00000", {'3', '2', '7', '6', '7'}, "32767"},
        BufferSizeCase{"00000", {'5', '1', '2', key::kEnter}, "512  "},
        BufferSizeCase{"00000", {'0', '0', '5', '1', '2'}, "00512"},
        // Started from the stored "512  ": overwriting the first digit keeps the rest.
        BufferSizeCase{"512", {'6', key::kEnter}, "612  "},
        BufferSizeCase{"512", {key::kEsc}, "00000"},
        BufferSizeCase{"00000", {'1', key::kEsc}, "00000"},
        // Nothing typed: the switch is not given rather than given without a number.
        BufferSizeCase{"00000", {key::kEnter}, "00000"},
        BufferSizeCase{"512", {key::kAltC, key::kEnter}, "00000"},
        BufferSizeCase{"     ", {key::kEnter}, "00000"},
        // Digits only: a letter is refused by the editor.
        BufferSizeCase{"00000", {'x', '9', key::kEnter}, "9    "}),
    // The same field can be typed into the same result in several ways: the table's order tells
    // them apart.
    [](const ::testing::TestParamInfo<BufferSizeCase>& param_info) {
      return testing_support::CaseName(param_info.param.field_before) + "_Gives_" +
             testing_support::CaseName(param_info.param.field_after) + "_" +
             std::to_string(param_info.index);
    });

TEST_F(RowActionScreenTest, BufferSizeAboveTheMaximumIsAskedAgainFromTheRefusedText) {
  for (const char mode : {'Q', 'B'}) {
    LaunchSettings start = ShippedSettings();
    start.ModeFlag[0] = mode;
    StartWith(start);
    const EditorField field = mode == 'Q' ? EditorField{10, 30, 5} : EditorField{6, 26, 5};
    const std::size_t first = backend_.Deliveries().size();
    // 32768: the buffer message; Enter and Space leave it open; after Esc the editor is back with
    // the refused digits, and the field is still "not given" meanwhile.
    backend_.Keys("32768");
    backend_.Key(key::kEnter).Key(' ').Key(key::kEsc);
    // A second refusal, then an accepted entry.
    backend_.Keys("9").Key(key::kEnter).Key(key::kEsc);
    backend_.Key(key::kAltC).Keys("4096").Key(key::kEnter);
    if (mode == 'Q') {
      launcher().CurrentRow = 8;
      QbRowAction(launcher());
    } else {
      QbxRowAction(launcher(), 3);
    }
    SCOPED_TRACE(mode);
    EXPECT_EQ(FieldText(mode == 'Q' ? settings().QbBufferSize : settings().QbxBufferSize), "4096 ");
    const auto& deliveries = backend_.Deliveries();
    ASSERT_EQ(deliveries.size(), first + 17);
    EXPECT_EQ(MessagesShown().size(), first == 0 ? 2u : 4u);
    EXPECT_EQ(MessageOnScreen(deliveries[first + 5].shown.screen, launcher().message_table),
              kBufferTooLargeMessage);
    EXPECT_EQ(MessageOnScreen(deliveries[first + 10].shown.screen, launcher().message_table),
              kBufferTooLargeMessage);
    ExpectEditorShown(deliveries[first + 8], field, "32768");
    // "9" overwrote the first digit: "92768" was refused and comes back.
    ExpectEditorShown(deliveries[first + 11], field, "92768");
  }
}

TEST_F(RowActionScreenTest, BufferSizeStoredAskedAgainFromTheStoredValue) {
  LaunchSettings start = ShippedSettings();
  StoreField(start.QbBufferSize, "512");
  StartWith(start);
  backend_.Keys("99999").Key(key::kEsc).Key(key::kEnter);
  launcher().CurrentRow = 8;
  QbRowAction(launcher());
  EXPECT_EQ(FieldText(settings().QbBufferSize), "512  ");
  EXPECT_EQ(MessagesShown(), std::vector<MessageNumber>{kBufferTooLargeMessage});
  ExpectEditorShown(backend_.Deliveries()[6], EditorField{10, 30, 5}, "512");
}

// "512", Enter; Enter again, Right four times past the digits and "9": "512 9" would pass the
// "9" as an argument of its own. A blank between digits is refused with a message of its own (the
// buffer's would be wrong on "/E:") and asked for again, in both buffer sizes and the "/E:"
// value; so is one before the digits.
TEST_F(RowActionScreenTest, DigitsWithABlankBetweenThemAreAskedAgain) {
  struct Case {
    const char* name;
    char mode;
    int row;  // the editor's row on its screen (QBX: the row's entry)
    EditorField field;
    std::string_view not_given;
  };
  const Case cases[] = {
      {"QB /C:", 'Q', 8, {10, 30, 5}, "00000"},
      {"QBX /C:", 'B', 3, {6, 26, 5}, "00000"},
      {"QBX /E:", 'B', 6, {9, 26, 5}, "     "},
  };
  const auto edit = [this](const Case& c) {
    if (c.mode == 'Q') {
      launcher().CurrentRow = c.row;
      QbRowAction(launcher());
    } else {
      QbxRowAction(launcher(), c.row);
    }
  };
  const auto value = [this](const Case& c) {
    return std::string(c.mode == 'Q' ? FieldText(settings().QbBufferSize)
                       : c.row == 3  ? FieldText(settings().QbxBufferSize)
                                     : FieldText(settings().QbxEValue));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchSettings start = ShippedSettings();
    start.ModeFlag[0] = c.mode;
    StartWith(start);
    ASSERT_EQ(value(c), c.not_given);
    backend_.Keys("512").Key(key::kEnter);
    edit(c);
    ASSERT_EQ(value(c), "512  ");
    const std::size_t first = backend_.Deliveries().size();
    const std::size_t messages = MessagesShown().size();
    backend_.Key(key::kRight).Key(key::kRight).Key(key::kRight).Key(key::kRight).Keys("9");
    backend_.Key(key::kEsc).Key(key::kEnter);
    edit(c);
    EXPECT_EQ(value(c), "512  ");
    EXPECT_EQ(MessagesShown().size(), messages + 1);
    const auto& deliveries = backend_.Deliveries();
    ASSERT_EQ(deliveries.size(), first + 7);
    EXPECT_EQ(MessageOnScreen(deliveries[first + 5].shown.screen, launcher().message_table),
              kBlankInNumberMessage);
    // Asked again from the stored value.
    ExpectEditorShown(deliveries[first + 6], c.field, "512");

    // Nothing stored: a blank before the digits, asked again from the refused text.
    StartWith(start);
    backend_.Key(key::kRight).Keys("7").Key(key::kEnter).Key(key::kEsc).Key(key::kEnd);
    backend_.Key(key::kBackspace).Key(key::kBackspace).Keys("8").Key(key::kEnter);
    const std::size_t second = backend_.Deliveries().size();
    edit(c);
    EXPECT_EQ(
        MessageOnScreen(backend_.Deliveries()[second + 3].shown.screen, launcher().message_table),
        kBlankInNumberMessage);
    ExpectEditorShown(backend_.Deliveries()[second + 4], c.field, " 7");
    EXPECT_EQ(value(c), "8    ");
  }
}

TEST_F(RowActionScreenTest, EValueStartsEmptyWhenNotGivenAndEscBlanksIt) {
  struct Case {
    std::string_view before;
    std::vector<int> keys;
    std::string_view shown;
    std::string_view after;
  };
  const Case cases[] = {
      {"", {'6', '4', '0', key::kEnter}, "", "640  "},
      {"00000", {'1', key::kEnter}, "00000", "10000"},
      {"640", {key::kEsc}, "640", "     "},
      {"640", {key::kAltC, key::kEnter}, "640", "     "},
      {"", {'a', '7', key::kEnter}, "", "7    "},
  };
  for (const Case& c : cases) {
    LaunchSettings start = QbxSettings();
    StoreField(start.QbxEValue, c.before);
    StartWith(start);
    const std::size_t first = backend_.Deliveries().size();
    const std::string qb_before = std::string(reinterpret_cast<const char*>(&settings()),
                                              offsetof(LaunchSettings, QbxSwitchAh));
    for (int key : c.keys) {
      backend_.Key(key);
    }
    QbxRowAction(launcher(), 6);
    SCOPED_TRACE(testing::Message() << "'" << c.before << "'");
    EXPECT_EQ(FieldText(settings().QbxEValue), c.after);
    ExpectEditorShown(backend_.Deliveries()[first], EditorField{9, 26, 5}, c.shown);
    EXPECT_EQ(Bytes().substr(0, qb_before.size()), qb_before);
  }
}

TEST_F(RowActionScreenTest, CmdTextInCapitalsFromTheWholeField) {
  for (const char mode : {'Q', 'B'}) {
    LaunchSettings start = ShippedSettings();
    start.ModeFlag[0] = mode;
    StoreField(start.QbCmdText, "old");
    StoreField(start.QbxCmdText, "old");
    StartWith(start);
    const auto enter = [&](std::string_view typed, int last_key) {
      backend_.Keys(typed).Key(last_key);
      if (mode == 'Q') {
        launcher().CurrentRow = 13;
        QbRowAction(launcher());
      } else {
        QbxRowAction(launcher(), 9);
      }
    };
    char(&field)[32] = mode == 'Q' ? settings().QbCmdText : settings().QbxCmdText;
    // Overwriting from the first cell of the 32-character field keeps what lies beyond.
    enter("ne", key::kEnter);
    EXPECT_EQ(FieldText(field), "NEd" + std::string(29, ' ')) << mode;
    enter("", key::kEsc);
    EXPECT_EQ(FieldText(field), std::string(32, ' ')) << mode;
    EXPECT_EQ(FieldText(mode == 'Q' ? settings().QbxCmdText : settings().QbCmdText),
              "old" + std::string(29, ' '));
  }
}

TEST_F(RowActionScreenTest, F3EditsTheMaskFromEmptyInCapitals) {
  struct Case {
    std::vector<int> keys;
    std::string_view after;
  };
  const Case cases[] = {
      {{key::kF3, key::kEnter}, "            "},
      {{key::kF3, key::kEsc}, "            "},
      {{key::kF3, '*', '.', 'b', 'a', 's', key::kEnter}, "*.BAS       "},
  };
  for (const char mode : {'Q', 'B'}) {
    for (const Case& c : cases) {
      LaunchSettings start = ShippedSettings();
      start.ModeFlag[0] = mode;
      StoreField(start.QbProgramMask, "*.OLD");
      StoreField(start.QbxProgramMask, "*.OLD");
      StartWith(start);
      for (int key : c.keys) {
        backend_.Key(key);
      }
      int loop_state = kKeepLooping;
      launcher().RunParameterScreen(loop_state);
      EXPECT_EQ(backend_.PendingEvents(), 0u);
      EXPECT_EQ(FieldText(mode == 'Q' ? settings().QbProgramMask : settings().QbxProgramMask),
                c.after)
          << mode;
      EXPECT_EQ(FieldText(mode == 'Q' ? settings().QbxProgramMask : settings().QbProgramMask),
                "*.OLD       ");
      // The next pass shows the new mask in the value column.
      backend_.Key(key::kF10);
      launcher().RunParameterScreen(loop_state);
      EXPECT_EQ(TextAt(backend_.Deliveries().back().shown.screen, 18, mode == 'Q' ? 30 : 26, 12),
                c.after);
    }
  }
}

}  // namespace
}  // namespace tova
