// The console on a real terminal: ncursesw reads the keys, the mouse and the terminal's
// description; the screen is sent by a ScreenWriter of our own, which sends only what changed.
#pragma once

#include <memory>
#include <string>

#include "platform/cell_terminal.h"
#include "platform/console.h"

namespace tova {

class TerminalBackend : public ConsoleBackend, public CellTerminal {
 public:
  // Takes over the terminal on standard input and output. Gives nullptr and says why in `error`
  // when either is not a terminal or the terminal cannot be set up (naming TERM).
  static std::unique_ptr<TerminalBackend> Create(std::string& error);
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
  int ReadBytes(char* buffer, int size, int timeout_ms) override;
  void Size(int& rows, int& cols) override;

 private:
  struct State;
  explicit TerminalBackend(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace tova
