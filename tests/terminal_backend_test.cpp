// The terminal backend on a pseudo-terminal of its own: the bytes that tmux, xterm and the Linux
// console send for each key, under each terminal description, must arrive as the key's code.
#include "platform/terminal/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/console.h"

namespace tova {
namespace {

// Runs a backend on a new pty under `term` and reports every event on a pipe, one line each,
// until F10 arrives.
class PtyBackend {
 public:
  explicit PtyBackend(const char* term,
                      int rows = 25,
                      bool in_tmux = false,
                      const char* grown_from = "",
                      int cols = 80) {
    int report[2];
    EXPECT_EQ(pipe(report), 0);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      close(report[0]);
      // The locale gives the character set; the terminal is the one the test names.
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("LC_ALL");
      TerminalEnvironment environment;
      environment.term = term;
      environment.in_multiplexer = in_tmux;
      environment.TakeGrownFrom(grown_from);
      std::string error;
      std::unique_ptr<TerminalBackend> backend = TerminalBackend::Create(environment, error);
      if (!backend) {
        dprintf(report[1], "E %s\n", error.c_str());
        _exit(2);
      }
      VideoMemory video;
      backend->Present(video, CursorState{});
      dprintf(report[1], "R %d\n", backend->HasMouse() ? 1 : 0);
      for (;;) {
        const InputEvent e = backend->ReadEvent(-1);
        if (e.kind == InputEvent::Kind::kKey && e.key == 'p') {
          // The alert: 659 Hz then 523 Hz, 112 ms on and 16 ms off each.
          const std::int64_t start = backend->NowMs();
          backend->PlayTones({{659, 112, 16}, {523, 112, 16}});
          dprintf(report[1], "T %lld\n", static_cast<long long>(backend->NowMs() - start));
        } else if (e.kind == InputEvent::Kind::kKey && e.key == 'h') {
          // As F7 hands the terminal over.
          int grown_rows = 0;
          int grown_cols = 0;
          const bool kept = backend->KeepGrownWindow(grown_rows, grown_cols);
          dprintf(report[1], "H %d %d %d\n", kept ? 1 : 0, grown_rows, grown_cols);
          break;
        } else if (e.kind == InputEvent::Kind::kKey && e.key == '%') {
          // As a DOS program's run asks.
          backend->ReportAllInput();
          dprintf(report[1], "A\n");
        } else if (e.kind == InputEvent::Kind::kKey) {
          dprintf(report[1], "K %d\n", e.key);
          if (e.key == key::kF10) {
            break;
          }
        } else if (e.kind == InputEvent::Kind::kMouse) {
          dprintf(report[1], "M %d %d %d\n", e.row, e.col, e.buttons);
        } else if (e.kind == InputEvent::Kind::kResize) {
          dprintf(report[1], "Z\n");
          backend->Present(video, CursorState{});
        }
      }
      backend->Close();
      _exit(0);
    }
    close(report[1]);
    report_ = report[0];
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }

  ~PtyBackend() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(report_);
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  void Resize(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  // The next report line; "" after 5 s without one. Drains the program's output meanwhile.
  std::string NextLine() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      const auto newline = pending_.find('\n');
      if (newline != std::string::npos) {
        std::string line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        return line;
      }
      pollfd fds[2] = {{report_, POLLIN, 0}, {master_, POLLIN, 0}};
      poll(fds, 2, 50);
      char buffer[4096];
      if ((fds[1].revents & POLLIN) != 0) {
        output_ += std::string(buffer, std::max<ssize_t>(0, read(master_, buffer, sizeof buffer)));
      }
      if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
        const ssize_t n = read(report_, buffer, sizeof buffer);
        if (n <= 0) {
          return "";
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
      }
    }
    return "";
  }

  int Wait() {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        return -1;
      }
      NextLine();
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const std::string& Output() const { return output_; }

  // Drains the program's output until it holds `text` (after `from`), for up to 5 s.
  bool WaitForOutput(const std::string& text, std::size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (output_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      pollfd fd{master_, POLLIN, 0};
      poll(&fd, 1, 50);
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        output_.append(buffer, static_cast<std::size_t>(n));
      }
    }
    return true;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int report_ = -1;
  std::string pending_;
  std::string output_;
};

struct KeyCase {
  const char* bytes;
  int code;
};

