// Carries the settings record from one launcher executable into another, so that installing a
// launcher over an older one keeps what its user saved with F6.
//
//   settings_carry OLD NEW
#include <cstdio>
#include <cstring>
#include <string>

#include "core/launch_settings.h"
#include "core/settings_storage.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: settings_carry OLD NEW\n", stderr);
    return 2;
  }
  tova::LaunchSettings saved;
  tova::LaunchSettings shipped;
  std::string error;
  if (!tova::LoadSettings(argv[1], saved, error) || !tova::LoadSettings(argv[2], shipped, error)) {
    std::fprintf(stderr, "settings_carry: %s\n", error.c_str());
    return 1;
  }
  // An unchanged record needs no new copy of the file.
  if (std::memcmp(&saved, &shipped, sizeof saved) == 0) {
    return 0;
  }
  if (!tova::SaveSettings(argv[2], saved, error)) {
    std::fprintf(stderr, "settings_carry: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
