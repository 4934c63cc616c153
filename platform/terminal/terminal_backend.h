// The console on a real terminal: ncursesw reads the keys, the mouse and the terminal's
// description; the screen is sent by a ScreenWriter of our own, which sends only what changed.
#pragma once

#include <memory>
#include <string>

#include "platform/console.h"

namespace tova {

class TerminalBackend : public ConsoleBackend {
 public:
  // Takes over the terminal on standard input and output. Gives nullptr and says why in `error`
  // when either is not a terminal or the terminal cannot be set up (naming TERM).
  static std::unique_ptr<TerminalBackend> Create(std::string& error);
  ~TerminalBackend() override;

  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // Gives the terminal back as it was found (modes, rendition, cursor, screen contents where the
  // terminal keeps them). Safe to call more than once; runs by itself at exit and on SIGTERM,
  // SIGHUP, SIGINT and SIGQUIT. Afterwards the backend shows and reads nothing.
  void Close();

  void Present(const VideoMemory& video, const CursorState& cursor) override;
  InputEvent ReadEvent(int timeout_ms) override;
  void DropPendingInput() override;
  std::int64_t NowMs() override;
  void PlayTones(const std::vector<Tone>& tones) override;
  bool HasColour() const override;
  bool HasMouse() const override;
  void SetMonochrome(bool monochrome) override;

 private:
  struct State;
  explicit TerminalBackend(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace tova