// What tmux sends, whatever TERM says inside the pane (keypad mode on).
const std::vector<KeyCase> kTmuxKeys = {
    {"\x1bOP", -59},
    {"\x1bOQ", -60},
    {"\x1bOR", -61},
    {"\x1bOS", -62},
    {"\x1b[15~", -63},
    {"\x1b[17~", -64},
    {"\x1b[18~", -65},
    {"\x1b[19~", -66},
    {"\x1b[20~", -67},
    {"\x1bOA", -72},
    {"\x1bOB", -80},
    {"\x1bOD", -75},
    {"\x1bOC", -77},
    {"\x1b[A", -72},
    {"\x1b[B", -80},
    {"\x1b[1~", -71},
    {"\x1b[4~", -79},
    {"\x1b[5~", -73},
    {"\x1b[6~", -81},
    {"\x1b[2~", -82},
    {"\x1b[3~", -83},
    {"\x1b[Z", -15},
    {"\x1b[1;5D", -115},
    {"\x1b[1;5C", -116},
    {"\x1b[1;5F", -117},
    {"\x1br", -19},
    {"\x1bR", -19},
    {"\x1b"
     "c",
     -46},
    {"\x1b"
     "C",
     -46},
    {"\r", 13},
    {"\x7f", 8},
    {"\x08", 8},
    {"\t", 9},
    {" ", 32},
    {"a", 'a'},
    // A character beyond ASCII is its CP437 code, unless it is a letter or digit with the high
    // bit set, as a terminal sends Alt with it (Alt-c as "\xc3\xa3", U+00E3).
    {"\xc3\xbc", 129},
    {"\xc2\xa3", 156},
    {"\xc3\xa3", -46},
    {"\xc3\x83", -46},
    {"\xc3\xb2", -19},
    {"\xc3\x92", -19},
    {"\xc2\xb1", -120},
    {"\x1bOM", 13},
};

// xterm's own Home and End, and the Linux console's F1 to F5.
const std::vector<KeyCase> kOtherTerminalKeys = {
    {"\x1bOH", -71},  {"\x1bOF", -79},  {"\x1b[H", -71},  {"\x1b[F", -79},  {"\x1b[[A", -59},
    {"\x1b[[B", -60}, {"\x1b[[C", -61}, {"\x1b[[D", -62}, {"\x1b[[E", -63}, {"\x1b[11~", -59},
};

