// The pickers over disks that no DOS machine would hold: loops through symbolic links, directories
// that cannot be read, names that are terminal controls or not text at all, huge directories,
// trees deeper than DOS allows and directories that vanish while they are read. Whatever the
// disk holds, the lists show only what DOS could address, every cell on the screen holds a
// character the screen is meant to draw, and each picker ends.
//
// Each case runs in a child process under an alarm, so that a crash or a hang is reported as the
// case's failure rather than taking the test run with it; cases about permissions run the child
// as an ordinary user, since permissions do not hold for root.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dialogs/directory_picker.h"
#include "dialogs/file_pickers.h"
#include "tests/dialogs_picker_fixture.h"
#include "tests/support/child_check.h"

namespace tova {
namespace {

using testing_support::BecomeNobody;
using testing_support::ChildReport;
using testing_support::Field;
using testing_support::PickerFixture;
using testing_support::RunInChild;
using testing_support::TextAt;

// Generous for a loaded machine under sanitizers; a passing case takes a fraction of it.
constexpr unsigned kCaseSeconds = 120;
constexpr int kBarAttr = 0x70;
constexpr int kFirstItemRow = 6;
// The drive list holds A to D.
constexpr int kDriveC = 3;
constexpr int kDriveD = 4;

// Builds trees below the fixture's temporary directory.
class Tree {
 public:
  explicit Tree(std::string root) : root_(std::move(root)) {}
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
  void Dir(const std::string& relative) const {
    std::filesystem::create_directories(Path(relative));
  }
  void File(const std::string& relative) const {
    std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
    const int fd = open(Path(relative).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd >= 0) {
      close(fd);
    }
  }
  void Link(const std::string& target, const std::string& relative) const {
    std::filesystem::create_symlink(target, Path(relative));
  }
  void Mode(const std::string& relative, mode_t mode) const { chmod(Path(relative).c_str(), mode); }
  // `count` empty files in `relative`, named by `format` and their number.
  void Files(const std::string& relative, int count, const char* format) const {
    Dir(relative);
    const int directory_fd = open(Path(relative).c_str(), O_RDONLY | O_DIRECTORY);
    char name[32];
    for (int i = 0; i < count; ++i) {
      std::snprintf(name, sizeof name, format, i);
      const int fd = openat(directory_fd, name, O_CREAT | O_WRONLY, 0644);
      if (fd >= 0) {
        close(fd);
      }
    }
    close(directory_fd);
  }

