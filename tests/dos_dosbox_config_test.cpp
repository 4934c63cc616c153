#include "dos/dosbox_config.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos_view/batch_line.h"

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
      // The batch line makes "%" of "%%", and SET, which PATH runs, drops a lone "%".
      {"PATH C:\\100%%\n", "C:\\100"},
      {"PATH C:\\100%%%%\n", "C:\\100%"},
      {"PATH C:\\QB45>C:\\X.TXT\n", "C:\\QB45"},
      {"PATH C:\\QB45|more\n", "C:\\QB45"},
      {"PATH\n", "Z:\\"},
      {"PATHS C:\\X\n", "Z:\\"},
      {"# PATH C:\\X\n", "Z:\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Path(c.autoexec), c.path) << c.autoexec;
  }
}

// What DOSBox 0.74-3 itself stored for these lines (its SET listing after the [autoexec] ran).
TEST(DosboxEnvironment, SetLinesStoreWhatDosboxStores) {
  struct Case {
    const char* line;
    const char* name;
    const char* value;
  } cases[] = {
      {"set D=a>C:\\X.TXT", "D", "a"},
      {"set T=a >C:\\T.TXT", "T", "a"},
      {"set M=a>>C:\\M.TXT b", "M", "a b"},
      {"set N=a<C:\\NONE b", "N", "a b"},
      {"set O=a > C:\\O.TXT c", "O", "a  c"},
      {"set F=a|echo hi", "F", "a"},
      {"set E=\"a>b\"", "E", "\"a>b\""},
      {"set P=100%%%%", "P", "100%"},
      {"set Q=100%%", "Q", "100"},
      {"set lower=x", "LOWER", "x"},
      {"set  SP  =  y", "SP  ", "  y"},
      {"set Z0=%0", "Z0", "AUTOEXEC.BAT"},
      {"set L=a%b", "L", "ab"},
      {"set A=1\nset B=%A%%A%", "B", "11"},
      {"set A=1\nset C=%%A%%", "C", "1"},
      {"@set AT=yes", "AT", "yes"},
  };
  for (const Case& c : cases) {
    const std::vector<DosVariable> variables =
        ReadDosboxEnvironment("[autoexec]\n" + std::string(c.line) + "\n");
    EXPECT_EQ(DosVariableValue(variables, c.name), c.value) << c.line;
  }
}

// Each line doubles PATH: 31 of them would make it 6 GB. Once the line cannot take a second copy,
// DOSBox leaves that copy out and PATH grows by the ";" alone.
TEST(DosboxEnvironment, ADoublingPathStopsAtTheLineLimit) {
  std::string autoexec;
  for (int i = 0; i < 31; ++i) {
    autoexec += "PATH %PATH%;%PATH%\n";
  }
  const std::string path = Path(autoexec);
  EXPECT_LE(path.size(), kDosboxLineLimit);
  EXPECT_GT(path.size(), kDosboxLineLimit / 2);
  EXPECT_TRUE(path.starts_with("Z:\\;Z:\\;")) << path.substr(0, 20);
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