void ExpectKeys(PtyBackend& pty, const std::vector<KeyCase>& cases, const char* term) {
  for (const KeyCase& c : cases) {
    pty.Send(c.bytes);
    EXPECT_EQ(pty.NextLine(), "K " + std::to_string(c.code))
        << term << ": bytes " << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(TerminalBackendTest, KeysArriveWithTheirCodesUnderEveryTerminalDescription) {
  for (const char* term : {"tmux-256color", "screen-256color", "xterm-256color", "linux"}) {
    PtyBackend pty(term);
    ASSERT_EQ(pty.NextLine().substr(0, 1), "R") << term;
    ExpectKeys(pty, kTmuxKeys, term);
    ExpectKeys(pty, kOtherTerminalKeys, term);
    // A lone Esc, once the Esc delay has passed.
    const auto sent = std::chrono::steady_clock::now();
    pty.Send("\x1b");
    EXPECT_EQ(pty.NextLine(), "K 27") << term;
    const auto took = std::chrono::steady_clock::now() - sent;
    // Well under a second (a loaded machine adds its own delay).
    EXPECT_LT(took, std::chrono::milliseconds(900)) << term;
    pty.Send("\x1b[21~");
    EXPECT_EQ(pty.NextLine(), "K -68") << term;
    EXPECT_EQ(pty.Wait(), 0) << term;
  }
}

TEST(TerminalBackendTest, MousePressDragAndReleaseLandOnTheGrid) {
  struct Encoding {
    const char* term;
    std::string press, drag, release, right;
  };
  // Cell (row 5, column 10), then a drag to column 12, a release there and a right press.
  const Encoding encodings[] = {
      {"tmux-256color", "\x1b[M *%", "\x1b[M@,%", "\x1b[M#,%", "\x1b[M\",%"},
      {"xterm-256color", "\x1b[<0;10;5M", "\x1b[<32;12;5M", "\x1b[<0;12;5m", "\x1b[<2;12;5M"},
  };
  for (const Encoding& e : encodings) {
    PtyBackend pty(e.term);
    ASSERT_EQ(pty.NextLine(), "R 1") << e.term;
    pty.Send(e.press);
    EXPECT_EQ(pty.NextLine(), "M 5 10 1") << e.term;
    pty.Send(e.drag);
    EXPECT_EQ(pty.NextLine(), "M 5 12 1") << e.term;
    pty.Send(e.release);
    EXPECT_EQ(pty.NextLine(), "M 5 12 0") << e.term;
    pty.Send(e.right);
    EXPECT_EQ(pty.NextLine(), "M 5 12 2") << e.term;
    // Drags are asked for; and given back at the end.
    EXPECT_NE(pty.Output().find("\x1b[?1002h"), std::string::npos) << e.term;
    pty.Send("\x1b[21~");
    EXPECT_EQ(pty.NextLine(), "K -68") << e.term;
    EXPECT_EQ(pty.Wait(), 0) << e.term;
    EXPECT_NE(pty.Output().find("\x1b[?1002l"), std::string::npos) << e.term;
  }
}

TEST(TerminalBackendTest, AllInputForADosRunIsAskedForAndGivenBackAtTheEnd) {
  // Bracketed paste everywhere; all motion only where the terminal has a mouse.
  struct Case {
    const char* term;
    bool mouse;
  } cases[] = {{"xterm-256color", true}, {"tmux-256color", true}, {"vt220", false}};
  for (const Case& c : cases) {
    PtyBackend pty(c.term);
    ASSERT_EQ(pty.NextLine(), c.mouse ? "R 1" : "R 0") << c.term;
    EXPECT_EQ(pty.Output().find("\x1b[?2004h"), std::string::npos) << c.term;
    pty.Send("%");
    ASSERT_EQ(pty.NextLine(), "A") << c.term;
    pty.Send("\x1b[21~");
    EXPECT_EQ(pty.NextLine(), "K -68") << c.term;
    EXPECT_EQ(pty.Wait(), 0) << c.term;
    const std::string out = pty.Output();
    const std::size_t on = out.find("\x1b[?2004h");
    ASSERT_NE(on, std::string::npos) << c.term;
    EXPECT_NE(out.find("\x1b[?2004l", on), std::string::npos) << c.term;
    EXPECT_EQ(out.find("\x1b[?1003h") != std::string::npos, c.mouse) << c.term;
    EXPECT_EQ(out.find("\x1b[?1003l") != std::string::npos, c.mouse) << c.term;
  }
}

TEST(TerminalBackendTest, MousePositionsCountFromTheCentredGrid) {
  PtyBackend pty("xterm-256color");
  ASSERT_EQ(pty.NextLine(), "R 1");
  pty.Resize(31, 100);
  EXPECT_EQ(pty.NextLine(), "Z");
  // Terminal cell (row 4, column 11) is the grid's first.
  pty.Send("\x1b[<0;11;4M");
  EXPECT_EQ(pty.NextLine(), "M 1 1 1");
  pty.Send("\x1b[<0;11;4m");
  EXPECT_EQ(pty.NextLine(), "M 1 1 0");
  pty.Send("\x1b[21~");
  EXPECT_EQ(pty.NextLine(), "K -68");
  EXPECT_EQ(pty.Wait(), 0);
}

TEST(TerminalBackendTest, TonesRingTheBellAndTakeTheTunesLength) {
  for (const char* term : {"tmux-256color", "linux"}) {
    PtyBackend pty(term);
    ASSERT_EQ(pty.NextLine().substr(0, 1), "R") << term;
    pty.Send("p");
    const std::string line = pty.NextLine();
    ASSERT_EQ(line.substr(0, 2), "T ") << term;
    EXPECT_GE(std::stoi(line.substr(2)), 250) << term;
    pty.Send("\x1b[21~");
    EXPECT_EQ(pty.NextLine(), "K -68") << term;
    EXPECT_EQ(pty.Wait(), 0) << term;
    EXPECT_NE(pty.Output().find('\a'), std::string::npos) << term;
    if (std::string(term) == "linux") {
      // The console's bell takes each note's pitch and length, and gets its defaults back.
      EXPECT_NE(pty.Output().find("\x1b[10;659]\x1b[11;112]\a"), std::string::npos);
      EXPECT_NE(pty.Output().find("\x1b[10;523]\x1b[11;112]\a"), std::string::npos);
      EXPECT_NE(pty.Output().find("\x1b[10]\x1b[11]"), std::string::npos);
    }
  }
}

TEST(TerminalBackendTest, UnknownTerminalIsAClearError) {
  PtyBackend pty("no-such-terminal-xyz");
  const std::string line = pty.NextLine();
  EXPECT_NE(line.find("TERM=no-such-terminal-xyz"), std::string::npos) << line;
  EXPECT_EQ(pty.Wait(), 2);
}

// In xterm (and what takes its controls) the Alt keys are asked to come Esc-prefixed and the
// window's title says TOVA; both are put back as they were on the way out. Elsewhere neither is
// sent.
TEST(TerminalBackendTest, XtermModesAreSetAndPutBack) {
  for (const char* term : {"xterm-256color", "tmux-256color", "linux"}) {
    SCOPED_TRACE(term);
    const bool xterm = std::string(term).starts_with("xterm");
    PtyBackend pty(term);
    ASSERT_EQ(pty.NextLine().substr(0, 1), "R");
    const std::string start = pty.Output();
    const std::size_t saved = start.find("\x1b[?1036s\x1b[?1036h");
    const std::size_t titled = start.find("\x1b[22;0t\x1b]0;TOVA\a");
    EXPECT_EQ(saved != std::string::npos, xterm);
    EXPECT_EQ(titled != std::string::npos, xterm);
    pty.Send("\x1b[21~");
    EXPECT_EQ(pty.NextLine(), "K -68");
    EXPECT_EQ(pty.Wait(), 0);
    EXPECT_TRUE(pty.WaitForOutput("\x1b[?1000l", start.size()));
    const std::string out = pty.Output();
    const std::size_t restored = out.find("\x1b[?1036r", start.size());
    const std::size_t popped = out.find("\x1b[23;0t", start.size());
    EXPECT_EQ(restored != std::string::npos, xterm);
    EXPECT_EQ(popped != std::string::npos, xterm);
    // Kept before it is switched on.
    EXPECT_EQ(out.find("1036"), xterm ? saved + 3 : std::string::npos);
  }
}

// An xterm of 80 x 24 that answers for its size, grown to 80 x 25 by Enter on the notice.
void GrowThroughTheNotice(PtyBackend& pty) {
  ASSERT_EQ(pty.NextLine().substr(0, 1), "R");
  ASSERT_TRUE(pty.WaitForOutput("\x1b[18t"));
  pty.Send("\x1b[8;24;80t");
  ASSERT_TRUE(pty.WaitForOutput("Press Enter to make this window 80 x 25."));
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForOutput("\x1b[8;25;80t"));
  pty.Resize(25, 80);
  EXPECT_EQ(pty.NextLine(), "Z");
}

// "h": the hand-over's answer (whether the window is kept, the size to give back), then the end.
void HandOver(PtyBackend& pty, const std::string& answer) {
  pty.Send("h");
  EXPECT_EQ(pty.NextLine(), answer);
  EXPECT_EQ(pty.Wait(), 0);
  ASSERT_TRUE(pty.WaitForOutput("\x1b[?1049l"));
}

// F7's hand-over leaves a window that the notice made larger so, for the DOS program that needs
// it, and hands the old size on; the TOVA started afterwards gives it back on the way out. A
// window that was not made larger has nothing to hand on, and one that is not xterm's takes no
// size back.
TEST(TerminalBackendTest, WindowMadeLargerStaysSoOverAHandOver) {
  {
    PtyBackend pty("xterm-256color", 24);
    GrowThroughTheNotice(pty);
    HandOver(pty, "H 1 24 80");
    EXPECT_EQ(pty.Output().find("\x1b[8;24;80t"), std::string::npos);
  }
  {
    PtyBackend pty("xterm-256color", 25, false, "24;80");
    ASSERT_EQ(pty.NextLine().substr(0, 1), "R");
    pty.Send("\x1b[21~");
    EXPECT_EQ(pty.NextLine(), "K -68");
    EXPECT_EQ(pty.Wait(), 0);
    EXPECT_TRUE(pty.WaitForOutput("\x1b[8;24;80t"));
  }
  {
    // Handed on again, and the size kept for the one after.
    PtyBackend pty("xterm-256color", 25, false, "24;80");
    ASSERT_EQ(pty.NextLine().substr(0, 1), "R");
    HandOver(pty, "H 1 24 80");
    EXPECT_EQ(pty.Output().find("\x1b[8;24;80t"), std::string::npos);
  }
  for (const char* grown_from : {"", "24", "24;", "x;80", "0;80", "24;80;1"}) {
    SCOPED_TRACE(grown_from);
    PtyBackend pty("xterm-256color", 25, false, grown_from);
    ASSERT_EQ(pty.NextLine().substr(0, 1), "R");
    HandOver(pty, "H 0 0 0");
    EXPECT_EQ(pty.Output().find("\x1b[8;"), std::string::npos);
  }
  {
    PtyBackend pty("tmux-256color", 25, true, "24;80");
    ASSERT_EQ(pty.NextLine().substr(0, 1), "R");
    pty.Send("\x1b[21~");
    EXPECT_EQ(pty.NextLine(), "K -68");
    EXPECT_EQ(pty.Wait(), 0);
    ASSERT_TRUE(pty.WaitForOutput("\x1b[?1049l"));
    EXPECT_EQ(pty.Output().find("\x1b[8;"), std::string::npos);
  }
}

// 80 x 24: the notice says how to leave, and Esc, F10 or q leave; other keys do nothing.
TEST(TerminalBackendTest, TooSmallNoticeLeavesOnEscF10OrQ) {
  for (const char* leave : {"\x1b", "\x1b[21~", "q"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(leave)));
    PtyBackend pty("tmux-256color", 24);
    ASSERT_EQ(pty.NextLine().substr(0, 1), "R");
    EXPECT_TRUE(pty.WaitForOutput("Press Esc, F10 or q to leave."));
    EXPECT_EQ(pty.Output().find("Enter"), std::string::npos);
    pty.Send("a\x1b[B");
    pty.Send(leave);
    EXPECT_EQ(pty.Wait(), 0);
    // The keys before were not delivered, and the terminal was given back.
    EXPECT_TRUE(pty.WaitForOutput("\x1b[?1049l"));
  }
}

