// LaunchSettings: the one 503-byte settings record, byte for byte as it is stored inside the
// launcher's executable. Text fields are left-aligned and blank-padded, with no terminators.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tova {

// Holds the launcher's choices as one flat run of characters: a mode flag, then the QB fields,
// then the QBX fields. Code fills a field with StoreField and reads it with FieldText, both of
// which take the width from the array itself. As nothing is terminated, a field must not be handed
// to a function that expects a C string. The record is saved as raw bytes, so the order and the
// widths are a storage format, and changing either makes records already saved unreadable.
struct LaunchSettings {
  // "Q" selects the QB fields; any other character selects the QBX ones.
  char ModeFlag[1];
  // The switch fields hold "1" for on; the command line treats anything else as off.
  char QbSwitchRun[1];
  // Twelve characters are just enough for an 8.3 name with its dot.
  char QbProgramName[12];
  char QbSwitchB[1];
  char QbSwitchG[1];
  char QbSwitchH[1];
  char QbSwitchNoHi[1];
  char QbBufferSize[5];
  char QbSwitchL[1];
  char QbLibraryName[12];
  char QbSwitchMbf[1];
  char QbSwitchAh[1];
  char QbCmdText[32];
  char QbProgramMask[12];
  char QbQlbDir[64];
  char QbProgramDir[64];
  // The QBX fields do not follow the order of the QB ones, so neither half can be read through the
  // other's offsets.
  char QbxSwitchAh[1];
  char QbxSwitchB[1];
  char QbxBufferSize[5];
  char QbxSwitchEa[1];
  char QbxSwitchEs[1];
  char QbxEValue[5];
  char QbxSwitchG[1];
  char QbxSwitchH[1];
  char QbxCmdText[32];
  char QbxKeyFile[12];
  char QbxSwitchL[1];
  char QbxLibraryName[12];
  char QbxSwitchMbf[1];
  char QbxSwitchNoF[1];
  char QbxSwitchNoHi[1];
  char QbxSwitchRun[1];
  char QbxProgramName[12];
  char QbxProgramMask[12];
  char QbxQlbDir[64];
  char QbxProgramDir[64];
  char QbxKeyDir[64];
};

inline constexpr std::size_t kSettingsSize = 503;
// Members of type char need no alignment, so there is no padding and the size is the plain sum of
// the widths.
static_assert(sizeof(LaunchSettings) == kSettingsSize);
// The size alone would not notice two fields of equal width changing places; the offsets do.
static_assert(offsetof(LaunchSettings, ModeFlag) == 0);
static_assert(offsetof(LaunchSettings, QbSwitchRun) == 1);
static_assert(offsetof(LaunchSettings, QbProgramName) == 2);
static_assert(offsetof(LaunchSettings, QbSwitchB) == 14);
static_assert(offsetof(LaunchSettings, QbSwitchG) == 15);
static_assert(offsetof(LaunchSettings, QbSwitchH) == 16);
static_assert(offsetof(LaunchSettings, QbSwitchNoHi) == 17);
static_assert(offsetof(LaunchSettings, QbBufferSize) == 18);
static_assert(offsetof(LaunchSettings, QbSwitchL) == 23);
static_assert(offsetof(LaunchSettings, QbLibraryName) == 24);
static_assert(offsetof(LaunchSettings, QbSwitchMbf) == 36);
static_assert(offsetof(LaunchSettings, QbSwitchAh) == 37);
static_assert(offsetof(LaunchSettings, QbCmdText) == 38);
static_assert(offsetof(LaunchSettings, QbProgramMask) == 70);
static_assert(offsetof(LaunchSettings, QbQlbDir) == 82);
static_assert(offsetof(LaunchSettings, QbProgramDir) == 146);
static_assert(offsetof(LaunchSettings, QbxSwitchAh) == 210);
static_assert(offsetof(LaunchSettings, QbxSwitchB) == 211);
static_assert(offsetof(LaunchSettings, QbxBufferSize) == 212);
static_assert(offsetof(LaunchSettings, QbxSwitchEa) == 217);
static_assert(offsetof(LaunchSettings, QbxSwitchEs) == 218);
static_assert(offsetof(LaunchSettings, QbxEValue) == 219);
static_assert(offsetof(LaunchSettings, QbxSwitchG) == 224);
static_assert(offsetof(LaunchSettings, QbxSwitchH) == 225);
static_assert(offsetof(LaunchSettings, QbxCmdText) == 226);
static_assert(offsetof(LaunchSettings, QbxKeyFile) == 258);
static_assert(offsetof(LaunchSettings, QbxSwitchL) == 270);
static_assert(offsetof(LaunchSettings, QbxLibraryName) == 271);
static_assert(offsetof(LaunchSettings, QbxSwitchMbf) == 283);
static_assert(offsetof(LaunchSettings, QbxSwitchNoF) == 284);
static_assert(offsetof(LaunchSettings, QbxSwitchNoHi) == 285);
static_assert(offsetof(LaunchSettings, QbxSwitchRun) == 286);
static_assert(offsetof(LaunchSettings, QbxProgramName) == 287);
static_assert(offsetof(LaunchSettings, QbxProgramMask) == 299);
static_assert(offsetof(LaunchSettings, QbxQlbDir) == 311);
static_assert(offsetof(LaunchSettings, QbxProgramDir) == 375);
static_assert(offsetof(LaunchSettings, QbxKeyDir) == 439);

// Stores `value` into a fixed-width field: cut at the width or padded with blanks.
template <std::size_t N>
constexpr void StoreField(char (&field)[N], std::string_view value) {
  // The loop runs over the full width, so nothing of a longer old value remains: "*.BAS" in a
  // field of 12 is followed by seven blanks. A value that is too long is cut without notice.
  for (std::size_t i = 0; i < N; ++i) {
    field[i] = i < value.size() ? value[i] : ' ';
  }
}

template <std::size_t N>
constexpr std::string_view FieldText(const char (&field)[N]) {
  // The view includes the padding and points into the record, so it must not outlive it.
  return std::string_view(field, N);
}

// The record as shipped: mode "Q", switches "0", buffer sizes "00000", the rest blank but for
// the three QBX directories, which hold 60 blanks and "1234".
LaunchSettings ShippedSettings();

}  // namespace tova
