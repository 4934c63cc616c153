#include "core/launch_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace tova {
namespace {

// Every switch off, both buffer sizes "00000", every text blank.
LaunchSettings AllOff() {
  LaunchSettings s;
  std::memset(&s, ' ', sizeof s);
  for (char* f : {s.QbSwitchRun, s.QbSwitchB, s.QbSwitchG, s.QbSwitchH, s.QbSwitchNoHi, s.QbSwitchL,
                  s.QbSwitchMbf, s.QbSwitchAh, s.QbxSwitchAh, s.QbxSwitchB, s.QbxSwitchEa,
                  s.QbxSwitchEs, s.QbxSwitchG, s.QbxSwitchH, s.QbxSwitchL, s.QbxSwitchMbf,
                  s.QbxSwitchNoF, s.QbxSwitchNoHi, s.QbxSwitchRun}) {
    *f = '0';
  }
  StoreField(s.QbBufferSize, "00000");
  StoreField(s.QbxBufferSize, "00000");
  StoreField(s.ModeFlag, "Q");
  return s;
}

const std::string k29Blanks(29, ' ');

struct CommandLineCase {
  const char* name;
  std::function<void(LaunchSettings&)> set;
  std::string want;
};

std::string CaseName(const testing::TestParamInfo<CommandLineCase>& case_info) {
  return case_info.param.name;
}

class QbCommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(QbCommandLineTest, AssemblesItemsInOrder) {
  LaunchSettings s = AllOff();
  GetParam().set(s);
  EXPECT_EQ(QbCommandLine(s), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Records,
    QbCommandLineTest,
    testing::Values(
        CommandLineCase{"AllOff", [](LaunchSettings&) {}, "QB"},
        CommandLineCase{"EveryItemOn",
                        [](LaunchSettings& s) {
                          for (char* f :
                               {s.QbSwitchRun, s.QbSwitchB, s.QbSwitchG, s.QbSwitchH,
                                s.QbSwitchNoHi, s.QbSwitchL, s.QbSwitchMbf, s.QbSwitchAh}) {
                            *f = '1';
                          }
                          StoreField(s.QbProgramDir, "C:\\PROGS");
                          StoreField(s.QbProgramName, "GAME.BAS");
                          StoreField(s.QbBufferSize, "512");
                          StoreField(s.QbQlbDir, "C:\\QB");
                          StoreField(s.QbLibraryName, "QB.QLB");
                          StoreField(s.QbCmdText, "hello world");
                        },
                        "QB /RUN C:\\PROGS\\GAME.BAS /B /G /H /NOHI /C:512 /AH /L C:\\QB\\QB.QLB "
                        "/MBF /CMD hello world" +
                            std::string(21, ' ')},
        // Only "1" is ON.
        CommandLineCase{"SwitchOtherThanOneIsOff",
                        [](LaunchSettings& s) {
                          StoreField(s.QbSwitchB, "Y");
                          StoreField(s.QbSwitchRun, " ");
                        },
                        "QB"},
        CommandLineCase{"CmdKeepsAllThirtyTwoCharacters",
                        [](LaunchSettings& s) { StoreField(s.QbCmdText, "abc"); },
                        "QB /CMD abc" + k29Blanks},
        CommandLineCase{"ProgramWithEmptyDirectory",
                        [](LaunchSettings& s) { StoreField(s.QbProgramName, "GAME.BAS"); },
                        "QB \\GAME.BAS"},
        CommandLineCase{"DirectoryKeepsLeadingBlanks",
                        [](LaunchSettings& s) {
                          StoreField(s.QbProgramDir, "  C:\\X");
                          StoreField(s.QbProgramName, "GAME.BAS");
                        },
                        "QB   C:\\X\\GAME.BAS"},
        CommandLineCase{"ProgramDirectoryWithoutName",
                        [](LaunchSettings& s) { StoreField(s.QbProgramDir, "C:\\PROGS"); }, "QB"},
        CommandLineCase{"DriveRootsGetOneBackslash",
                        [](LaunchSettings& s) {
                          StoreField(s.QbProgramDir, "C:\\");
                          StoreField(s.QbProgramName, "GAME.BAS");
                          StoreField(s.QbSwitchL, "1");
                          StoreField(s.QbQlbDir, "\\");
                          StoreField(s.QbLibraryName, "QB.QLB");
                        },
                        "QB C:\\GAME.BAS /L \\QB.QLB"},
        CommandLineCase{"LibraryWithEmptyFields",
                        [](LaunchSettings& s) { StoreField(s.QbSwitchL, "1"); }, "QB /L \\"},
        CommandLineCase{"BufferSizeOtherThanZeros",
                        [](LaunchSettings& s) { StoreField(s.QbBufferSize, "00512"); },
                        "QB /C:00512"},
        // The other mode's fields stay out of it.
        CommandLineCase{"QbxFieldsIgnored",
                        [](LaunchSettings& s) {
                          StoreField(s.QbxSwitchB, "1");
                          StoreField(s.QbxCmdText, "x");
                          StoreField(s.QbxEValue, "00000");
                        },
                        "QB"}),
    CaseName);

class QbxCommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(QbxCommandLineTest, AssemblesItemsInOrder) {
  LaunchSettings s = AllOff();
  StoreField(s.ModeFlag, "B");
  GetParam().set(s);
  EXPECT_EQ(QbxCommandLine(s), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Records,
    QbxCommandLineTest,
    testing::Values(
        CommandLineCase{"AllOff", [](LaunchSettings&) {}, "QBX"},
        CommandLineCase{"EveryItemOn",
                        [](LaunchSettings& s) {
                          for (char* f :
                               {s.QbxSwitchRun, s.QbxSwitchB, s.QbxSwitchEa, s.QbxSwitchEs,
                                s.QbxSwitchG, s.QbxSwitchH, s.QbxSwitchNoHi, s.QbxSwitchAh,
                                s.QbxSwitchL, s.QbxSwitchMbf, s.QbxSwitchNoF}) {
                            *f = '1';
                          }
                          StoreField(s.QbxProgramDir, "D:\\SRC");
                          StoreField(s.QbxProgramName, "MAIN.BAS");
                          StoreField(s.QbxKeyDir, "D:\\KEYS");
                          StoreField(s.QbxKeyFile, "KEYS.KEY");
                          StoreField(s.QbxEValue, "4096");
                          StoreField(s.QbxBufferSize, "01024");
                          StoreField(s.QbxQlbDir, "D:\\QBX");
                          StoreField(s.QbxLibraryName, "QBX.QLB");
                          StoreField(s.QbxCmdText, "x y");
                        },
                        "QBX /RUN D:\\SRC\\MAIN.BAS /K:KEYS.KEY /B /EA /E:4096 /ES /G /H /NOHI "
                        "/C:01024 /AH /L D:\\QBX\\QBX.QLB /MBF /NOF /CMD x y" +
                            k29Blanks},
        CommandLineCase{"CmdKeepsAllThirtyTwoCharacters",
                        [](LaunchSettings& s) { StoreField(s.QbxCmdText, "abc"); },
                        "QBX /CMD abc" + k29Blanks},
        CommandLineCase{"KeyFileWithoutItsDirectory",
                        [](LaunchSettings& s) {
                          StoreField(s.QbxKeyDir, "C:\\KEYS");
                          StoreField(s.QbxKeyFile, "MY.KEY");
                        },
                        "QBX /K:MY.KEY"},
        CommandLineCase{"KeyDirectoryAloneAddsNothing",
                        [](LaunchSettings& s) { StoreField(s.QbxKeyDir, "C:\\KEYS"); }, "QBX"},
        // "00000" is a real /E: value; for the buffer size it means "not set".
        CommandLineCase{"EValueOfZerosPassedBufferNot",
                        [](LaunchSettings& s) {
                          StoreField(s.QbxEValue, "00000");
                          StoreField(s.QbxBufferSize, "00000");
                        },
                        "QBX /E:00000"},
        CommandLineCase{"EValueTrimmed", [](LaunchSettings& s) { StoreField(s.QbxEValue, "12"); },
                        "QBX /E:12"},
        CommandLineCase{"ProgramWithEmptyDirectory",
                        [](LaunchSettings& s) { StoreField(s.QbxProgramName, "MAIN.BAS"); },
                        "QBX \\MAIN.BAS"},
        // As shipped, the directories hold 60 blanks and "1234".
        CommandLineCase{"DirectoryKeepsLeadingBlanks",
                        [](LaunchSettings& s) {
                          StoreField(s.QbxProgramDir, std::string(60, ' ') + "1234");
                          StoreField(s.QbxProgramName, "MAIN.BAS");
                        },
                        "QBX " + std::string(60, ' ') + "1234\\MAIN.BAS"},
        CommandLineCase{"DriveRootsGetOneBackslash",
                        [](LaunchSettings& s) {
                          StoreField(s.QbxProgramDir, "d:\\");
                          StoreField(s.QbxProgramName, "MAIN.BAS");
                          StoreField(s.QbxSwitchL, "1");
                          StoreField(s.QbxQlbDir, "C:\\");
                          StoreField(s.QbxLibraryName, "QBX.QLB");
                        },
                        "QBX d:\\MAIN.BAS /L C:\\QBX.QLB"},
        // Only a root is spared the join's backslash.
        CommandLineCase{"OtherDirectoryEndingInBackslashKept",
                        [](LaunchSettings& s) {
                          StoreField(s.QbxProgramDir, "C:\\SRC\\");
                          StoreField(s.QbxProgramName, "MAIN.BAS");
                        },
                        "QBX C:\\SRC\\\\MAIN.BAS"},
        CommandLineCase{"QbFieldsIgnored",
                        [](LaunchSettings& s) {
                          StoreField(s.QbSwitchB, "1");
                          StoreField(s.QbCmdText, "x");
                        },
                        "QBX"}),
    CaseName);

TEST(LaunchScriptText, SixLinesWithoutLineEndAfterTheLast) {
  EXPECT_EQ(LaunchScriptText("QB /RUN", "C", "\\TOOLS"),
            "echo off\r\ncls\r\nQB /RUN\r\nC:\r\nCD\\TOOLS\r\nTOVA");
  EXPECT_EQ(LaunchScriptText("QBX", "D", "\\"), "echo off\r\ncls\r\nQBX\r\nD:\r\nCD\\\r\nTOVA");
}

// Runs each test in a fresh temporary directory, the scripts' current directory.
class ScriptFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tova_script_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }
  std::string Contents(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
  std::filesystem::path old_dir_;
};

TEST_F(ScriptFileTest, QbScriptBytes) {
  LaunchSettings s = AllOff();
  StoreField(s.QbSwitchRun, "1");
  StoreField(s.QbProgramDir, "C:\\");
  StoreField(s.QbProgramName, "GAME.BAS");
  StoreField(s.QbCmdText, "abc");
  std::string error;
  ASSERT_TRUE(WriteQbScript(s, "C", "\\TOOLS\\TOVA", error)) << error;
  EXPECT_EQ(Contents("QBBAT.BAT"), "echo off\r\ncls\r\nQB /RUN C:\\GAME.BAS /CMD abc" + k29Blanks +
                                       "\r\nC:\r\nCD\\TOOLS\\TOVA\r\nTOVA");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "QBXBAT.BAT"));
}

