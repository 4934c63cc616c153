#include "dos/dosbox_logo.h"

#include <sys/sysmacros.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_tree.h"

namespace tova {
namespace {

TEST(DosboxLogo, OnlyDosbox074sVersionLineHasTheLoopKnownHere) {
  const struct {
    const char* line;
    bool cuttable;
  } cases[] = {
      {"DOSBox version 0.74-3, copyright 2002-2019 DOSBox Team.", true},
      {"DOSBox version 0.74-2, copyright 2002-2018 DOSBox Team.", true},
      {"DOSBox version 0.74", true},
      {"DOSBox version 0.741, copyright", false},
      {"DOSBox version 0.75-1, copyright", false},
      {"DOSBox version 0.73, copyright", false},
      {"DOSBox-X version 2023.05.01 SDL2", false},
      {"dosbox-staging, version 0.80.1", false},
      {"GNU bash, version 5.2.15", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasCuttableLogo(c.line), c.cuttable) << c.line;
  }
}

TEST(DosboxLogo, SigintIsReadFromTheStatusMasks) {
  const std::string head = "Name:\tdosbox\nState:\tR (running)\nSigQ:\t0/94946\nSigPnd:\t0\n";
  const struct {
    std::string masks;
    bool known, caught, ignored, blocked;
  } cases[] = {
      {"SigBlk:\t0000000000000000\nSigIgn:\t0000000000001000\nSigCgt:\t0000000000004002\n", true,
       true, false, false},
      {"SigBlk:\t0000000000000000\nSigIgn:\t0000000000001002\nSigCgt:\t0000000000004000\n", true,
       false, true, false},
      {"SigBlk:\t0000000000000002\nSigIgn:\t0000000000000000\nSigCgt:\t0000000000000000\n", true,
       false, false, true},
      // SIGQUIT (bit 2) is no SIGINT.
      {"SigBlk:\t0000000000000004\nSigIgn:\t0000000000000004\nSigCgt:\t0000000000000004\n", true,
       false, false, false},
      {"SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n", false, false, false, false},
      {"SigBlk:\t0000000000000000\nSigIgn:\tzz\nSigCgt:\t0000000000000002\n", false, false, false,
       false},
  };
  for (const auto& c : cases) {
    const SigintState state = SigintStateOf(head + c.masks);
    EXPECT_EQ(state.known, c.known) << c.masks;
    EXPECT_EQ(state.caught, c.caught) << c.masks;
    EXPECT_EQ(state.ignored, c.ignored) << c.masks;
    EXPECT_EQ(state.blocked, c.blocked) << c.masks;
  }
}

TEST(DosboxLogo, OnlyPrivateAnonymousMappingsCount) {
  const std::string maps =
      "55d0c0000000-55d0c0010000 r--p 00000000 08:01 1234   /usr/bin/dosbox\n"
      "55d0c2000000-55d0c2100000 rw-p 00000000 00:00 0      [heap]\n"
      "7f0000000000-7f00000fb000 rw-p 00000000 00:00 0 \n"
      "7f00000fb000-7f00001b7000 rw-p 00000000 00:00 0\n"
      "7f0000200000-7f0000300000 rw-s 00000000 00:05 98     /SYSV00000000 (deleted)\n"
      "7f0000400000-7f0000500000 rw-s 00000000 00:01 7      /dev/zero (deleted)\n"
      "7f0000600000-7f0000601000 ---p 00000000 00:00 0\n"
      "7ffc00000000-7ffc00021000 rw-p 00000000 00:00 0      [stack]\n"
      "garbage\n";
  EXPECT_EQ(AnonymousBytesOf(maps), 0xfb000u + 0xbc000u + 0x1000u);
  EXPECT_EQ(AnonymousBytesOf(""), 0u);
}

// Where a held DOSBox stands decides whether the signal may go: in a system call, or outside one
// at an instruction in an executable mapping of its own program file.
TEST(DosboxLogo, TheSignalGoesOnlyWhereDosboxHoldsNoLockHalfTaken) {
  const auto place = HeldPlaceOf("-1 0x7ffd2a3c1e40 0x55d0c0012345\n");
  ASSERT_TRUE(place);
  EXPECT_EQ(place->system_call, -1);
  EXPECT_EQ(place->instruction, 0x55d0c0012345u);
  const auto waiting = HeldPlaceOf("47 0x5 0x7ffd 0x0 0x0 0x0 0x0 0x7ffd2a3c1e40 0x7f00001234\n");
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->system_call, 47);
  EXPECT_EQ(waiting->instruction, 0x7f00001234u);
  for (const char* other :
       {"running\n", "-1 0x7ffd2a3c1e40\n", "-1 0x7ffd2a3c1e40 55d0c0012345\n",
        "-1 0x7ffd2a3c1e40 0xzz\n", "4x 0x5 0x7ffd 0x0 0x0 0x0 0x0 0x7ffd2a3c1e40 0x7f00001234\n",
        "7 0x7ffd2a3c1e40 0x55d0c0012345\n", ""}) {
    EXPECT_FALSE(HeldPlaceOf(other)) << other;
  }
  const std::string maps =
      "55d0c0000000-55d0c0010000 r--p 00000000 fe:00 10977283   /usr/bin/dosbox\n"
      "55d0c0010000-55d0c0200000 r-xp 00010000 fe:00 10977283   /usr/bin/dosbox\n"
      "7f0000000000-7f0000100000 r-xp 00000000 fe:00 555        /usr/lib/libSDL-1.2.so.0\n"
      "7f0000200000-7f0000300000 rwxp 00000000 00:00 0\n"
      "7ffd00000000-7ffd00002000 r-xp 00000000 00:00 0          [vdso]\n"
      "garbage\n";
  const dev_t device = makedev(0xfe, 0);
  const struct {
    std::uint64_t address;
    dev_t device;
    ino_t inode;
    bool own;
  } cases[] = {
      {0x55d0c0012345, device, 10977283, true},   // its code
      {0x55d0c0000100, device, 10977283, false},  // its read-only data
      {0x55d0c0200000, device, 10977283, false},  // just past its code
      {0x7f0000000100, device, 10977283, false},  // SDL's code
      {0x7f0000200100, device, 10977283, false},  // code made at run time
      {0x7ffd00000100, device, 10977283, false},  // the kernel's page
      {0x55d0c0012345, makedev(0xfe, 1), 10977283, false},
      {0x55d0c0012345, device, 10977284, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InProgramCode(maps, c.address, c.device, c.inode), c.own) << std::hex << c.address;
  }
}

// A look at DOSBox: SIGINT caught or not, its anonymous memory, when it was taken.
DosboxLook At(std::int64_t ms, bool caught, std::uint64_t bytes) {
  DosboxLook look;
  look.began_ms = ms;
  look.ended_ms = ms;
  look.same_program = true;
  look.sigint.known = true;
  look.sigint.caught = caught;
  look.anonymous_bytes = bytes;
  return look;
}

TEST(DosboxLogo, TheSignalGoesOnlyBetweenTheHandlerAndTheLoop) {
  using Step = LogoCutWatch::Step;
  constexpr std::uint64_t kBase = 48'000'000;
  constexpr std::uint64_t kLogo = 1'798'144;  // the two pictures as malloc maps them
  const auto ignored = [](DosboxLook look) {
    look.sigint.ignored = true;
    return look;
  };
  const auto blocked = [](DosboxLook look) {
    look.sigint.blocked = true;
    return look;
  };
  const auto wrapper = [](DosboxLook look) {
    look.same_program = false;
    return look;
  };
  const auto gone = [](DosboxLook look) {
    look.gone = true;
    return look;
  };
  const auto held = [](DosboxLook look) {
    look.held_safely = true;
    return look;
  };
  const auto slow = [](DosboxLook look, std::int64_t ended) {
    look.ended_ms = ended;
    return look;
  };
  const struct {
    const char* what;
    std::vector<DosboxLook> looks;
    std::vector<Step> steps;
    std::string reason;
  } cases[] = {
      {"the handler in: DOSBox held, and the signal sent",
       {At(0, false, kBase), At(7, true, kBase + 307'200), held(At(7, true, kBase + 307'200))},
       {Step::kWait, Step::kHold, Step::kSend},
       "cut"},
      {"held elsewhere than in its own code: held again at the next look",
       {At(0, false, kBase), At(7, true, kBase), At(7, true, kBase), At(9, true, kBase),
        held(At(9, true, kBase))},
       {Step::kWait, Step::kHold, Step::kHold, Step::kHold, Step::kSend},
       "cut"},
      {"both pictures made: the loop may be polling, and takes the signal at its next poll",
       {At(0, false, kBase), held(At(3, true, kBase + kLogo))},
       {Step::kWait, Step::kSend},
       "cut"},
      {"the emulated machine's memory: past the loop",
       {At(0, false, kBase), held(At(650, true, kBase + 17'000'000))},
       {Step::kWait, Step::kGiveUp},
       "SDL's handler came too long ago"},
      {"SIGINT ignored", {ignored(At(0, false, kBase))}, {Step::kGiveUp}, "DOSBox ignores SIGINT"},
      {"ignored once the handler would be in",
       {At(0, false, kBase), ignored(At(5, true, kBase))},
       {Step::kWait, Step::kGiveUp},
       "DOSBox ignores SIGINT"},
      {"the handler in at the first look: when it came is not known",
       {At(0, true, kBase)},
       {Step::kGiveUp},
       "SDL's handler was in at the first look"},
      {"the handler seen too long after the last look without it",
       {At(0, false, kBase), At(301, true, kBase)},
       {Step::kWait, Step::kGiveUp},
       "SDL's handler came too long ago"},
      {"a look that took too long",
       {At(0, false, kBase), slow(At(290, true, kBase), 301)},
       {Step::kWait, Step::kGiveUp},
       "SDL's handler came too long ago"},
      {"SIGINT blocked for now",
       {At(0, false, kBase), blocked(held(At(5, true, kBase))), held(At(6, true, kBase))},
       {Step::kWait, Step::kWait, Step::kSend},
       "cut"},
      {"a wrapper in between",
       {wrapper(At(0, false, kBase))},
       {Step::kGiveUp},
       "DOSBox was started through another program"},
      {"gone",
       {At(0, false, kBase), gone(At(1, false, 0))},
       {Step::kWait, Step::kGiveUp},
       "DOSBox could not be looked at"},
      {"no handler for too long",
       {At(0, false, kBase), At(2000, false, kBase), At(2001, false, kBase)},
       {Step::kWait, Step::kWait, Step::kGiveUp},
       "SDL's handler did not come"},
  };
  for (const auto& c : cases) {
    LogoCutWatch watch(0);
    std::vector<Step> steps;
    for (const DosboxLook& look : c.looks) {
      steps.push_back(watch.Look(look));
    }
    EXPECT_EQ(steps, c.steps) << c.what;
    EXPECT_EQ(watch.Reason(), c.reason) << c.what;
    EXPECT_EQ(watch.Over(), !c.reason.empty()) << c.what;
  }
}

