// A DOS program in TOVA's own terminal: DOSBox runs with no window (SDL's dummy video driver),
// TOVA's marker program runs before the DOS program and shows where DOSBox keeps the text
// screen, and from then on the screen is read from DOSBox's memory and drawn on the terminal,
// and the keys typed there are put into the BIOS keyboard buffer.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dos/dosbox_logo.h"
#include "dos/xtest_keyboard.h"
#include "platform/console/cell_terminal.h"

namespace tova {

// The marker program, for the scratch folder, and its name there.
inline constexpr std::string_view kScreenMarkerName = "TOVAMARK.COM";
// The file it creates in the scratch folder once the screen shows its pattern.
inline constexpr std::string_view kScreenMarkedName = "MARKED.TXT";
std::span<const std::uint8_t> ScreenMarkerProgram();

// A second configuration, read after RUN.CONF, with what DOSBox needs to run in the terminal.
inline constexpr std::string_view kTerminalConfigName = "TERMINAL.CONF";
// `on_x_server`: DOSBox draws into a private X server, which nobody looks at; `mapper_file`,
// when given, is the mapper file DOSBox reads there.
std::string TerminalConfigText(bool on_x_server, const std::string& mapper_file = std::string());

// The key that stops DOSBox at once, as the start line names it.
inline constexpr std::string_view kStopKeyName = "Ctrl-]";

// The line shown while DOSBox starts, and below it, when DOSBox runs with no X server (there is
// no Xvfb), what that takes away.
std::string StartLine(std::string_view program);
inline constexpr std::string_view kNoMouseLine = "There is no Xvfb: the DOS program gets no mouse.";

struct TerminalWait {
  bool stopped = false;  // by the stop key
  int exit_signal = 0;   // SIGTERM or SIGHUP (or a hang-up of the terminal) that ended the wait
  int wait_status = 0;   // as waitpid gave it
  std::string error;     // the screen could not be read
};

// Shows DOSBox's screen (process `child`, the leader of its own process group, started with the
// marker before `program`, which creates `marked_file` once its pattern shows) on `terminal` and
// passes the keys on, until DOSBox ends; reaps it.
// The signals in `waited_for` are blocked by the caller and taken here: SIGTERM and SIGHUP stop
// DOSBox's group (killed after the grace, child_stop.h) and are reported, SIGINT and SIGQUIT stop
// it at once like the stop key. With `x_keys` (DOSBox on a private X server) the keys take DOSBox's
// own keyboard path; without, or for a key the keyboard has none for, they go into the BIOS
// keyboard buffer. With `logo`, DOSBox is looked at every 100 microseconds while the logo's cut
// watches it.
TerminalWait WaitInTerminal(pid_t child,
                            CellTerminal& terminal,
                            const sigset_t& waited_for,
                            std::string_view program,
                            const std::string& marked_file,
                            XTestKeyboard* x_keys = nullptr,
                            DosboxLogoCut* logo = nullptr);

}  // namespace tova