TEST_F(ScriptFileTest, QbxScriptBytesReplaceALongerFileOfAnyCase) {
  // DOS names ignore case: the old file is the one to replace, not one to leave beside it.
  {
    std::ofstream old(dir_ / "qbxbat.Bat", std::ios::binary);
    old << std::string(1000, 'x');
  }
  LaunchSettings s = AllOff();
  StoreField(s.ModeFlag, "B");
  StoreField(s.QbxKeyFile, "MY.KEY");
  StoreField(s.QbxEValue, "00000");
  std::string error;
  ASSERT_TRUE(WriteQbxScript(s, "D", "\\", error)) << error;
  EXPECT_EQ(Contents("qbxbat.Bat"),
            "echo off\r\ncls\r\nQBX /K:MY.KEY /E:00000\r\nD:\r\nCD\\\r\nTOVA");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "QBXBAT.BAT"));
}

TEST_F(ScriptFileTest, FailureNamesTheFileAndTheReason) {
  // A directory in the script's place cannot be opened for writing, whoever runs the test.
  std::filesystem::create_directory(dir_ / "QBBAT.BAT");
  std::string error;
  EXPECT_FALSE(WriteQbScript(AllOff(), "C", "\\", error));
  EXPECT_NE(error.find("QBBAT.BAT"), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(EISDIR)), std::string::npos) << error;
}

