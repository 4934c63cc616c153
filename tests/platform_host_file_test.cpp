/*
 * Exercises the host file helpers: joining and splitting paths, telling kinds of files apart,
 * listing a directory, and reading or creating whole files. Apart from the pure string test, the
 * tests use a fixture that builds a small temporary tree with a plain file, a script, a directory,
 * two links and a FIFO. Failures are checked through the return value together with errno or a
 * reason text, and through what is left in the output arguments.
 */
#include "platform/host/host_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_tree.h"

namespace tova {
namespace {

namespace fs = std::filesystem;

// JoinPath puts exactly one slash between the parts, and an empty directory acts like the root.
TEST(HostPaths, JoinAndSplit) {
  struct Join {
    const char* directory;
    const char* name;
    const char* joined;
  } joins[] = {{"/a", "b", "/a/b"},
               {"/a/", "b", "/a/b"},
               {"/", "b", "/b"},
               {"", "b", "/b"},
               {"a", "b/c", "a/b/c"}};
  for (const Join& c : joins) {
    EXPECT_EQ(JoinPath(c.directory, c.name), c.joined) << c.directory << " + " << c.name;
  }
  struct Split {
    const char* path;
    std::vector<std::string> directories;
  } splits[] = {{"", {}},
                {":", {}},
                {"/bin", {"/bin"}},
                {"/bin::/usr/bin:", {"/bin", "/usr/bin"}},
                {":a b:/c", {"a b", "/c"}}};
  // Empty entries are dropped, though a shell would take them as the current directory; blanks
  // inside an entry are kept.
  for (const Split& c : splits) {
    EXPECT_EQ(SplitSearchPath(c.path), c.directories) << c.path;
  }
}

class HostFileTree : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(base_ / "dir");
    std::ofstream(base_ / "plain") << "x";
    std::ofstream(base_ / "tool") << "#!/bin/sh\n";
    fs::permissions(base_ / "tool", fs::perms(0755));
    fs::create_symlink(base_ / "dir", base_ / "link-to-dir");
    // The target is never created, so following this link finds nothing.
    fs::create_symlink(base_ / "nowhere", base_ / "dangling");
    // Nothing ever opens the other end, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(mkfifo((base_ / "fifo").c_str(), 0600), 0);
  }
  std::string At(const char* name) const { return (base_ / name).string(); }

  // Must stay above base_, which is initialised from it: members are built in the order of
  // declaration.
  testing_support::TempTree tree_{"tova_hostfile"};
  fs::path base_ = tree_.Root();
};

TEST_F(HostFileTree, KindsOfFilesFollowLinks) {
  struct Case {
    const char* name;
    FileKind kind;
    bool executable;
  } cases[] = {
      {"plain", FileKind::kRegular, false},    {"tool", FileKind::kRegular, true},
      {"dir", FileKind::kDirectory, false},    {"link-to-dir", FileKind::kDirectory, false},
      {"dangling", FileKind::kMissing, false}, {"fifo", FileKind::kOther, false},
      {"absent", FileKind::kMissing, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(KindOf(At(c.name)), c.kind) << c.name;
    // The directory rows show that execute permission is not enough: a directory normally carries
    // those bits too, yet must answer false.
    EXPECT_EQ(IsExecutableFile(At(c.name)), c.executable) << c.name;
  }
  // The expected side is made canonical as well, because the temporary root may itself lie behind
  // a link.
  EXPECT_EQ(CanonicalPath(At("link-to-dir")), fs::canonical(base_ / "dir").string());
  EXPECT_EQ(CanonicalPath(At("dangling")), std::nullopt);
}

TEST_F(HostFileTree, ListsADirectoryWithoutItsDotEntries) {
  std::vector<std::string> names;
  ASSERT_TRUE(ListDirectory(base_.string(), names));
  // Directory entries come in no fixed order, so they are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"dangling", "dir", "fifo", "link-to-dir", "plain", "tool"}));
  EXPECT_FALSE(ListDirectory(At("absent"), names));
  EXPECT_EQ(errno, ENOENT);
  // The names from the successful call above are gone: a failed listing leaves the vector empty.
  EXPECT_TRUE(names.empty());
}

// A FIFO hung the start until someone wrote to it, and /dev/zero filled memory.
TEST_F(HostFileTree, AWholeFileIsReadOnlyFromARegularFileWithinItsLimit) {
  std::ofstream(base_ / "ten") << "0123456789";
  fs::create_symlink("/dev/zero", base_ / "zero");
  struct Case {
    const char* name;
    std::size_t limit;
    bool read;
    int error_number;
    const char* reason;
  } cases[] = {
      {"ten", 10, true, 0, ""},
      {"ten", 9, false, EFBIG, "it is larger than 9 bytes"},
      {"fifo", 100, false, EINVAL, "it is not a regular file"},
      {"zero", 100, false, EINVAL, "it is not a regular file"},
      {"dir", 100, false, EISDIR, "Is a directory"},
      {"absent", 100, false, ENOENT, "No such file or directory"},
  };
  for (const Case& c : cases) {
    // Old content shows that the text is replaced on success and emptied on failure, never
    // appended to or left alone.
    std::string text = "left over";
    std::string reason;
    // Cleared so that an error number from the row before cannot satisfy the check below.
    errno = 0;
    EXPECT_EQ(ReadWholeFile(At(c.name), c.limit, text, reason), c.read) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
    EXPECT_EQ(text, c.read ? "0123456789" : "") << c.name;
    if (!c.read) {
      EXPECT_EQ(errno, c.error_number) << c.name;
    }
  }
  // Files under /proc tell no size; the limit holds as they are read.
  std::string text;
  std::string reason;
  EXPECT_TRUE(ReadWholeFile("/proc/self/stat", 4096, text, reason)) << reason;
  EXPECT_FALSE(text.empty());
  EXPECT_FALSE(ReadWholeFile("/proc/self/stat", 4, text, reason));
  EXPECT_EQ(reason, "it is larger than 4 bytes");
}

TEST_F(HostFileTree, ANewFileIsWrittenWholeAndNeverOverAnotherOrThroughALink) {
  const std::string text(100000, 'q');
  ASSERT_TRUE(WriteNewFile(At("new"), text, 0600));
  std::string read;
  std::string reason;
  // The limit equals the file size here, which is still accepted; the limit is inclusive.
  ASSERT_TRUE(ReadWholeFile(At("new"), text.size(), read, reason)) << reason;
  EXPECT_EQ(read, text);
  EXPECT_EQ(fs::status(base_ / "new").permissions(), fs::perms(0600));
  // "new" is refused because the call above has just created it, and "dangling" because the link
  // itself counts as an existing name even without a target.
  for (const char* taken : {"plain", "new", "dangling"}) {
    EXPECT_FALSE(WriteNewFile(At(taken), "overwritten", 0600)) << taken;
    EXPECT_EQ(errno, EEXIST) << taken;
  }
  ASSERT_TRUE(ReadWholeFile(At("plain"), 1, read, reason)) << reason;
  EXPECT_EQ(read, "x");
  // Proves that nothing was created at the far end of the dangling link.
  EXPECT_FALSE(fs::exists(base_ / "nowhere"));
}

}  // namespace
}  // namespace tova
