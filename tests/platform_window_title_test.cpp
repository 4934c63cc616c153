#include "platform/console/window_title.h"

#include <gtest/gtest.h>

#include <string>

namespace tova {
namespace {

TEST(WindowTitleTest, XtermControlsAreToldByTheTerminalsName) {
  EXPECT_TRUE(TakesXtermControls("xterm"));
  EXPECT_TRUE(TakesXtermControls("xterm-256color"));
  EXPECT_FALSE(TakesXtermControls("tmux-256color"));
  EXPECT_FALSE(TakesXtermControls("linux"));
  EXPECT_FALSE(TakesXtermControls(""));
}

// The title goes on top of the title stack and comes off it; what it shows cannot end the
// control or start another (a program's name may hold anything).
TEST(WindowTitleTest, TitleIsPushedPrintableAndPopped) {
  EXPECT_EQ(PushWindowTitle("TOVA"), "\x1b[22;0t\x1b]0;TOVA\a");
  EXPECT_EQ(PushWindowTitle("TOVA: a\ab\x1b]2;x\x9c\xc3\xa9"),
            "\x1b[22;0t\x1b]0;TOVA: a?b?]2;x???\a");
  EXPECT_EQ(PushWindowTitle(std::string(200, 'x')),
            "\x1b[22;0t\x1b]0;" + std::string(80, 'x') + "\a");
  EXPECT_EQ(PopWindowTitle(), "\x1b[23;0t");
}

}  // namespace
}  // namespace tova