 private:
  std::string root_;
};

std::string Numbered(const char* format, int i) {
  char name[32];
  std::snprintf(name, sizeof name, format, i);
  return name;
}

std::vector<std::string> NumberedList(const char* format, int first, int last) {
  std::vector<std::string> names;
  for (int i = first; i <= last; ++i) {
    names.push_back(Numbered(format, i));
  }
  return names;
}

// Names no DOS directory can hold, each of them also a way to disturb a terminal if it were
// printed as it is.
const std::vector<std::string>& UnaddressableNames() {
  static const std::vector<std::string> names = {
      "\x1b[2J",           // clears the screen
      "\x1b]0;OWNED\x07",  // sets the window title
      "\x1b[?1049l",       // leaves the alternate screen
      "\x1b"
      "c",              // resets the terminal
      "\x1bP+q\x1b\\",  // a device control string
      "A\x1b"
      "B.BAS",        // an escape inside an otherwise good name
      "BEL\x07.BAS",  // the bell
      "TAB\tX.BAS",
      "NL\nX.BAS",
      "CR\rX.BAS",
      "\x7f.BAS",
      "\x01",
      "\x9b"
      "2J",               // the 8-bit control sequence introducer
      "\xff\xfe.BAS",     // not UTF-8
      "\xc3(.BAS",        // a broken UTF-8 sequence
      "\xc0\xaf.BAS",     // an overlong slash
      "CAF\xc3\xa9.BAS",  // good UTF-8, but not ASCII
      "A B.BAS",          // characters DOS does not allow in names
      "A+B.BAS",
      "A[1].BAS",
      "A\\B.BAS",  // a separator in DOS
      "C:X.BAS",
      "A*.BAS",
      "LONGFILENAME.BAS",
      "NAME.LONG",
  };
  return names;
}

enum class Picker { kDirectory, kProgramFile };

struct HostileCase;
using Builder = void (*)(const Tree&, const HostileCase&);
// Changes the tree while the pickers run, until `stop` is set.
using Churn = void (*)(const Tree&, const std::atomic<bool>& stop);

struct HostileCase {
  const char* name = "";
  Builder build = nullptr;
  Picker picker = Picker::kDirectory;
  // Directory picker: the drive scanned. File picker: the directory field.
  std::string where = "D";
  // What must be listed, and what may be listed besides; nothing else may appear.
  std::vector<std::string> must = {};
  std::vector<std::string> may = {};
  // kNoMessage when a list is expected; else the message that must be shown instead of a list.
  MessageNumber message = kNoMessage;
  // The exact number listed, when the list is too long to name (0: not checked).
  int count = 0;
  // Down presses that walk the list; past them End goes to the last entry.
  int walk = 170;
  bool as_user = false;
  Churn churn = nullptr;
  // With churn: runs of the picker, any of which may show `message` instead of a list.
  int runs = 1;
  // The launcher's start directory below the tree.
  std::string start = "c/TOVA";
  // The drive picker refuses the drive with this text, and the list never comes.
  std::string drive_error = {};
};

// Named by its name in the test's own name, rather than as bytes.
void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

// What one run of a picker showed and did.
struct PickerRun {
  std::vector<std::string> listed;
  std::vector<MessageNumber> messages;
  std::string field;
  std::string location;
  std::vector<std::string> faults;
  bool drive_error_shown = false;
};

// Character codes the windows and lists draw besides printable ASCII: frames, the divider, the
// mark and the scroll bar.
bool IsDrawnGlyph(unsigned char code) {
  static constexpr unsigned char kGlyphs[] = {8,   24,  25,  178, 179, 186,
                                              187, 188, 200, 201, 205, 251};
  return std::find(std::begin(kGlyphs), std::end(kGlyphs), code) != std::end(kGlyphs);
}

// A DOS path or name as the lists show it: DOS name characters, periods and backslashes.
bool IsAddressableText(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c == '\\' || c == '.' || IsDosNameChar(c);
  });
}

class HostileDisks : public PickerFixture, public ::testing::WithParamInterface<HostileCase> {
 protected:
  void SetUp() override {
    PickerFixture::SetUp();
    // An ordinary user must reach the tree when a case runs as one.
    chmod(root_.c_str(), 0755);
  }

  void TearDown() override {
    RemoveChain(Path("d"), "A");
    PickerFixture::TearDown();
  }