TEST_F(ScriptFileTest, WriteFailureIsReported) {
  if (access("/dev/full", W_OK) != 0) {
    GTEST_SKIP() << "no /dev/full";
  }
  std::filesystem::create_symlink("/dev/full", dir_ / "QBXBAT.BAT");
  std::string error;
  EXPECT_FALSE(WriteQbxScript(AllOff(), "C", "\\", error));
  EXPECT_NE(error.find("QBXBAT.BAT"), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
}

// A damaged record can hold any byte. A line break inside the command line would run the rest
// of the line as a command of its own, and Ctrl-Z would end the script before "TOVA".
TEST_F(ScriptFileTest, LineBreaksAndEndOfFileMarksAreRefused) {
  struct Case {
    const char* name;
    bool qbx;
    std::function<void(LaunchSettings&)> set;
    std::string start_dir;
  };
  const Case cases[] = {
      {"LF in the command text", false,
       [](LaunchSettings& s) { StoreField(s.QbCmdText, "x\nDEL *.*"); }, "\\"},
      {"CR in the program name", true,
       [](LaunchSettings& s) { StoreField(s.QbxProgramName, "A\rB.BAS"); }, "\\"},
      {"Ctrl-Z in the QLB directory", false,
       [](LaunchSettings& s) {
         StoreField(s.QbSwitchL, "1");
         StoreField(s.QbQlbDir, "C:\\\x1a");
       },
       "\\"},
      {"LF in the start directory", true, [](LaunchSettings&) {}, "\\A\nB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchSettings s = AllOff();
    c.set(s);
    const std::string name(c.qbx ? kQbxScriptName : kQbScriptName);
    std::string error;
    EXPECT_FALSE(c.qbx ? WriteQbxScript(s, "C", c.start_dir, error)
                       : WriteQbScript(s, "C", c.start_dir, error));
    EXPECT_NE(error.find(name), std::string::npos) << error;
    EXPECT_NE(error.find("line break or an end-of-file mark"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir_ / name));
  }
}

}  // namespace
}  // namespace tova
