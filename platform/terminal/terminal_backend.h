// The console on a real terminal: the terminal's description read from terminfo, the keys and the
// mouse decoded from the bytes it sends, the screen sent by a ScreenWriter of our own, which sends
// only what changed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/console/cell_terminal.h"
#include "platform/console/console.h"
#include "platform/terminal/terminal_environment.h"

namespace tova {

class TerminalBackend : public ConsoleBackend, public CellTerminal {
 public:
  // Takes over the terminal on standard input and output, the terminal `environment` describes.
  // Gives nullptr and says why in `error` when either is not a terminal or the terminal cannot be
  // set up (naming TERM).
  static std::unique_ptr<TerminalBackend> Create(const TerminalEnvironment& environment,
                                                 std::string& error);
  ~TerminalBackend() override;

  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // Gives the terminal back as it was found (modes, rendition, cursor, screen contents where the
  // terminal keeps them), with the cursor where the output before the program ended (or, on a
  // terminal without a screen of its own for the program, below what it shows). Safe to call
  // more than once; runs by itself at exit. Afterwards the backend shows and reads nothing.
  //
  // Until then every signal whose default ends the process gives the terminal back the same
  // way and then ends it by that signal; a stop (SIGTSTP) gives it back until the process is
  // continued, which takes it again and draws the whole screen anew.
  void Close() override;
  // For a hand-over to a program that goes on in this terminal, with TOVA started again after
  // it: where the notice made the window larger, Close leaves it so, and `rows` and `cols` get
  // the size it had before, for the next TOVA to give back (TerminalEnvironment's grown-from
  // size). False, with nothing changed, where the window was not made larger.
  bool KeepGrownWindow(int& rows, int& cols);

  // While the terminal is too small for the screen, a notice says so and how to leave: Esc, F10
  // or q runs `leave`, the program's own way out, which ends the process. Without one, the
  // terminal is given back and the process ends with status 0.
  void SetLeaveHandler(std::function<void()> leave);
  // While a DOS program's screen is too big for the terminal, the notice ends with `sentence`,
  // the run's own way out: the program's keys are its own, and a terminal that cannot grow
  // would leave the user no other.
  void SetCellsWayOut(std::string sentence);

  void Present(const VideoMemory& video, const CursorState& cursor) override;
  InputEvent ReadEvent(int timeout_ms) override;
  void DropPendingInput() override;
  std::int64_t NowMs() override;
  void PlayTones(const std::vector<Tone>& tones) override;
  bool HasColour() const override;
  bool HasMouse() const override;
  void SetMonochrome(bool monochrome) override;

  // A DOS program's screen and keyboard. The first read turns the keys that would send signals
  // (Ctrl-C, Ctrl-\\) into bytes like any other; ReadEvent is not used meanwhile.
  void ShowCells(std::span<const Cell> cells,
                 int rows,
                 int cols,
                 const CursorState& cursor,
                 bool blink) override;
  void ShowPicture(const IndexedPicture& picture) override;
  void SetTextColours(const std::array<Rgb, 16>& colours) override;
  int ReadBytes(char* buffer, int size, int timeout_ms) override;
  std::vector<KeySequence> KeySequences() const override;
  bool Utf8Input() const override;
  void ReportAllInput() override;
  void Size(int& rows, int& cols) override;

 private:
  struct State;
  explicit TerminalBackend(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace tova