  // Removes a chain of directories named `name` below `top`, deeper than the host takes a path
  // for: down a step at a time, then up again.
  static void RemoveChain(const std::string& top, const char* name) {
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    int depth = 0;
    for (int next; fd >= 0 && (next = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW)) >= 0;
         ++depth) {
      close(fd);
      fd = next;
    }
    for (; fd >= 0 && depth > 0; --depth) {
      const int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = parent;
      if (fd >= 0) {
        unlinkat(fd, name, AT_REMOVEDIR);
      }
    }
    if (fd >= 0) {
      close(fd);
    }
  }

  int ItemColumn() const { return GetParam().picker == Picker::kDirectory ? 7 : 32; }
  int ItemWidth() const { return GetParam().picker == Picker::kDirectory ? 64 : 12; }

  // The entry under the list's bar in `frame`, or "" when no bar shows.
  std::string BarItem(const VideoMemory& frame) const {
    for (int row = kFirstItemRow; row < kScreenRows; ++row) {
      if (CellAttr(frame.At(row, ItemColumn())) == kBarAttr) {
        std::string text = TextAt(frame, row, ItemColumn(), ItemWidth());
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
      }
    }
    return "";
  }

  void CheckCells(const VideoMemory& frame, std::size_t number, PickerRun& run) const {
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int col = 1; col <= kScreenCols; ++col) {
        const unsigned char code = CellChar(frame.At(row, col));
        if ((code < 32 || code > 126) && !IsDrawnGlyph(code) && run.faults.size() < 8) {
          run.faults.push_back("frame " + std::to_string(number) + " row " + std::to_string(row) +
                               " column " + std::to_string(col) + " holds code " +
                               std::to_string(code));
        }
      }
    }
  }

  // One run of the case's picker with a script that walks the list and marks its last entry.
  PickerRun RunPicker() {
    const HostileCase& c = GetParam();
    PickerRun run;
    const std::size_t first_frame = backend_.frames.size();
    const std::size_t messages_before = host_.messages.size();
    std::size_t walk_start = 0;
    if (c.picker == Picker::kDirectory) {
      Pick({c.where == "C" ? kDriveC : kDriveD});
      if (!c.drive_error.empty()) {
        // The error box takes a key, then the drive list comes back and is closed.
        backend_.Key(key::kSpace).Key(key::kEsc);
      }
      walk_start = backend_.Deliveries().size() + backend_.PendingEvents();
    } else {
      walk_start = backend_.Deliveries().size();
    }
    const bool list_expected =
        c.drive_error.empty() && (c.message == kNoMessage || c.churn != nullptr);
    if (list_expected) {
      backend_.Key(key::kHome);
      for (int i = 0; i < c.walk; ++i) {
        backend_.Key(key::kDown);
      }
      backend_.Key(key::kEnd).Key(key::kSpace).Key(key::kEsc);
    }

    Field<64> directory_field("C:\\OLD");
    Field<12> name_field("OLD.BAS");
    PickerContext context = Context();
    if (c.picker == Picker::kDirectory) {
      PickDirectory(context, directory_field.chars);
      run.field = directory_field.Text();
    } else {
      PickProgramFile(context, c.where, "*.*", name_field.chars);
      run.field = name_field.Text();
    }
    run.location = Location();
    run.messages.assign(host_.messages.begin() + static_cast<std::ptrdiff_t>(messages_before),
                        host_.messages.end());
    if (window_.OpenCount() != 0) {
      run.faults.push_back(std::to_string(window_.OpenCount()) + " windows left open");
    }

    // The walk's frames, the bar on one entry each: from the first Down on, until the list has
    // gone round to its first entry again (a list that fits) or stopped at its last (one that
    // scrolls); then the frame after End, with the bar on the last.
    const auto& deliveries = backend_.Deliveries();
    if (list_expected && backend_.PendingEvents() == 0) {
      const std::size_t first = walk_start + 1;
      const std::size_t space = deliveries.size() - 2;
      for (std::size_t i = first; i < space; ++i) {
        const VideoMemory& frame = deliveries[i].shown.screen;
        if (i > first && (frame.cells == deliveries[first].shown.screen.cells ||
                          frame.cells == deliveries[i - 1].shown.screen.cells)) {
          break;
        }
        run.listed.push_back(BarItem(frame));
      }
      const std::string last = BarItem(deliveries[space].shown.screen);
      if (run.listed.empty() || run.listed.back() != last) {
        run.listed.push_back(last);
      }
    }
    // A message came instead of the list: its keys are read away.
    while (backend_.PendingEvents() != 0) {
      console_.WaitForKey();
    }
    for (std::size_t i = first_frame; i < backend_.frames.size(); ++i) {
      CheckCells(backend_.frames[i], i, run);
      if (!c.drive_error.empty() &&
          TextAt(backend_.frames[i], 13, 26, static_cast<int>(c.drive_error.size())) ==
              c.drive_error) {
        run.drive_error_shown = true;
      }
    }
    backend_.frames.clear();
    return run;
  }

  // Runs the case and reports each run through `out`, one line per item.
  void RunCase(std::string& out) {
    const HostileCase& c = GetParam();
    const Tree tree(root_);
    std::atomic<bool> stop{false};
    std::thread churner;
    if (c.churn != nullptr) {
      churner = std::thread([&] { c.churn(tree, stop); });
    }
    for (int r = 0; r < c.runs; ++r) {
      const PickerRun run = RunPicker();
      out += "R\n";
      for (const std::string& item : run.listed) {
        out += "L" + item + "\n";
      }
      for (const MessageNumber message : run.messages) {
        out += "M" + std::to_string(message) + "\n";
      }
      for (const std::string& fault : run.faults) {
        out += "X" + fault + "\n";
      }
      out += "F" + run.field + "\n";
      out += "C" + run.location + "\n";
      out += run.drive_error_shown ? "E\n" : "";
    }
    stop = true;
    if (churner.joinable()) {
      churner.join();
    }
  }

  // Parses what RunCase reported.
  static std::vector<PickerRun> Parse(const std::string& text) {
    std::vector<PickerRun> runs;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
      const std::string line = text.substr(begin, end - begin);
      if (line == "R") {
        runs.emplace_back();
        continue;
      }
      if (runs.empty() || line.empty()) {
        continue;
      }
      PickerRun& run = runs.back();
      const std::string rest = line.substr(1);
      switch (line[0]) {
        case 'L':
          run.listed.push_back(rest);
          break;
        case 'M':
          run.messages.push_back(static_cast<MessageNumber>(std::stoi(rest)));
          break;
        case 'X':
          run.faults.push_back(rest);
          break;
        case 'F':
          run.field = rest;
          break;
        case 'C':
          run.location = rest;
          break;
        case 'E':
          run.drive_error_shown = true;
          break;
      }
    }
    return runs;
  }
};

