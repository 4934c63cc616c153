/*
 * Builds the default settings record at compile time, plants it with its trailer in the section
 * that a save later looks up in the file, and hands out copies of that record.
 */
#include "core/settings_image.h"

#include <cstring>

namespace tova {
namespace {

constexpr SettingsImage BuildShippedImage() {
  SettingsImage image{};
  LaunchSettings& s = image.settings;
  StoreField(s.ModeFlag, "Q");
  for (char* text : {s.QbSwitchRun, s.QbSwitchB, s.QbSwitchG, s.QbSwitchH, s.QbSwitchNoHi,
                     s.QbSwitchL, s.QbSwitchMbf, s.QbSwitchAh, s.QbxSwitchAh, s.QbxSwitchB,
                     s.QbxSwitchEa, s.QbxSwitchEs, s.QbxSwitchG, s.QbxSwitchH, s.QbxSwitchL,
                     s.QbxSwitchMbf, s.QbxSwitchNoF, s.QbxSwitchNoHi, s.QbxSwitchRun}) {
    *text = '0';
  }
  StoreField(s.QbProgramName, "");
  StoreField(s.QbBufferSize, "00000");
  StoreField(s.QbLibraryName, "");
  StoreField(s.QbCmdText, "");
  StoreField(s.QbProgramMask, "");
  StoreField(s.QbQlbDir, "");
  StoreField(s.QbProgramDir, "");
  StoreField(s.QbxBufferSize, "00000");
  StoreField(s.QbxEValue, "");
  StoreField(s.QbxCmdText, "");
  StoreField(s.QbxKeyFile, "");
  StoreField(s.QbxLibraryName, "");
  StoreField(s.QbxProgramName, "");
  StoreField(s.QbxProgramMask, "");
  constexpr const char* kDirTail = "1234";
  // Each directory becomes 60 blanks and then the four characters of kDirTail, '1' at index 60 and
  // '4' at 63. Its first ten characters are blank, so a program or key directory still counts as
  // missing.
  for (char* dir : {s.QbxQlbDir, s.QbxProgramDir, s.QbxKeyDir}) {
    for (std::size_t i = 0; i < 64; ++i) {
      dir[i] = i < 60 ? ' ' : kDirTail[i - 60];
    }
  }
  image.trailer[0] = '\r';
  image.trailer[1] = '\n';
  image.trailer[2] = '\x1a';
  return image;
}

// `used` keeps the image even though nothing reads it through this name at run time.
[[gnu::section(".tova_settings"), gnu::used]] constexpr SettingsImage kShippedImage =
    BuildShippedImage();

}  // namespace

// Must stay the same text as the section attribute above, since LocateSettingsImage looks the
// image up by this name.
const char kSettingsSectionName[] = ".tova_settings";

LaunchSettings ShippedSettings() {
  LaunchSettings settings;
  std::memcpy(&settings, &kShippedImage.settings, sizeof settings);
  return settings;
}

}  // namespace tova
