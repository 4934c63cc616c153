#include "dos/dosbox_config_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dosbox_config_in_use.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_tree.h"

namespace tova {
namespace {

namespace fs = std::filesystem;

using testing_support::ReadText;

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

timespec ModificationTime(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mtim;
}

void SetModificationTime(const fs::path& path, timespec when) {
  const timespec times[2] = {when, when};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(DosboxConfigCache, LivesInTheCacheHomeElseUnderHome) {
  struct Case {
    std::string cache_home;
    std::string home;
    std::string expected;
  } cases[] = {
      {"/x/cache", "/home/me", "/x/cache/tova/dosbox-config"},
      {"", "/home/me", "/home/me/.cache/tova/dosbox-config"},
      // A relative XDG_CACHE_HOME is not one.
      {"rel/cache", "/home/me", "/home/me/.cache/tova/dosbox-config"},
      {"", "", ""},
      {"", "relative", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosboxConfigCachePath(c.cache_home, c.home), c.expected) << c.cache_home << c.home;
  }
}

// A fake DOSBox that answers -printconf with the path of a configuration and counts how often
// it was asked, and the environment that DosboxConfigInUse reads.
class DosboxConfigCacheTest : public testing::Test {
 public:
  void SetUp() override {
    fs::create_directories(home_);
    fs::create_directories(base_ / "bin");
    WriteFake("#!/bin/sh\n[ \"$1\" = -printconf ] || exit 1\necho x >>\"" + calls_.string() +
              "\"\necho \"" + answer_ + "\"\n");
    environment_.home = home_.string();
  }

  void WriteFake(const std::string& script) {
    WriteText(fake_, script);
    fs::permissions(fake_, fs::perms(0755));
  }

  int Calls() const {
    const std::string text = ReadText(calls_);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }

  std::string Ask() { return DosboxConfigInUse(dosbox_, environment_); }

  fs::path CacheFile() const {
    return DosboxConfigCachePath(environment_.cache_home, environment_.home);
  }

  testing_support::TempTree tree_{"tova_confcache"};
  fs::path base_ = tree_.Root();
  fs::path home_ = base_ / "home";
  fs::path fake_ = base_ / "bin/fake-dosbox";
  fs::path calls_ = base_ / "calls";
  std::string answer_ = (base_ / "elsewhere/dosbox.conf").string();
  std::string dosbox_ = fake_.string();
  DosboxEnvironment environment_;
};

TEST_F(DosboxConfigCacheTest, OnlyTheFirstStartAsksAndTheCacheHoldsTheAnswerAlone) {
  EXPECT_EQ(Ask(), answer_);
  EXPECT_EQ(Ask(), answer_);
  EXPECT_EQ(Ask(), answer_);
  EXPECT_EQ(Calls(), 1);
  const fs::path cache = home_ / ".cache/tova/dosbox-config";
  ASSERT_EQ(CacheFile(), cache);
  EXPECT_EQ(fs::status(cache).permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(cache.parent_path()).permissions(), fs::perms(0700));
  const std::string text = ReadText(cache);
  EXPECT_TRUE(text.ends_with("\nconfig=" + answer_ + "\n")) << text;
  EXPECT_NE(text.find("program=" + dosbox_ + "\n"), std::string::npos) << text;
  // Written in one step: nothing else is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(cache.parent_path()), fs::directory_iterator()),
            1);
}

// Each change that could change DOSBox's answer asks it again; the new answer is kept.
TEST_F(DosboxConfigCacheTest, AChangeOfAnyKeyFieldAsksAgain) {
  struct Case {
    const char* name;
    std::function<void(DosboxConfigCacheTest&)> change;
  } cases[] = {
      {"ProgramPath",  // the same file by another name
       [](DosboxConfigCacheTest& t) {
         const fs::path other = t.base_ / "bin/other-dosbox";
         fs::create_hard_link(t.fake_, other);
         t.dosbox_ = other.string();
       }},
      {"Inode",  // a new file of the same size and time in its place
       [](DosboxConfigCacheTest& t) {
         const timespec when = ModificationTime(t.fake_);
         const fs::path copy = t.base_ / "bin/copy";
         fs::copy_file(t.fake_, copy);
         SetModificationTime(copy, when);
         fs::rename(copy, t.fake_);
       }},
      {"Size",  // the same time kept
       [](DosboxConfigCacheTest& t) {
         const timespec when = ModificationTime(t.fake_);
         std::ofstream(t.fake_, std::ios::app) << "# upgraded\n";
         SetModificationTime(t.fake_, when);
       }},
      {"ModificationTimeByANanosecond",
       [](DosboxConfigCacheTest& t) {
         timespec when = ModificationTime(t.fake_);
         when.tv_nsec = when.tv_nsec == 999'999'999 ? 0 : when.tv_nsec + 1;
         SetModificationTime(t.fake_, when);
       }},
      {"Home",
       [](DosboxConfigCacheTest& t) { t.environment_.home = (t.base_ / "home2").string(); }},
      {"ConfigHome",
       [](DosboxConfigCacheTest& t) {
         t.environment_.config_home = (t.base_ / "config").string();
       }},
      {"CacheHome",  // another cache, empty yet
       [](DosboxConfigCacheTest& t) { t.environment_.cache_home = (t.base_ / "cache").string(); }},
  };
  for (const Case& c : cases) {
    DosboxConfigCacheTest& t = *this;
    t.dosbox_ = t.fake_.string();
    t.environment_ = DosboxEnvironment();
    t.environment_.home = t.home_.string();
    fs::remove_all(t.home_ / ".cache");
    fs::remove(t.calls_);
    ASSERT_EQ(Ask(), answer_) << c.name;
    c.change(t);
    EXPECT_EQ(Ask(), answer_) << c.name;
    EXPECT_EQ(Calls(), 2) << c.name;
    EXPECT_EQ(Ask(), answer_) << c.name;
    EXPECT_EQ(Calls(), 2) << c.name << ": the new answer was not kept";
    fs::remove(t.base_ / "bin/other-dosbox");
  }
}

// A cache that is damaged, oversized, not a file, or names no absolute path is passed over:
// DOSBox is asked, without an error, and the cache made good where it can be written.
TEST_F(DosboxConfigCacheTest, ACacheThatCannotBeTrustedIsPassedOver) {
  ASSERT_EQ(Ask(), answer_);
  const fs::path cache = CacheFile();
  const std::string good = ReadText(cache);
  const std::string key = good.substr(0, good.rfind("config="));
  ASSERT_FALSE(key.empty());
  struct Case {
    const char* name;
    std::function<void()> damage;
  } cases[] = {
      {"Garbage",
       [&] {
         WriteText(cache,
                   "\x7f"
                   "ELF\x01\x02 not a cache at all");
       }},
      {"Empty", [&] { WriteText(cache, ""); }},
      {"KeyOnly", [&] { WriteText(cache, key); }},
      {"RelativePath", [&] { WriteText(cache, key + "config=dosbox.conf\n"); }},
      {"EmptyPath", [&] { WriteText(cache, key + "config=\n"); }},
      {"NoLineEnd", [&] { WriteText(cache, key + "config=" + answer_); }},
      {"TwoPaths", [&] { WriteText(cache, key + "config=/a\nconfig=/b\n"); }},
      {"NulInPath", [&] { WriteText(cache, key + "config=/a" + std::string(1, '\0') + "b\n"); }},
      {"AnotherLayout",
       [&] { WriteText(cache, "tova dosbox-config 0" + good.substr(good.find('\n'))); }},
      {"Oversized",
       [&] {
         WriteText(cache, key + "config=/" + std::string(kDosboxConfigCacheLimit, 'x') + "\n");
       }},
      {"ADirectory",
       [&] {
         fs::remove(cache);
         fs::create_directory(cache);
       }},
      {"AFifo",
       [&] {
         fs::remove(cache);
         ASSERT_EQ(mkfifo(cache.c_str(), 0600), 0);
       }},
  };
  int calls = 1;
  for (const Case& c : cases) {
    c.damage();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask(), answer_) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5)) << c.name;
    EXPECT_EQ(Calls(), ++calls) << c.name;
    const bool replaceable = fs::is_regular_file(cache);
    if (replaceable) {
      EXPECT_EQ(ReadText(cache), good) << c.name;
      EXPECT_EQ(Ask(), answer_) << c.name;
      EXPECT_EQ(Calls(), calls) << c.name << ": not made good";
    }
    fs::remove_all(cache);
    WriteText(cache, good);
  }
}

