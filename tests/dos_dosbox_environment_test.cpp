#include "dos/dosbox_environment.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tova {
namespace {

TEST(DosboxEnvironment, TheFieldsComeFromTheVariablesGiven) {
  const DosboxEnvironment environment = DosboxEnvironment::FromVariables(
      {"HOME=/home/a", "HOME=/home/b", "TOVA_DRIVES=", "HOMEX=/elsewhere", "PATH=/bin:/usr/bin",
       "TOVA_DOS_WINDOW=1", "=odd", "noequals"});
  EXPECT_EQ(environment.home, "/home/a");  // the first, as getenv takes it
  EXPECT_EQ(environment.path, "/bin:/usr/bin");
  EXPECT_TRUE(environment.tova_drives_set);
  EXPECT_EQ(environment.tova_drives, "");
  EXPECT_FALSE(environment.tova_dos_path_set);
  EXPECT_TRUE(WantsDosboxWindow(environment));
  EXPECT_EQ(environment.variables.size(), 8U);
}

TEST(DosboxEnvironment, DosboxInheritsTheVariablesWithItsVideoDriverChosen) {
  struct Case {
    std::vector<std::string> variables;
    std::vector<std::string> inherited;
  } cases[] = {
      {{"HOME=/h", "LANG=C"}, {"HOME=/h", "LANG=C", "SDL_VIDEODRIVER=x11"}},
      {{"SDL_VIDEODRIVER=dummy", "HOME=/h"}, {"HOME=/h", "SDL_VIDEODRIVER=dummy"}},
      {{}, {"SDL_VIDEODRIVER=x11"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosboxProcessEnvironment(DosboxEnvironment::FromVariables(c.variables)), c.inherited);
  }
}

}  // namespace
}  // namespace tova