// A terminal narrower than the notice's lines shows them broken at their blanks, the sizes whole,
// rather than cut off at its edge.
TEST(TerminalBackendTest, TooSmallNoticeFitsANarrowTerminal) {
  PtyBackend pty("tmux-256color", 12, false, "", 40);
  ASSERT_EQ(pty.NextLine().substr(0, 1), "R");
  EXPECT_TRUE(
      pty.WaitForOutput("\x1b[1HTOVA needs a terminal of at least\x1b[2H80 x 25 "
                        "characters.\x1b[3HThis one has 40 x 12.\x1b[4HPlease make it "
                        "larger.\x1b[5HPress Esc, F10 or q to leave."));
  pty.Send("q");
  EXPECT_EQ(pty.Wait(), 0);
}

// A terminal that answers the question for its size takes the request to change it: the notice
// offers to make the window large enough, Enter asks for it, and the old size is asked back on
// the way out. One that does not answer (or answers with another size, as tmux does) is offered
// nothing, and inside tmux nothing is asked.
TEST(TerminalBackendTest, TooSmallNoticeOffersToGrowAWindowThatCanBeChanged) {
  {
    PtyBackend pty("xterm-256color", 24);
    GrowThroughTheNotice(pty);
    pty.Send("\x1b[21~");
    EXPECT_EQ(pty.NextLine(), "K -68");
    EXPECT_EQ(pty.Wait(), 0);
    EXPECT_TRUE(pty.WaitForOutput("\x1b[8;24;80t", pty.Output().find("\x1b[8;25;80t")));
  }
  {
    PtyBackend pty("xterm-256color", 24);
    ASSERT_EQ(pty.NextLine().substr(0, 1), "R");
    ASSERT_TRUE(pty.WaitForOutput("\x1b[18t"));
    pty.Send("\x1b[8;80;24t\r");
    pty.Send("q");
    EXPECT_EQ(pty.Wait(), 0);
    EXPECT_EQ(pty.Output().find("Press Enter"), std::string::npos);
    EXPECT_EQ(pty.Output().find("\x1b[8;25;80t"), std::string::npos);
  }
  {
    PtyBackend pty("xterm-256color", 24, true);
    ASSERT_EQ(pty.NextLine().substr(0, 1), "R");
    ASSERT_TRUE(pty.WaitForOutput("Press Esc, F10 or q to leave."));
    pty.Send("q");
    EXPECT_EQ(pty.Wait(), 0);
    EXPECT_EQ(pty.Output().find("\x1b[18t"), std::string::npos);
  }
}

TEST(TerminalBackendTest, TerminalWithoutCursorAddressingIsRefused) {
  PtyBackend pty("dumb");
  const std::string line = pty.NextLine();
  EXPECT_NE(line.find("TERM=dumb"), std::string::npos) << line;
  EXPECT_NE(line.find("cannot move its cursor"), std::string::npos) << line;
  EXPECT_EQ(pty.Wait(), 2);
}

}  // namespace
}  // namespace tova