class DosboxVersionTest : public ::testing::Test {
 protected:
  // A program that answers `answer` to -version and counts how often it was asked.
  void Program(const std::string& answer) {
    tree_.File("dosbox",
               "#!/bin/sh\necho x >> " + tree_.Path("asked") + "\nprintf '" + answer + "'\n", 0755);
  }
  int Asked() const {
    std::ifstream in(tree_.Path("asked"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return static_cast<int>(text.size() / 2);
  }
  std::string Version() const {
    return DosboxVersionLine(tree_.Path("dosbox"), {"PATH=/usr/bin:/bin"},
                             tree_.Path("cache/tova/dosbox-version"));
  }

  testing_support::TempTree tree_{"tova_dosbox_version"};
};

TEST_F(DosboxVersionTest, TheAnswerIsKeptUntilTheProgramChanges) {
  Program("\\nDOSBox version 0.74-3, copyright 2002-2019 DOSBox Team.\\n\\nmore\\n");
  EXPECT_EQ(Version(), "DOSBox version 0.74-3, copyright 2002-2019 DOSBox Team.");
  EXPECT_EQ(Version(), "DOSBox version 0.74-3, copyright 2002-2019 DOSBox Team.");
  EXPECT_EQ(Asked(), 1);
  // Another program in its place (its size differs) is asked anew.
  Program("DOSBox version 0.75-1, copyright\\n");
  EXPECT_EQ(Version(), "DOSBox version 0.75-1, copyright");
  EXPECT_EQ(Asked(), 2);
}

TEST_F(DosboxVersionTest, NoAnswerIsNotKept) {
  Program("");
  EXPECT_EQ(Version(), "");
  EXPECT_EQ(Version(), "");
  EXPECT_EQ(Asked(), 2);
}

TEST(DosboxLogo, TheVersionCacheLivesBesideTheConfigurationCache) {
  EXPECT_EQ(DosboxVersionCachePath("/c", "/h"), "/c/tova/dosbox-version");
  EXPECT_EQ(DosboxVersionCachePath("", "/h"), "/h/.cache/tova/dosbox-version");
  EXPECT_EQ(DosboxVersionCachePath("", ""), "");
}

}  // namespace
}  // namespace tova