TEST_P(HostileDisks, ListOnlyWhatDosCouldAddressAndEnd) {
  const HostileCase& c = GetParam();
  Dir("c/TOVA");
  Dir("d");
  c.build(Tree(root_), c);
  Configure("C=c;D=d", c.start);
  const std::string home = Location();

  const bool drop = c.as_user && geteuid() == 0;
  ChildReport child;
  ASSERT_NO_FATAL_FAILURE(RunInChild(
      [&](std::string& out) {
        if (drop && !BecomeNobody()) {
          out = "S\n";
        } else {
          RunCase(out);
        }
      },
      child, kCaseSeconds));
  const std::string& text = child.text;
  const int status = child.status;
  ASSERT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
      << "the picker did not end within " << kCaseSeconds << " s";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the picker crashed: status " << status;
  if (text == "S\n") {
    GTEST_SKIP() << "cannot become an ordinary user to test permissions";
  }

  const std::vector<PickerRun> runs = Parse(text);
  ASSERT_EQ(runs.size(), static_cast<std::size_t>(c.runs));
  const std::set<std::string> must(c.must.begin(), c.must.end());
  std::set<std::string> allowed(must);
  allowed.insert(c.may.begin(), c.may.end());
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const PickerRun& run = runs[r];
    SCOPED_TRACE("run " + std::to_string(r + 1));
    EXPECT_TRUE(run.faults.empty()) << ::testing::PrintToString(run.faults);
    EXPECT_EQ(run.location, home);
    if (!c.drive_error.empty()) {
      EXPECT_TRUE(run.drive_error_shown);
      EXPECT_TRUE(run.listed.empty());
      EXPECT_EQ(run.field, Field<64>("C:\\OLD").Text());
      continue;
    }
    const bool messaged =
        c.message != kNoMessage && run.messages == std::vector<MessageNumber>{c.message};
    if (c.message != kNoMessage && (c.churn == nullptr || messaged)) {
      EXPECT_EQ(run.messages, std::vector<MessageNumber>{c.message});
      EXPECT_TRUE(run.listed.empty()) << ::testing::PrintToString(run.listed);
      continue;
    }
    EXPECT_TRUE(run.messages.empty()) << ::testing::PrintToString(run.messages);
    ASSERT_FALSE(run.listed.empty());
    for (const std::string& item : run.listed) {
      EXPECT_TRUE(IsAddressableText(item)) << ::testing::PrintToString(item);
      EXPECT_TRUE(allowed.count(item)) << "listed: " << ::testing::PrintToString(item);
    }
    const std::set<std::string> listed(run.listed.begin(), run.listed.end());
    EXPECT_EQ(listed.size(), run.listed.size())
        << "listed twice: " << ::testing::PrintToString(run.listed);
    for (const std::string& item : must) {
      EXPECT_TRUE(listed.count(item)) << "not listed: " << ::testing::PrintToString(item);
    }
    if (c.count != 0) {
      EXPECT_EQ(static_cast<int>(run.listed.size()), c.count);
    }
    // The last entry was marked and stored.
    if (c.picker == Picker::kDirectory) {
      EXPECT_EQ(run.listed.front(), "\\");
      EXPECT_EQ(run.field, Field<64>(c.where + ":" + run.listed.back()).Text());
    } else {
      EXPECT_TRUE(std::is_sorted(run.listed.begin(), run.listed.end()));
      EXPECT_EQ(run.field, Field<12>(run.listed.back()).Text());
    }
  }
}

// --- the trees

