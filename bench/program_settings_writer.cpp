// Writes the QB screen's program directory and mask into the settings record of a copy of the
// launcher, through the launcher's own storage, so that program_picker_bench.sh can open the
// program picker on a directory of its choosing with Enter on "Programname" alone.
//
//   program_settings_writer path/to/tova 'C:\FILES' '*.BAS'
#include <cstdio>
#include <string>

#include "core/launch_settings.h"
#include "core/settings_storage.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: program_settings_writer LAUNCHER DOS-DIRECTORY MASK\n", stderr);
    return 2;
  }
  const std::string launcher = argv[1];
  tova::LaunchSettings settings;
  std::string error;
  if (!tova::LoadSettings(launcher, settings, error)) {
    std::fprintf(stderr, "program_settings_writer: %s\n", error.c_str());
    return 1;
  }
  tova::StoreField(settings.ModeFlag, "Q");
  tova::StoreField(settings.QbProgramDir, argv[2]);
  tova::StoreField(settings.QbProgramMask, argv[3]);
  if (!tova::SaveSettings(launcher, settings, error)) {
    std::fprintf(stderr, "program_settings_writer: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