TEST_F(DosboxConfigCacheTest, ACacheThatCannotBeWrittenOnlyCostsTheQuestion) {
  // The cache's directory cannot be made: where it should be lies a file.
  WriteText(base_ / "cache", "a file\n");
  environment_.cache_home = (base_ / "cache").string();
  EXPECT_EQ(Ask(), answer_);
  EXPECT_EQ(Ask(), answer_);
  EXPECT_EQ(Calls(), 2);
  // Nowhere to keep it at all: no HOME and no XDG_CACHE_HOME.
  environment_ = DosboxEnvironment();
  EXPECT_EQ(Ask(), answer_);
  EXPECT_EQ(Calls(), 3);
}

// What DOSBox did not answer is not kept: the next start asks again, and a bad answer in the
// meantime is never taken from the cache.
TEST_F(DosboxConfigCacheTest, NoAnswerIsNotKept) {
  WriteFake("#!/bin/sh\necho x >>\"" + calls_.string() + "\"\necho relative/dosbox.conf\n");
  const std::string fallback = (home_ / ".dosbox/dosbox-0.74-3.conf").string();
  EXPECT_EQ(Ask(), fallback);
  EXPECT_EQ(Ask(), fallback);
  EXPECT_EQ(Calls(), 2);
  EXPECT_FALSE(fs::exists(CacheFile()));
}

TEST(DosboxConfigCacheKeyTest, NothingIsKeyedThatCannotBeWrittenOnALine) {
  const testing_support::TempTree tree("tova_confkey");
  const std::string program = tree.Path("dosbox");
  WriteText(program, "#!/bin/sh\n");
  EXPECT_FALSE(DosboxConfigCacheKey(program, {{"HOME", "/home/me"}}).empty());
  EXPECT_TRUE(DosboxConfigCacheKey(program, {{"HOME", "/home/\nme"}}).empty());
  EXPECT_TRUE(DosboxConfigCacheKey(program, {{"HOME", std::string("/a\0b", 4)}}).empty());
  EXPECT_TRUE(DosboxConfigCacheKey(tree.Path("missing"), {{"HOME", "/home/me"}}).empty());
  EXPECT_TRUE(DosboxConfigCacheKey("", {}).empty());
  // Nor is anything kept or read under an empty key or for a path that is not absolute.
  const std::string cache = tree.Path("cache/tova/dosbox-config");
  KeepDosboxConfig(cache, "", "/a.conf");
  KeepDosboxConfig(cache, "key\n", "a.conf");
  EXPECT_FALSE(fs::exists(cache));
  KeepDosboxConfig(cache, "key\n", "/a.conf");
  EXPECT_EQ(ReadCachedDosboxConfig(cache, "key\n"), "/a.conf");
  EXPECT_EQ(ReadCachedDosboxConfig(cache, ""), "");
  EXPECT_EQ(ReadCachedDosboxConfig(cache, "other\n"), "");
}

}  // namespace
}  // namespace tova