void SymbolicLinkLoops(const Tree& t, const HostileCase&) {
  t.Dir("d/A/B");
  t.Link("..", "d/A/LOOP");         // to its parent
  t.Link(".", "d/SELF");            // to itself
  t.Link("/", "d/UP");              // off the drive
  t.Link("../../A", "d/A/B/BACK");  // back up the tree
  t.Link("RING2", "d/RING1");       // a loop of links
  t.Link("RING1", "d/RING2");
  t.Link("NOWHERE", "d/DANGLE");
  t.Link("DEEP", "d/DEEP");  // a link to itself
}

void FileLinkLoops(const Tree& t, const HostileCase&) {
  t.File("d/GOOD.BAS");
  t.Link("GOOD.BAS", "d/LINKED.BAS");  // a link to a file is that file
  t.Link("RING2.BAS", "d/RING1.BAS");
  t.Link("RING1.BAS", "d/RING2.BAS");
  t.Link("SELF.BAS", "d/SELF.BAS");
  t.Link("GONE.BAS", "d/DANGLE.BAS");
  t.Dir("d/SUB");
  t.Link("SUB", "d/DIRLINK.BAS");  // a link to a directory is nothing
  t.Link(".", "d/HERE.BAS");
}

void UnreadableDirectories(const Tree& t, const HostileCase&) {
  t.Dir("d/SHUT/BELOW");
  t.Dir("d/LISTLESS/INNER");     // can be entered, not listed
  t.Dir("d/UNENTERABLE/INNER");  // can be listed, not entered
  t.Dir("d/OPEN/DEEPER");
  t.File("d/SHUT/A.BAS");
  t.File("d/LISTLESS/A.BAS");
  t.Mode("d/SHUT", 0);
  t.Mode("d/LISTLESS", 0311);
  t.Mode("d/UNENTERABLE", 0644);
}

void UnaddressableDirectoryNames(const Tree& t, const HostileCase&) {
  for (const std::string& name : UnaddressableNames()) {
    t.Dir("d/" + name + "/INSIDE");
  }
  t.Dir("d/GOOD/" + UnaddressableNames()[0]);
  t.Dir("d/GOOD/FINE");
}

void UnaddressableFileNames(const Tree& t, const HostileCase&) {
  for (const std::string& name : UnaddressableNames()) {
    t.File("d/" + name);
  }
  t.File("d/GOOD.BAS");
  t.File("d/.hidden.bas");  // hidden, and listed as HIDDEN.BAS
  t.File("d/.\x1b[2J");
}

void CaseCollisions(const Tree& t, const HostileCase&) {
  // DOS has one GAMES and one GAME.BAS; the host has several spellings of each.
  t.Dir("d/GAMES/B");
  t.Dir("d/games/A");
  t.Dir("d/Games/C");
  t.Dir("d/.GAMES/D");
  t.File("d/GAME.BAS");
  t.File("d/game.bas");
  t.File("d/Game.Bas");
  t.File("d/.game.bas");
}

void SpecialFiles(const Tree& t, const HostileCase&) {
  t.File("d/GOOD.BAS");
  mkfifo(t.Path("d/PIPE.BAS").c_str(), 0644);  // never opened, so never waited on
  t.Link("/dev/zero", "d/ZERO.BAS");
}

void HundredThousandFiles(const Tree& t, const HostileCase&) {
  t.Files("d", 100000, "F%05d.BAS");
  t.Dir("d/Sub1/INNER");
  t.Dir("d/sub2");
  t.Dir("d/SUB3");
}

void TenThousandDirectories(const Tree& t, const HostileCase&) {
  // Mixed case: none of the usual spellings finds them, so each is looked up by a scan.
  for (int i = 0; i < 10000; ++i) {
    std::filesystem::create_directory(t.Path(Numbered("d/Dir%04d", i)));
  }
  t.File("d/ONLY.BAS");
}

