// The program picker on the terminal, by itself: lists the files of a directory that match a
// mask, exactly as the launcher's picker does, and ends on Esc, printing the name picked. For
// timing the first list of a large directory from outside (program_picker_bench.sh).
//
//   program_picker_probe 'D:\FILES' '*.BAS'     (drives from TOVA_DRIVES)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/message_box.h"
#include "dialogs/file_pickers.h"
#include "dialogs/picker_context.h"
#include "dialogs/picker_host.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/terminal/terminal_backend.h"
#include "ui/display_config.h"
#include "ui/pick_list.h"
#include "ui/screen_colors.h"
#include "ui/vert_menu.h"
#include "ui/window.h"

namespace {

class MessageBoxHost : public tova::PickerHost {
 public:
  MessageBoxHost(tova::Window& window, tova::Console& console, const tova::ScreenColors& colors)
      : window_(window), console_(console), colors_(colors) {
    tova::FillMessageTable(table_);
  }
  void ShowMessage(int n) override { tova::ShowMessage(window_, console_, table_, colors_, n); }

 private:
  tova::Window& window_;
  tova::Console& console_;
  const tova::ScreenColors& colors_;
  tova::MessageTable table_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: program_picker_probe DOS-DIRECTORY MASK\n", stderr);
    return 2;
  }
  std::string error;
  tova::Disk disk;
  const char* home = std::getenv("HOME");
  if (!disk.Configure(std::getenv("TOVA_DRIVES"), home != nullptr ? home : "/", error)) {
    std::fprintf(stderr, "program_picker_probe: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<tova::TerminalBackend> backend = tova::TerminalBackend::Create(error);
  if (!backend) {
    std::fprintf(stderr, "program_picker_probe: %s\n", error.c_str());
    return 1;
  }
  tova::Console console(*backend);
  console.ClearScreen();
  console.SetCursor(-1, -1, 0);
  tova::Window window(console);
  tova::VertMenu menu(console, disk.DosVersionNumber());
  tova::PickList pick_list(menu);
  tova::DisplayConfig config;
  const tova::ScreenColors colors;
  MessageBoxHost host(window, console, colors);
  std::string picked_drive;
  tova::PickerContext context{console, disk, window, pick_list, config, colors, host, picked_drive};
  char name[12] = {};
  tova::PickProgramFile(context, argv[1], argv[2], name);
  backend->Close();
  std::printf("%.12s\n", name);
  return 0;
}
