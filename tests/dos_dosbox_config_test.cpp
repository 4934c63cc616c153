/*
 * Checks how the shell lines in a DOSBox configuration's [autoexec] sections become a list of DOS
 * variables, and how those sections are cut out to leave the remaining configuration.
 */
#include "dos/dosbox_config.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tova {
namespace {

// Supplies the section header, so that a case holds shell lines alone.
std::string Path(std::string_view autoexec) {
  return DosVariableValue(ReadDosboxEnvironment("[autoexec]\n" + std::string(autoexec)), "PATH");
}

TEST(DosboxEnvironment, PathFormsAsDosboxsShellTakesThem) {
  struct Case {
    const char* autoexec;
    const char* path;
  } cases[] = {
      {"", "Z:\\"},
      {"PATH Z:\\;C:\\QB45\n", "Z:\\;C:\\QB45"},
      {"path=c:\\qb45\n", "c:\\qb45"},
      {"PATH = C:\\QB45\n", "C:\\QB45"},
      {"SET PATH=C:\\DOS\n", "C:\\DOS"},
      {"@set path=C:\\DOS\r\n", "C:\\DOS"},
      {"PATH %PATH%;C:\\QB45\n", "Z:\\;C:\\QB45"},
      {"SET PATH=C:\\DOS\nPATH %path%;C:\\QB45\n", "C:\\DOS;C:\\QB45"},
      {"SET TOOLS=D:\\T\nPATH %TOOLS%;%NOSUCH%C:\\QB45\n", "D:\\T;C:\\QB45"},
      {"PATH C:\\100%%\n", "C:\\100%"},
      {"PATH\n", "Z:\\"},
      {"PATHS C:\\X\n", "Z:\\"},
      {"# PATH C:\\X\n", "Z:\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Path(c.autoexec), c.path) << c.autoexec;
  }
}

TEST(DosboxEnvironment, OnlyTheAutoexecSectionsCountAndTheirHeadersMayCarryComments) {
  const std::string config =
      "[dos]\nPATH C:\\NOT\nSET A=no\n"
      "[autoexec] # my drives\nSET LIB=C:\\QB45\\LIB\nset include=C:\\QB45\\INC\n"
      "[sdl]\nSET B=no\n"
      "  [AUTOEXEC]\nSET TMP=C:\\TMP\nSET INCLUDE=\nPATH Z:\\;C:\\QB45\n";
  const std::vector<DosVariable> variables = ReadDosboxEnvironment(config);
  // INCLUDE, set in lower case in the first section, is removed by the empty SET in the second.
  // PATH comes first although its line is last.
  ASSERT_EQ(variables.size(), 3U);
  EXPECT_EQ(variables[0].name, "PATH");
  EXPECT_EQ(variables[0].value, "Z:\\;C:\\QB45");
  EXPECT_EQ(variables[1].name, "LIB");
  EXPECT_EQ(variables[1].value, "C:\\QB45\\LIB");
  EXPECT_EQ(variables[2].name, "TMP");
  EXPECT_EQ(variables[2].value, "C:\\TMP");

  EXPECT_EQ(WithoutAutoexec(config), "[dos]\nPATH C:\\NOT\nSET A=no\n[sdl]\nSET B=no\n");
  // A last line without a line end gains one.
  EXPECT_EQ(WithoutAutoexec("[cpu]\ncycles=max"), "[cpu]\ncycles=max\n");
}

}  // namespace
}  // namespace tova