void DeeperThanDos(const Tree& t, const HostileCase&) {
  // Built a step at a time: the whole path is longer than the host takes in one call.
  int fd = open(t.Path("d").c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < 2500 && fd >= 0; ++i) {
    mkdirat(fd, "A", 0755);
    const int next = openat(fd, "A", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  if (fd >= 0) {
    close(fd);
  }
}

// The launcher started deeper than DOS allows on the drive that is scanned: the directories
// above it lead back to it, but DOS could not address them.
void DeepStart(const Tree& t, const HostileCase& c) {
  t.Dir(c.start);
}

void DriveRootLoops(const Tree& t, const HostileCase&) {
  std::filesystem::remove(t.Path("d"));
  t.Link("d", "d");
}

void ChurnTree(const Tree& t, const HostileCase&) {
  t.Dir("d/STEADY/INNER");
  t.Dir("d/CHURN");
}

// Directories appear and vanish, whole subtrees and the directory that holds them.
void ChurnDirectories(const Tree& t, const std::atomic<bool>& stop) {
  std::error_code ignored;
  for (int round = 0; !stop; ++round) {
    for (int i = 0; i < 40 && !stop; ++i) {
      const std::string dir = t.Path(Numbered("d/CHURN/X%02d", i));
      std::filesystem::remove_all(dir, ignored);
      std::filesystem::create_directories(dir + "/Y", ignored);
    }
    if (round % 4 == 3) {
      std::filesystem::remove_all(t.Path("d/CHURN"), ignored);
      std::filesystem::create_directory(t.Path("d/CHURN"), ignored);
    }
  }
}

std::vector<std::string> ChurnedDirectories() {
  std::vector<std::string> paths = {"\\CHURN"};
  for (int i = 0; i < 40; ++i) {
    paths.push_back(Numbered("\\CHURN\\X%02d", i));
    paths.push_back(Numbered("\\CHURN\\X%02d\\Y", i));
  }
  return paths;
}

void ChurnFileTree(const Tree& t, const HostileCase&) {
  t.Files("d/CHURN", 40, "F%02d.BAS");
  t.File("d/CHURN/STEADY.BAS");
}

// Files appear and vanish, and so does the directory that holds them.
void ChurnFiles(const Tree& t, const std::atomic<bool>& stop) {
  std::error_code ignored;
  for (int round = 0; !stop; ++round) {
    for (int i = 0; i < 40 && !stop; ++i) {
      const std::string file = t.Path(Numbered("d/CHURN/F%02d.BAS", i));
      if (round % 2 == 0) {
        unlink(file.c_str());
      } else {
        t.File(Numbered("d/CHURN/F%02d.BAS", i));
      }
    }
    if (round % 8 == 7) {
      std::filesystem::remove_all(t.Path("d/CHURN"), ignored);
      t.Files("d/CHURN", 40, "F%02d.BAS");
      t.File("d/CHURN/STEADY.BAS");
    }
  }
}

std::vector<std::string> WithMore(std::vector<std::string> names,
                                  const std::vector<std::string>& more) {
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

std::string DeepDirectory(int levels) {
  std::string path;
  for (int i = 0; i < levels; ++i) {
    path += "\\" + std::string(8, static_cast<char>('A' + i));
  }
  return path;
}

std::vector<std::string> DeepChain(int levels) {
  std::vector<std::string> paths = {"\\"};
  std::string path;
  for (int i = 0; i < levels; ++i) {
    path += "\\A";
    paths.push_back(path);
  }
  return paths;
}

std::string DeepStartDirectory() {
  std::string path = "c";
  for (int i = 0; i < 9; ++i) {
    path += "/" + std::string(8, static_cast<char>('A' + i));
  }
  return path + "/TOVA";
}

std::vector<std::string> DeepStartListed() {
  std::vector<std::string> paths = {"\\", "\\TOVA"};
  for (int i = 1; i <= 7; ++i) {
    paths.push_back(DeepDirectory(i));
  }
  return paths;
}

std::vector<HostileCase> Cases() {
  std::vector<HostileCase> cases;
  cases.push_back({.name = "SymbolicLinksToDirectoriesAreNotFollowed",
                   .build = SymbolicLinkLoops,
                   .must = {"\\", "\\A", "\\A\\B"}});
  cases.push_back({.name = "LinksToFilesAreFilesLoopsAndDanglingLinksNothing",
                   .build = FileLinkLoops,
                   .picker = Picker::kProgramFile,
                   .where = "D:\\",
                   .must = {"GOOD.BAS", "LINKED.BAS"}});
  cases.push_back({.name = "DirectoriesThatCannotBeReadOrEnteredLeaveTheRestListed",
                   .build = UnreadableDirectories,
                   .must = {"\\", "\\LISTLESS", "\\OPEN", "\\OPEN\\DEEPER"},
                   .as_user = true});
  cases.push_back({.name = "ADirectoryThatCannotBeEnteredHasNoFiles",
                   .build = UnreadableDirectories,
                   .picker = Picker::kProgramFile,
                   .where = "D:\\SHUT",
                   .message = kNoProgramsMessage,
                   .as_user = true});
  cases.push_back({.name = "ADirectoryThatCannotBeListedHasNoFiles",
                   .build = UnreadableDirectories,
                   .picker = Picker::kProgramFile,
                   .where = "D:\\LISTLESS",
                   .message = kNoProgramsMessage,
                   .as_user = true});
  cases.push_back({.name = "DirectoryNamesThatAreControlsOrNotDosNamesAreInvisible",
                   .build = UnaddressableDirectoryNames,
                   .must = {"\\", "\\GOOD", "\\GOOD\\FINE"}});
  cases.push_back({.name = "FileNamesThatAreControlsOrNotDosNamesAreInvisible",
                   .build = UnaddressableFileNames,
                   .picker = Picker::kProgramFile,
                   .where = "D:\\",
                   .must = {"GOOD.BAS", "HIDDEN.BAS"}});
  cases.push_back({.name = "SpellingsOfOneDirectoryNameAreOneDirectory",
                   .build = CaseCollisions,
                   .must = {"\\", "\\GAMES", "\\GAMES\\B"}});
  cases.push_back({.name = "SpellingsOfOneFileNameAreOneFile",
                   .build = CaseCollisions,
                   .picker = Picker::kProgramFile,
                   .where = "D:\\",
                   .must = {"GAME.BAS"}});
  cases.push_back({.name = "PipesAndDevicesAreListedAndNeverOpened",
                   .build = SpecialFiles,
                   .picker = Picker::kProgramFile,
                   .where = "D:\\",
                   .must = {"GOOD.BAS", "PIPE.BAS", "ZERO.BAS"}});
  cases.push_back({.name = "HundredThousandFilesInOneDirectory",
                   .build = HundredThousandFiles,
                   .picker = Picker::kProgramFile,
                   .where = "D:\\",
                   .must = WithMore(NumberedList("F%05d.BAS", 0, 20), {"F99999.BAS"}),
                   .walk = 20});
  cases.push_back({.name = "SubdirectoriesAmongHundredThousandFiles",
                   .build = HundredThousandFiles,
                   .must = {"\\", "\\SUB1", "\\SUB1\\INNER", "\\SUB2", "\\SUB3"}});
  cases.push_back({.name = "TenThousandDirectoriesListTheFirst150",
                   .build = TenThousandDirectories,
                   .must = {"\\"},
                   .may = NumberedList("\\DIR%04d", 0, 9999),
                   .count = MaxDirectories});
  cases.push_back({.name = "OnlyTheFilesAmongTenThousandDirectories",
                   .build = TenThousandDirectories,
                   .picker = Picker::kProgramFile,
                   .where = "D:\\",
                   .must = {"ONLY.BAS"}});
  cases.push_back({.name = "ATreeDeeperThanDosListsWhatFitsIn64Characters",
                   .build = DeeperThanDos,
                   .must = DeepChain(32),
                   .walk = 40});
  cases.push_back({.name = "TheDirectoriesAboveADeepStartListOnlyWhereTheyFit",
                   .build = DeepStart,
                   .where = "C",
                   .must = DeepStartListed(),
                   .start = DeepStartDirectory()});
  cases.push_back({.name = "ADriveWhoseRootIsALoopIsNotReady",
                   .build = DriveRootLoops,
                   .drive_error = "Drive not ready"});
  cases.push_back({.name = "DirectoriesRemovedWhileTheTreeIsRead",
                   .build = ChurnTree,
                   .must = {"\\", "\\STEADY", "\\STEADY\\INNER"},
                   .may = ChurnedDirectories(),
                   .walk = 90,
                   .churn = ChurnDirectories,
                   .runs = 40});
  cases.push_back({.name = "FilesRemovedWhileTheDirectoryIsRead",
                   .build = ChurnFileTree,
                   .picker = Picker::kProgramFile,
                   .where = "D:\\CHURN",
                   .may = WithMore(NumberedList("F%02d.BAS", 0, 39), {"STEADY.BAS"}),
                   .message = kNoProgramsMessage,
                   .walk = 50,
                   .churn = ChurnFiles,
                   .runs = 40});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Trees,
                         HostileDisks,
                         ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

}  // namespace
}  // namespace tova
