// The two parameter screens: the QB screen (one column of twelve parameters) and the QBX screen
// (two columns, seventeen parameters). The fixed texts are drawn once when the window opens;
// the values are drawn from the settings on every pass of the key loop.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/launch_settings.h"
#include "ui/screen_colors.h"
#include "ui/window.h"

namespace tova {

inline constexpr int kQbParameterCount = 12;
inline constexpr int kQbxParameterCount = 17;
// Entries 1..N; entry 0 is unused so that entries keep their numbers.
using QbLabelTable = std::array<std::string, kQbParameterCount + 1>;
using QbxLabelTable = std::array<std::string, kQbxParameterCount + 1>;

void FillQbParameterLabels(QbLabelTable& labels);
void FillQbxParameterLabels(QbxLabelTable& labels);

inline constexpr std::string_view kQbTitle = "TOVA for QuickBasic 4.5";
inline constexpr std::string_view kQbxTitle = "TOVA for Basic 7.1 PDS";

// Window rows of the parameters: QB 2..13; QBX left column 2..10, right column 2..9.
inline constexpr int kFirstParameterRow = 2;
inline constexpr int kQbLastRow = 13;
inline constexpr int kQbxLeftLastRow = 10;
inline constexpr int kQbxRightLastRow = 9;
// Window columns of the labels.
inline constexpr int kLabelColumn = 2;
inline constexpr int kQbxRightLabelColumn = 34;

// Open the screen's window as the current window.
void OpenQbWindow(Window& window, const ScreenColors& colors);
void OpenQbxWindow(Window& window, const ScreenColors& colors);

// Fixed texts into the current window.
void DrawQbLabels(Window& window, const ScreenColors& colors, const QbLabelTable& labels);
void DrawQbxLabels(Window& window, const ScreenColors& colors, const QbxLabelTable& labels);

// Every value of the screen, each at the fixed width of its row.
void DrawQbValues(Window& window, const ScreenColors& colors, const LaunchSettings& settings);
void DrawQbxValues(Window& window, const ScreenColors& colors, const LaunchSettings& settings);

}  // namespace tova
