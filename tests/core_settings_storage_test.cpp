/*
 * Tests the code that keeps a fixed-size settings record inside an executable: finding it from the
 * MZ or ELF headers, loading it, and saving it through a new copy that replaces the file. Fixtures
 * put an executable in a temporary directory, act on it through Locate, LoadSettings and
 * SaveSettings, then compare raw bytes, file identity and the directory's other entries. Saves
 * that need other limits, another user or a sudden death run in a forked child. SaveInChild and
 * the failure macro use the bare name "tova", so their callers must first make the temporary
 * directory current.
 */
#include "core/settings_storage.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/launch_settings.h"
#include "tests/support/child_check.h"
#include "tests/support/temp_tree.h"

namespace tova {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing_support::BecomeNobody;
using testing_support::kNobodyId;

using Bytes = std::vector<unsigned char>;

// These three bytes follow the record in the file. MakeMzFile and StorageTest spell the length as
// a literal 3, so a change of length has to be made there too, or the memcpy in MakeMzFile no
// longer fits its buffer.
const std::string kTrailer = "\r\n\x1a";

// Opening at the end makes tellg report the file size, which sizes the buffer before the seek back
// to the start. The path must name a file that opens, since tellg gives -1 after a failed open.
Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  Bytes bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Truncates an existing file, so a test can reuse one path for several contents. ASSERT_TRUE needs
// a void function and leaves just this helper: after a failure the caller carries on.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// Stores the low byte first whatever the host's byte order, so 288 (0x0120) becomes 20 01. The
// vector must already reach at + 1, because bytes are overwritten and the vector does not grow.
void PutLe16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<unsigned char>(value & 0xff);
  bytes[at + 1] = static_cast<unsigned char>(value >> 8);
}

void PutLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  PutLe16(bytes, at, static_cast<std::uint16_t>(value & 0xffff));
  PutLe16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// Splits the value into two 32-bit halves, low half first, so the byte order is decided in PutLe16
// alone.
void PutLe64(Bytes& bytes, std::size_t at, std::uint64_t value) {
  PutLe32(bytes, at, static_cast<std::uint32_t>(value & 0xffffffff));
  PutLe32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}

std::uint16_t GetLe16(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Starts at the highest byte, at + 7, and shifts left on the way down, so bytes[at] ends up in the
// lowest eight bits.
std::uint64_t GetLe64(const Bytes& bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) {
    value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  }
  return value;
}

// Takes the struct as kSettingsSize raw characters, which lets records be compared byte for byte,
// blanks included. It relies on the struct having the same layout as the record in the file.
std::string RecordText(const LaunchSettings& settings) {
  return std::string(reinterpret_cast<const char*>(&settings), kSettingsSize);
}

// An MZ file whose header declares `pages` and `last_page_bytes`, with the shipped record and
// trailer where those words place it, and recognisable filler everywhere else.
Bytes MakeMzFile(std::uint16_t pages, std::uint16_t last_page_bytes, std::size_t record_at) {
  // The file ends right after the trailer. `record_at` is not checked against the two header
  // words: the caller works out the matching offset, and the refusal cases pass one that the words
  // do not give.
  Bytes bytes(record_at + kSettingsSize + 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Neighbouring filler bytes differ by 7, so a record written one byte off would show. The
    // filler goes in first because the header words, the record and the trailer are laid over it.
    bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  }
  bytes[0] = 'M';
  bytes[1] = 'Z';
  PutLe16(bytes, 2, last_page_bytes);
  PutLe16(bytes, 4, pages);
  PutLe16(bytes, 8, 2);     // a 32-byte header
  // Without this the filler would leave a nonzero value here, its first byte being 60 * 7 + 3 =
  // 423, stored as 167. The PE case below uses this same word to point at its signature.
  PutLe32(bytes, 0x3c, 0);  // no new-style header
  const std::string image = RecordText(ShippedSettings()) + kTrailer;
  std::memcpy(bytes.data() + record_at, image.data(), image.size());
  return bytes;
}

// Every field of the record changed from its shipped value.
LaunchSettings ChangedSettings() {
  LaunchSettings settings = ShippedSettings();
  auto* bytes = reinterpret_cast<char*>(&settings);
  // Cycles through A to Z, so byte 26 is 'A' again. The StoreField calls come after the loop
  // because it would overwrite what they store.
  for (std::size_t i = 0; i < kSettingsSize; ++i) {
    bytes[i] = static_cast<char>('A' + i % 26);
  }
  StoreField(settings.ModeFlag, "B");
  StoreField(settings.QbQlbDir, "C:\\QB45\\LIB");
  // The text has 56 characters and the field 32, so the record holds "a command text that is
  // longer th". This brings the cutting of long values into the save and load tests as well.
  StoreField(settings.QbxCmdText, "a command text that is longer than thirty-two characters");
  return settings;
}

// Gives a test its own temporary tree and puts the current directory back afterwards. The current
// directory belongs to the whole process, so a change left in place would carry over into the next
// test.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override { original_cwd_ = fs::current_path(); }

  // The tree itself goes with the fixture, after the current directory has left it.
  void TearDown() override { fs::current_path(original_cwd_); }

  // Names in the directory other than `keep`.
  std::vector<std::string> OtherEntries(const std::string& keep) const {
    // Shows what a save left beside the executable. The order of directory_iterator is
    // unspecified, so callers look at emptiness or the count and not at positions.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().filename() != keep) {
        names.push_back(entry.path().filename().string());
      }
    }
    return names;
  }

  // Copies the launcher binary into the directory as "tova".
  fs::path CopyBinary() {
    const fs::path copy = dir_ / "tova";
    std::error_code error;
    // The error_code overload reports a failure instead of throwing. ADD_FAILURE does not stop the
    // test and the path is returned regardless; with no file there, the chmod assertion in
    // StorageTest::SetUp then ends the setup.
    if (!fs::copy_file(TOVA_BINARY, copy, error)) {
      ADD_FAILURE() << "cannot copy the launcher " << TOVA_BINARY
                    << " (is it built?): " << error.message();
    }
    return copy;
  }

  testing_support::TempTree tree_{"tova_settings"};
  // Initialised from tree_, so tree_ has to stay declared above it: members are initialised in
  // declaration order and destroyed in reverse.
  fs::path dir_ = tree_.Root();
  fs::path original_cwd_;
};

// Opens the file read-only, hands the descriptor to LocateSettingsImage and closes it whether or
// not the record was found. The offset means something only when `ok` comes back true; a failed
// open gives 0 and the errno text.
std::uint32_t Locate(const fs::path& path, std::string& error, bool& ok) {
  std::uint32_t offset = 0;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    ok = false;
    error = std::strerror(errno);
    return 0;
  }
  ok = LocateSettingsImage(fd, path.string(), offset, error);
  close(fd);
  return offset;
}

TEST(ShippedSettingsTest, HoldsTheShippedValues) {
  const LaunchSettings s = ShippedSettings();
  const std::string blank12(12, ' ');
  const std::string blank32(32, ' ');
  const std::string blank64(64, ' ');
  // 60 blanks and four digits fill the 64 characters of a directory field. The three Qbx
  // directories carry this tail, while the two Qb directories are blank throughout.
  const std::string dir_tail = std::string(60, ' ') + "1234";
  struct Field {
    const char* name;
    std::string_view actual;
    std::string expected;
  };
  const Field fields[] = {
      {"ModeFlag", FieldText(s.ModeFlag), "Q"},
      {"QbSwitchRun", FieldText(s.QbSwitchRun), "0"},
      {"QbProgramName", FieldText(s.QbProgramName), blank12},
      {"QbSwitchB", FieldText(s.QbSwitchB), "0"},
      {"QbSwitchG", FieldText(s.QbSwitchG), "0"},
      {"QbSwitchH", FieldText(s.QbSwitchH), "0"},
      {"QbSwitchNoHi", FieldText(s.QbSwitchNoHi), "0"},
      {"QbBufferSize", FieldText(s.QbBufferSize), "00000"},
      {"QbSwitchL", FieldText(s.QbSwitchL), "0"},
      {"QbLibraryName", FieldText(s.QbLibraryName), blank12},
      {"QbSwitchMbf", FieldText(s.QbSwitchMbf), "0"},
      {"QbSwitchAh", FieldText(s.QbSwitchAh), "0"},
      {"QbCmdText", FieldText(s.QbCmdText), blank32},
      {"QbProgramMask", FieldText(s.QbProgramMask), blank12},
      {"QbQlbDir", FieldText(s.QbQlbDir), blank64},
      {"QbProgramDir", FieldText(s.QbProgramDir), blank64},
      {"QbxSwitchAh", FieldText(s.QbxSwitchAh), "0"},
      {"QbxSwitchB", FieldText(s.QbxSwitchB), "0"},
      {"QbxBufferSize", FieldText(s.QbxBufferSize), "00000"},
      {"QbxSwitchEa", FieldText(s.QbxSwitchEa), "0"},
      {"QbxSwitchEs", FieldText(s.QbxSwitchEs), "0"},
      {"QbxEValue", FieldText(s.QbxEValue), "     "},
      {"QbxSwitchG", FieldText(s.QbxSwitchG), "0"},
      {"QbxSwitchH", FieldText(s.QbxSwitchH), "0"},
      {"QbxCmdText", FieldText(s.QbxCmdText), blank32},
      {"QbxKeyFile", FieldText(s.QbxKeyFile), blank12},
      {"QbxSwitchL", FieldText(s.QbxSwitchL), "0"},
      {"QbxLibraryName", FieldText(s.QbxLibraryName), blank12},
      {"QbxSwitchMbf", FieldText(s.QbxSwitchMbf), "0"},
      {"QbxSwitchNoF", FieldText(s.QbxSwitchNoF), "0"},
      {"QbxSwitchNoHi", FieldText(s.QbxSwitchNoHi), "0"},
      {"QbxSwitchRun", FieldText(s.QbxSwitchRun), "0"},
      {"QbxProgramName", FieldText(s.QbxProgramName), blank12},
      {"QbxProgramMask", FieldText(s.QbxProgramMask), blank12},
      {"QbxQlbDir", FieldText(s.QbxQlbDir), dir_tail},
      {"QbxProgramDir", FieldText(s.QbxProgramDir), dir_tail},
      {"QbxKeyDir", FieldText(s.QbxKeyDir), dir_tail},
  };
  // The expected lengths add up to 503, which must equal kSettingsSize. A field added to the
  // record but not to this table, or padding between fields, would make the two differ.
  std::size_t covered = 0;
  for (const Field& field : fields) {
    EXPECT_EQ(field.actual, field.expected) << field.name;
    covered += field.expected.size();
  }
  EXPECT_EQ(covered, kSettingsSize);
}

TEST(StoreFieldTest, PadsShortValuesAndCutsLongOnes) {
  // The array length is the field width and no place is kept for a terminator: "1234567" fills all
  // five characters, and "12" gets three blanks.
  char field[5];
  StoreField(field, "12");
  EXPECT_EQ(FieldText(field), "12   ");
  StoreField(field, "1234567");
  EXPECT_EQ(FieldText(field), "12345");
  StoreField(field, "");
  EXPECT_EQ(FieldText(field), "     ");
}

using MzTest = TempDirTest;

TEST_F(MzTest, HeaderWordsPlaceTheRecord) {
  struct Case {
    std::uint16_t pages;
    std::uint16_t last_page_bytes;
    std::uint32_t offset;
  };
  // The expected offset is pages * 512 when the last-page count is 0, and (pages - 1) * 512 plus
  // that count otherwise. So 198/288 gives 197 * 512 + 288 = 101152, 1/511 gives 511, and
  // 65535/65535 gives 65534 * 512 + 65535 = 33618943.
  const Case cases[] = {
      {198, 288, 101152},        // the launcher as shipped
      {3, 0, 1536},              // a full last page
      {1, 0, 512},               //
      {2, 1, 513},               //
      {1, 511, 511},             //
      {65535, 0, 33553920},      // the largest image the words can declare
      {65535, 65535, 33618943},  // a last-page count beyond 512 is used as it stands
  };
  for (const Case& c : cases) {
    const fs::path path = dir_ / "tova.exe";
    WriteBytes(path, MakeMzFile(c.pages, c.last_page_bytes, c.offset));
    std::string error;
    bool ok = false;
    EXPECT_EQ(Locate(path, error, ok), c.offset) << c.pages << "/" << c.last_page_bytes;
    EXPECT_TRUE(ok) << error;
    // Starts from a record that differs from the one in the file, so a load that reports success
    // without filling it in would fail the comparison.
    LaunchSettings loaded = ChangedSettings();
    ASSERT_TRUE(LoadSettings(path.string(), loaded, error)) << error;
    EXPECT_EQ(RecordText(loaded), RecordText(ShippedSettings()));
    EXPECT_EQ(FieldText(loaded.ModeFlag), "Q");
  }
}

TEST_F(MzTest, ShippedFileIsFoundAt101152) {
  const fs::path path = dir_ / "TOVA.EXE";
  const Bytes bytes = MakeMzFile(198, 288, 101152);
  // 101152 bytes before the record, 503 bytes of record and 3 of trailer. This pins kSettingsSize
  // to a number, where the other checks follow the constant.
  ASSERT_EQ(bytes.size(), 101658u);
  WriteBytes(path, bytes);
  std::string error;
  bool ok = false;
  EXPECT_EQ(Locate(path, error, ok), 0x18B20u);
  ASSERT_TRUE(ok) << error;
  LaunchSettings loaded = ChangedSettings();
  ASSERT_TRUE(LoadSettings(path.string(), loaded, error)) << error;
  EXPECT_EQ(loaded.ModeFlag[0], 'Q');
}

TEST_F(MzTest, HeadersThatPlaceNoRecordAreRefused) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  };
  // Two full pages place the record at 1024, where it really is, so the MZ words alone would be
  // accepted. The refusal has to come from the signature that the word at 0x3c points to.
  Bytes pe = MakeMzFile(2, 0, 1024);
  PutLe32(pe, 0x3c, 0x80);
  // The length is given as 4 because the signature holds two zero bytes, at which a string copy
  // would stop.
  std::memcpy(pe.data() + 0x80, "PE\0\0", 4);
  Bytes short_file = MakeMzFile(198, 288, 101152);
  short_file.resize(101152 + kSettingsSize - 1);  // ends one byte before the record's last
  // The words of the first three cases place the record at 0, at 100 - 512 = -412 and at 20, the
  // last one inside the 32-byte header. Their files are built with the record at 600, so they are
  // not refused for being too short.
  const Case cases[] = {
      {"no pages", MakeMzFile(0, 0, 600), "no load image"},
      {"negative image", MakeMzFile(0, 100, 600), "no load image"},
      {"inside the header", MakeMzFile(1, 20, 600), "no load image"},
      // 100 paragraphs of header: the image would end inside it, and a save would write the
      // record over the header's relocation entries.
      {"inside the declared header",
       [] {
         Bytes bytes = MakeMzFile(2, 0, 1024);
         // 100 paragraphs of 16 bytes declare a 1600-byte header, which reaches past offset 1024,
         // where the two pages end.
         PutLe16(bytes, 8, 100);
         return bytes;
       }(),
       "no load image"},
      {"PE executable", pe, "PE"},
      {"file ends inside the record", short_file, "ends before"},
      {"header cut short", Bytes{'M', 'Z', 0x20, 0x01, 0xc6}, "cut short"},
  };
  for (const Case& c : cases) {
    const fs::path path = dir_ / "tova.exe";
    WriteBytes(path, c.bytes);
    std::string error;
    // Starts as true, so the refusal has to clear it; a value left untouched would fail the check
    // below.
    bool ok = true;
    Locate(path, error, ok);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_THAT(error, HasSubstr(path.string())) << c.what;
    EXPECT_THAT(error, HasSubstr(c.reason)) << c.what;
  }
}

// The two formats share every rule of loading and saving.
struct Format {
  const char* name;
  // True makes StorageTest work on a copy of the built launcher, false on an MZ file from
  // MakeMzFile.
  bool elf;
};

// GoogleTest finds this by argument-dependent lookup to print the parameter, so it has to stay in
// the same namespace as Format.
void PrintTo(const Format& format, std::ostream* out) {
  *out << format.name;
}

// Runs the StorageTest bodies once per format. SetUp records the file's bytes and the record's
// offset as the baseline that later comparisons use, so a test that saves successfully must not
// expect original_ to follow.
class StorageTest : public TempDirTest, public ::testing::WithParamInterface<Format> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    if (GetParam().elf) {
      path_ = CopyBinary();
    } else {
      path_ = dir_ / "tova";
      WriteBytes(path_, MakeMzFile(198, 288, 101152));
    }
    // An unusual mode, so that SaveThenLoadChangesOnlyTheRecord can tell a mode carried over to
    // the new file from one that file creation happened to give.
    ASSERT_EQ(chmod(path_.c_str(), 0751), 0);
    original_ = ReadBytes(path_);
    bool ok = false;
    std::string error;
    offset_ = Locate(path_, error, ok);
    ASSERT_TRUE(ok) << error;
  }

  fs::path path_;
  Bytes original_;
  std::uint32_t offset_ = 0;
};

TEST_P(StorageTest, ImageHoldsTheShippedRecordAndTrailer) {
  // Has to hold before the iterators below are formed, because they reach to the end of the
  // trailer.
  ASSERT_LE(offset_ + kSettingsSize + 3, original_.size());
  const std::string image(original_.begin() + offset_,
                          original_.begin() + offset_ + kSettingsSize + 3);
  EXPECT_EQ(image, RecordText(ShippedSettings()) + kTrailer);
  std::string error;
  LaunchSettings loaded = ChangedSettings();
  ASSERT_TRUE(LoadSettings(path_.string(), loaded, error)) << error;
  EXPECT_EQ(RecordText(loaded), RecordText(ShippedSettings()));
}

TEST_P(StorageTest, SaveThenLoadChangesOnlyTheRecord) {
  // Run from the launcher's directory under the bare name, as the launcher itself does.
  fs::current_path(dir_);
  // Owner and group are noted before the save, which puts a new file under this name; the new file
  // must end up with the same ones.
  struct stat before;
  ASSERT_EQ(stat("tova", &before), 0);
  // A descriptor open on the old file sees it unchanged: the save never writes into it.
  const int old_fd = open("tova", O_RDONLY);
  ASSERT_GE(old_fd, 0);

  const LaunchSettings changed = ChangedSettings();
  std::string error;
  ASSERT_TRUE(SaveSettings("tova", changed, error)) << error;
  // Reset to the shipped values, so that matching `changed` afterwards can only come from the
  // load.
  LaunchSettings loaded = ShippedSettings();
  ASSERT_TRUE(LoadSettings("tova", loaded, error)) << error;
  EXPECT_EQ(RecordText(loaded), RecordText(changed));
  EXPECT_EQ(FieldText(loaded.ModeFlag), "B");

  const Bytes after = ReadBytes(path_);
  ASSERT_EQ(after.size(), original_.size());
  // The expected file is the original with the new record laid over it at offset_. One comparison
  // then covers the headers, the code before the record, the trailer and whatever follows.
  Bytes expected = original_;
  std::memcpy(expected.data() + offset_, &changed, kSettingsSize);
  EXPECT_TRUE(after == expected) << "bytes outside the record changed";
  EXPECT_EQ(std::string(after.begin() + offset_ + kSettingsSize,
                        after.begin() + offset_ + kSettingsSize + 3),
            kTrailer);

  struct stat now;
  ASSERT_EQ(stat("tova", &now), 0);
  EXPECT_EQ(now.st_mode & 07777, 0751u);
  EXPECT_EQ(now.st_uid, before.st_uid);
  EXPECT_EQ(now.st_gid, before.st_gid);
  EXPECT_TRUE(OtherEntries("tova").empty());

  // The open descriptor still refers to the old file after its name has passed to the new one.
  // Reading from offset 0 must give the original bytes, which a save writing in place would have
  // altered.
  Bytes old_content(original_.size());
  ASSERT_EQ(pread(old_fd, old_content.data(), old_content.size(), 0),
            static_cast<ssize_t>(old_content.size()));
  close(old_fd);
  EXPECT_TRUE(old_content == original_);

  // Saving the shipped record again gives back the original file.
  ASSERT_TRUE(SaveSettings("tova", ShippedSettings(), error)) << error;
  EXPECT_TRUE(ReadBytes(path_) == original_);
}

// The current directory is left alone here and the full path is used, so the save has to work
// without the executable being in the current directory.
TEST_P(StorageTest, SaveByPathWorksFromAnotherDirectory) {
  std::string error;
  ASSERT_TRUE(SaveSettings(path_.string(), ChangedSettings(), error)) << error;
  LaunchSettings loaded = ShippedSettings();
  ASSERT_TRUE(LoadSettings(path_.string(), loaded, error)) << error;
  EXPECT_EQ(RecordText(loaded), RecordText(ChangedSettings()));
  EXPECT_TRUE(OtherEntries("tova").empty());
}

// The outcome of a save run in a child process, whose limits and identity the test may change
// without touching this process.
struct SaveOutcome {
  // True by default, so a child that breaks down counts as a save that went through and also fails
  // the checks that expect a refusal.
  bool saved = true;
  std::string error;
};

// Forks, runs `prepare` and then the save in the child, and brings the result back through a pipe.
// The child inherits the current directory, which must already hold "tova". `prepare` returns
// false when it could not set up its conditions, and the test then fails instead of judging a save
// made under the wrong ones.
SaveOutcome SaveInChild(const std::function<bool()>& prepare) {
  SaveOutcome outcome;
  int channel[2];
  if (pipe(channel) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return outcome;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    if (!prepare()) {
      // _exit skips the exit handlers and stdio buffers that the child inherited from the test
      // process; a plain exit would run or flush them a second time. Status 2 means that `prepare`
      // failed, 3 that the report was not sent in full.
      _exit(2);
    }
    std::string error;
    const bool saved = SaveSettings("tova", ChangedSettings(), error);
    // One digit for the result, then the message: a refused save sends "0" followed by its error
    // text, a successful one at least "1". An empty report therefore means that the child never
    // got this far.
    const std::string report = (saved ? "1" : "0") + error;
    const bool sent =
        write(channel[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    _exit(sent ? 0 : 3);
  }
  // The parent has to close its own writing end before reading. With that end open, read would
  // never see the end of the data and the loop would wait for ever.
  close(channel[1]);
  std::string report;
  char buffer[256];
  ssize_t n;
  // Drains the pipe before waitpid, so a child with a long message cannot block on a full pipe
  // while the parent waits for it to exit.
  while ((n = read(channel[0], buffer, sizeof buffer)) > 0) {
    report.append(buffer, static_cast<std::size_t>(n));
  }
  close(channel[0]);
  int status = 0;
  // The failed fork is tested first, because waitpid with -1 would wait for some other child. The
  // status is looked at only once waitpid has filled it in.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0 || report.empty()) {
    ADD_FAILURE() << "the saving child failed, status " << status;
    return outcome;
  }
  outcome.saved = report[0] == '1';
  outcome.error = report.substr(1);
  return outcome;
}

// After a failed save the file is as it was, no copy is left behind and it still loads.
#define EXPECT_SAVE_FAILED_CLEANLY(outcome, reason)                      \
  do {                                                                   \
    EXPECT_FALSE((outcome).saved);                                       \
    EXPECT_THAT((outcome).error, HasSubstr("tova"));                     \
    EXPECT_THAT((outcome).error, HasSubstr(std::strerror(reason)));      \
    EXPECT_TRUE(ReadBytes(path_) == original_);                          \
    EXPECT_TRUE(OtherEntries("tova").empty());                           \
    LaunchSettings loaded = ChangedSettings();                           \
    std::string load_error;                                              \
    ASSERT_TRUE(LoadSettings("tova", loaded, load_error)) << load_error; \
    EXPECT_EQ(RecordText(loaded), RecordText(ShippedSettings()));        \
  } while (false)

// A directory that cannot take a new file. Root writes anywhere, so as root the save runs as an
// unprivileged user against a root-owned directory.
TEST_P(StorageTest, SaveIntoALockedDirectoryLosesNothing) {
  fs::current_path(dir_);
  SaveOutcome outcome;
  if (geteuid() == 0) {
    // Lets other users enter the directory and read the file, while creating an entry stays
    // reserved to root. Without entry the child could not even reach "tova".
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
    original_ = ReadBytes(path_);
    outcome = SaveInChild(BecomeNobody);
  } else {
    // The file keeps mode 0751 and stays writable for its owner, so the refusal comes from the
    // directory.
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    outcome.saved = SaveSettings("tova", ChangedSettings(), outcome.error);
    // Write permission is given back at once, because entries cannot be removed from a locked
    // directory when the tree is cleaned up.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  }
  EXPECT_SAVE_FAILED_CLEANLY(outcome, EACCES);
}

// The copy cannot be written in full (a file size limit stands in for a full disk): the
// half-written copy is removed.
TEST_P(StorageTest, SaveThatCannotWriteTheCopyLosesNothing) {
  fs::current_path(dir_);
  // For the MZ file this is 101658 / 2 = 50829 bytes, so writing stops well before the record at
  // 101152.
  const auto limit = static_cast<rlim_t>(original_.size() / 2);
  const SaveOutcome outcome = SaveInChild([limit] {
    const rlimit file_size{limit, limit};
    // By default SIGXFSZ kills a process that writes past the limit. Ignoring it makes the write
    // fail with EFBIG instead, so the save gets to clean up. Both settings last only as long as
    // the child, and the limit applies to files, not to the pipe that carries the report.
    return signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &file_size) == 0;
  });
  EXPECT_SAVE_FAILED_CLEANLY(outcome, EFBIG);
}

// Owner, group and mode of the executable, to show that a refused save left them alone.
struct Identity {
  uid_t owner;
  gid_t group;
  mode_t mode;
  bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  // The mask drops the file type bits and keeps the permissions together with the set-user,
  // set-group and sticky bits.
  return {status.st_uid, status.st_gid, status.st_mode & 07777};
}

// A file the user may not write is refused, not replaced and taken over: a read-only file, and
// another user's file in a directory the user may write.
TEST_P(StorageTest, SaveRefusesAFileTheUserMayNotWrite) {
  fs::current_path(dir_);
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  Identity before = IdentityOf(path_);
  SaveOutcome outcome;
  // This save runs in the test process itself. As root it has the privilege to write a 0444 file,
  // and EACCES is expected all the same, so the refusal cannot rest on the kernel's permission
  // check alone.
  outcome.saved = SaveSettings("tova", ChangedSettings(), outcome.error);
  EXPECT_SAVE_FAILED_CLEANLY(outcome, EACCES);
  EXPECT_EQ(IdentityOf(path_), before);
  if (geteuid() != 0) {
    // The read-only case above has already been checked at this point; the skip applies to the
    // cases that need chown.
    GTEST_SKIP() << "another user's file needs root to set up";
  }
  // The user's own read-only file, without the privilege that root has.
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  ASSERT_EQ(chown(path_.c_str(), kNobodyId, kNobodyId), 0);
  // Read again after each change of setup, since chown and chmod alter the identity on purpose and
  // only the save must leave it alone.
  before = IdentityOf(path_);
  outcome = SaveInChild(BecomeNobody);
  EXPECT_SAVE_FAILED_CLEANLY(outcome, EACCES);
  EXPECT_EQ(IdentityOf(path_), before);
  // Root's file, which nobody may write, in a directory everybody may write.
  ASSERT_EQ(chown(path_.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(path_.c_str(), 0755), 0);
  before = IdentityOf(path_);
  outcome = SaveInChild(BecomeNobody);
  EXPECT_SAVE_FAILED_CLEANLY(outcome, EACCES);
  EXPECT_EQ(IdentityOf(path_), before);
  // Root's file that everybody may write: writing it is allowed, taking it over is not, and a
  // new copy could not be given root as its owner.
  ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
  before = IdentityOf(path_);
  outcome = SaveInChild(BecomeNobody);
  // The error differs from the cases above: write permission is there, and EPERM is what an
  // unprivileged user gets for giving a file to another owner.
  EXPECT_SAVE_FAILED_CLEANLY(outcome, EPERM);
  EXPECT_THAT(outcome.error, HasSubstr("owner"));
  EXPECT_EQ(IdentityOf(path_), before);
}

// What a save killed before its rename may have left beside the executable, and whether the
// next save removes it: only files that are provably an unfinished copy of the user's own.
struct LeftoverCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  const char* entry;
  // Makes the entry from the executable's bytes.
  std::function<void(const fs::path& entry, const Bytes& executable, std::uint32_t record)> make;
  // True if the next save must clear the directory of everything but the executable, false if
  // something must remain.
  bool removed;
};

void PrintTo(const LeftoverCase& leftover, std::ostream* out) {
  *out << leftover.name;
}

// `length` must not exceed bytes.size(), because the end iterator is formed without a check.
Bytes Prefix(const Bytes& bytes, std::size_t length) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

class LeftoverTest : public TempDirTest, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(LeftoverTest, NextSaveRemovesOnlyCopiesOfItsOwn) {
  const LeftoverCase& c = GetParam();
  const fs::path path = dir_ / "tova";
  WriteBytes(path, MakeMzFile(198, 288, 101152));
  const Bytes original = ReadBytes(path);
  // The leftover is derived from the executable's bytes before the save changes the record, just
  // as a copy from an interrupted save would be. The path is absolute, so it does not depend on
  // the current directory set next.
  c.make(dir_ / c.entry, original, 101152);
  fs::current_path(dir_);
  std::string error;
  // The save has to succeed in all of these cases, whether the entry is removed or left: a foreign
  // entry must not get in its way.
  ASSERT_TRUE(SaveSettings("tova", ChangedSettings(), error)) << error;
  const std::vector<std::string> left = OtherEntries("tova");
  EXPECT_EQ(left.empty(), c.removed) << ::testing::PrintToString(left);
  LaunchSettings loaded = ShippedSettings();
  ASSERT_TRUE(LoadSettings("tova", loaded, error)) << error;
  EXPECT_EQ(RecordText(loaded), RecordText(ChangedSettings()));
}

// The removed entries are called ".tova." plus six letters or digits, and hold a beginning of the
// executable that may differ inside the record. The kept ones each break a condition of name,
// content, file type, link count or owner.
INSTANTIATE_TEST_SUITE_P(
    Entries,
    LeftoverTest,
    ::testing::Values(LeftoverCase{"CutShortCopy", ".tova.AbC123",
                                   [](const fs::path& e, const Bytes& x, std::uint32_t) {
                                     // 70000 bytes end before the record at 101152, so the copy is
                                     // an exact beginning of the executable.
                                     WriteBytes(e, Prefix(x, 70000));
                                   },
                                   true},
                      LeftoverCase{"CutInsideTheRecord", ".tova.q0Z9xY",
                                   [](const fs::path& e, const Bytes& x, std::uint32_t record) {
                                     // Reaches 100 bytes into the record, 101252 bytes in all.
                                     // Those bytes are changed because an unfinished copy may
                                     // already hold new settings, which must not make it look
                                     // foreign.
                                     Bytes copy = Prefix(x, record + 100);
                                     std::fill(copy.begin() + record, copy.end(), 'N');
                                     WriteBytes(e, copy);
                                   },
                                   true},
                      LeftoverCase{"WholeCopyWithAnotherRecord", ".tova.ZZZZZZ",
                                   [](const fs::path& e, const Bytes& x, std::uint32_t record) {
                                     // Full length, with the trailer still matching after the
                                     // record. It looks like a copy whose save was killed between
                                     // the last write and the rename.
                                     Bytes copy = x;
                                     std::fill(copy.begin() + record,
                                               copy.begin() + record + kSettingsSize, 'N');
                                     WriteBytes(e, copy);
                                   },
                                   true},
                      LeftoverCase{
                          "EmptyCopy", ".tova.000000",
                          [](const fs::path& e, const Bytes&, std::uint32_t) { WriteBytes(e, {}); },
                          true},
                      LeftoverCase{"OtherContent", ".tova.Other1",
                                   [](const fs::path& e, const Bytes& x, std::uint32_t) {
                                     Bytes copy = x;
                                     // A single changed bit ahead of the record, where a copy has
                                     // to agree with the executable.
                                     copy[100] ^= 1;
                                     WriteBytes(e, copy);
                                   },
                                   false},
                      LeftoverCase{"LongerThanTheExecutable", ".tova.Long12",
                                   [](const fs::path& e, const Bytes& x, std::uint32_t) {
                                     Bytes copy = x;
                                     // One byte more than the executable, which no unfinished copy
                                     // of it can have, though all the bytes before it match.
                                     copy.push_back(0);
                                     WriteBytes(e, copy);
                                   },
                                   false},
                      LeftoverCase{"SymbolicLink", ".tova.Link12",
                                   [](const fs::path& e, const Bytes& x, std::uint32_t) {
                                     // The target holds a matching beginning of the executable, so
                                     // the content gives no reason to keep the entry; being a link
                                     // does. The relative target is resolved from the link's own
                                     // directory.
                                     WriteBytes(e.parent_path() / "elsewhere", Prefix(x, 1000));
                                     fs::create_symlink("elsewhere", e);
                                   },
                                   false},
                      LeftoverCase{"SecondHardLink", ".tova.Hard12",
                                   [](const fs::path& e, const Bytes& x, std::uint32_t) {
                                     WriteBytes(e, Prefix(x, 1000));
                                     // Name and content would pass for an unfinished copy, but a
                                     // second name for the same file shows that somebody else
                                     // holds on to it.
                                     fs::create_hard_link(e, e.parent_path() / "kept");
                                   },
                                   false},
                      LeftoverCase{"Fifo", ".tova.Fifo12",
                                   [](const fs::path& e, const Bytes&, std::uint32_t) {
                                     // Opening a FIFO for plain reading waits for a writer, so a
                                     // save that opened this entry without looking at its type
                                     // would hang here.
                                     ASSERT_EQ(mkfifo(e.c_str(), 0600), 0);
                                   },
                                   false},
                      LeftoverCase{"ShortSuffix", ".tova.AbC12",
                                   [](const fs::path& e, const Bytes& x, std::uint32_t) {
                                     // The suffix has five characters instead of six; the content
                                     // alone would match.
                                     WriteBytes(e, Prefix(x, 1000));
                                   },
                                   false},
                      LeftoverCase{"SuffixWithOtherCharacters", ".tova.AbC-12",
                                   [](const fs::path& e, const Bytes& x, std::uint32_t) {
                                     // Six characters, but one is a hyphen, which is neither a
                                     // letter nor a digit.
                                     WriteBytes(e, Prefix(x, 1000));
                                   },
                                   false},
                      LeftoverCase{"AnotherFilesName", ".tovb.AbC123",
                                   [](const fs::path& e, const Bytes& x, std::uint32_t) {
                                     // The suffix fits, but the name in front of it is "tovb", so
                                     // the entry belongs to a different executable.
                                     WriteBytes(e, Prefix(x, 1000));
                                   },
                                   false},
                      LeftoverCase{"AnotherUsersCopy", ".tova.Nobody",
                                   [](const fs::path& e, const Bytes& x, std::uint32_t) {
                                     WriteBytes(e, Prefix(x, 1000));
                                     // Root's own copy stands in when the test cannot give one
                                     // away.
                                     if (geteuid() == 0) {
                                       // Name and content would pass; the owner is the one thing
                                       // that sets this file apart. Changing the owner needs root.
                                       ASSERT_EQ(chown(e.c_str(), kNobodyId, kNobodyId), 0);
                                     } else {
                                       // Without root the entry gets a suffix with a hyphen
                                       // instead, as in SuffixWithOtherCharacters. It is then kept
                                       // for its name, and the expected result stays the same.
                                       fs::rename(e, e.parent_path() / ".tova.AbC-12");
                                     }
                                   },
                                   false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Saves killed at random moments, then one that runs to its end: the executable is whole after
// every kill (the old record or the new), and in the end nothing but it is in its directory.
TEST_F(TempDirTest, SavesKilledMidwayLeaveNothingBehind) {
  // Large enough that a kill often lands while the copy is being written.
  const std::uint16_t pages = 16384;
  // 16384 * 512 = 8388608, so the file is 8 MiB plus the record and trailer. A last-page count of
  // 0 in the header gives this same offset.
  const std::uint32_t record = pages * 512u;
  const fs::path path = dir_ / "tova";
  WriteBytes(path, MakeMzFile(pages, 0, record));
  const Bytes original = ReadBytes(path);
  fs::current_path(dir_);
  const unsigned seed = std::random_device()();
  // Puts the seed into failure messages, so the same series of delays can be used again. Where a
  // kill lands still depends on the scheduling.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  int copies_seen = 0;
  for (int round = 0; round < 40; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop has no end: the child leaves it by being killed. Alternating between the two
      // records means that a kill can fall into a change in either direction.
      for (int i = 0;; ++i) {
        std::string error;  // the parent kills the loop; what a save says is not looked at
        static_cast<void>(
            SaveSettings("tova", i % 2 == 0 ? ChangedSettings() : ShippedSettings(), error));
      }
    }
    // Waits between 0 and 60 milliseconds, so a kill may come before the first save, during one or
    // between two.
    usleep(std::uniform_int_distribution<useconds_t>(0, 60000)(random));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Confirms that the child died from the signal and did not end in some other way.
    ASSERT_TRUE(WIFSIGNALED(status));
    // Summed up for the test report and not asserted, because the number of copies caught midway
    // depends on timing.
    copies_seen += static_cast<int>(OtherEntries("tova").size());
    Bytes now = ReadBytes(path);
    // Stops the test on a wrong length, since the record is cut out by offset just below.
    ASSERT_EQ(now.size(), original.size()) << "round " << round;
    const std::string image(now.begin() + record, now.begin() + record + kSettingsSize);
    EXPECT_TRUE(image == RecordText(ShippedSettings()) || image == RecordText(ChangedSettings()))
        << "round " << round;
    // Puts the original record back into the bytes read, so that one comparison covers the rest of
    // the file whichever record the kill left there.
    std::copy(original.begin() + record, original.begin() + record + kSettingsSize,
              now.begin() + record);
    ASSERT_TRUE(now == original) << "round " << round;
  }
  std::string error;
  // This save runs undisturbed in the parent, and must clear away what is left of the killed ones
  // as well as its own copy.
  ASSERT_TRUE(SaveSettings("tova", ChangedSettings(), error)) << error;
  EXPECT_TRUE(OtherEntries("tova").empty()) << ::testing::PrintToString(OtherEntries("tova"));
  LaunchSettings loaded = ShippedSettings();
  ASSERT_TRUE(LoadSettings("tova", loaded, error)) << error;
  EXPECT_EQ(RecordText(loaded), RecordText(ChangedSettings()));
  RecordProperty("copies_seen_after_kills", copies_seen);
}

TEST_P(StorageTest, MissingFileIsNamedAndChangesNothing) {
  const std::string missing = (dir_ / "gone").string();
  LaunchSettings settings = ChangedSettings();
  std::string error;
  EXPECT_FALSE(LoadSettings(missing, settings, error));
  EXPECT_THAT(error, HasSubstr(missing));
  EXPECT_THAT(error, HasSubstr(std::strerror(ENOENT)));
  // A failed load leaves the caller's settings as they were, so a program can go on with the
  // values it had.
  EXPECT_EQ(RecordText(settings), RecordText(ChangedSettings()));
  // Emptied so that the text checked next can only come from SaveSettings.
  error.clear();
  EXPECT_FALSE(SaveSettings(missing, settings, error));
  EXPECT_THAT(error, HasSubstr(std::strerror(ENOENT)));
  // Saving replaces an existing executable and must not create one at a path where there was none.
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_TRUE(OtherEntries("tova").empty());
}

INSTANTIATE_TEST_SUITE_P(Formats,
                         StorageTest,
                         ::testing::Values(Format{"Elf", true}, Format{"Mz", false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Damaged and foreign files: every one is refused with its name, without a read out of bounds
// (the sanitizer build watches that), and neither the settings nor the file change.
class DamagedFileTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // This test program links the image too, so these cases do not wait for the launcher.
    elf_ = ReadBytes("/proc/self/exe");
    // 64 bytes is the size of a 64-bit ELF header, which covers the header fields read below.
    ASSERT_GE(elf_.size(), 64u);
    bool ok = false;
    std::string error;
    offset_ = Locate("/proc/self/exe", error, ok);
    ASSERT_TRUE(ok) << error;
    // The ELF header keeps the file offset of the section header table at 0x28, the size of an
    // entry at 0x3a and the number of entries at 0x3c.
    table_ = GetLe64(elf_, 0x28);
    entry_size_ = GetLe16(elf_, 0x3a);
    count_ = GetLe16(elf_, 0x3c);
    for (std::size_t i = 0; i < count_; ++i) {
      const std::size_t header = table_ + i * entry_size_;
      // Within a section header, 0x18 holds the section's file offset and 0x20 its size. The size
      // is compared too because an empty section, or one without file data, can share the offset.
      if (GetLe64(elf_, header + 0x18) == offset_ &&
          GetLe64(elf_, header + 0x20) >= kSettingsSize) {
        settings_header_ = header;
      }
    }
    // 0 can mean "not found" because offset 0 of the file belongs to the ELF header, so no section
    // header lies there.
    ASSERT_NE(settings_header_, 0u) << "no section header for the settings";
  }

  // Writes the bytes as "tova" and expects both a load and a save to refuse them and name the
  // file. The settings passed to the load, the file's content and the directory must come out
  // unchanged, so a refused save may not leave a copy either.
  void ExpectRefused(const char* what, const Bytes& bytes) {
    SCOPED_TRACE(what);
    const fs::path path = dir_ / "tova";
    WriteBytes(path, bytes);
    LaunchSettings settings = ChangedSettings();
    std::string error;
    EXPECT_FALSE(LoadSettings(path.string(), settings, error));
    EXPECT_THAT(error, HasSubstr(path.string()));
    EXPECT_EQ(RecordText(settings), RecordText(ChangedSettings()));
    error.clear();
    EXPECT_FALSE(SaveSettings(path.string(), ShippedSettings(), error));
    EXPECT_THAT(error, HasSubstr(path.string()));
    EXPECT_TRUE(ReadBytes(path) == bytes);
    EXPECT_TRUE(OtherEntries("tova").empty());
  }

  // Returns a changed copy and leaves elf_ intact for the next case. `width` is the field's size
  // in bytes; a value other than 2 or 4 is treated as 8.
  Bytes Patched(std::size_t at, std::uint64_t value, int width) const {
    Bytes bytes = elf_;
    if (width == 2) {
      PutLe16(bytes, at, static_cast<std::uint16_t>(value));
    } else if (width == 4) {
      PutLe32(bytes, at, static_cast<std::uint32_t>(value));
    } else {
      PutLe64(bytes, at, value);
    }
    return bytes;
  }

  Bytes elf_;
  std::uint32_t offset_ = 0;
  std::uint64_t table_ = 0;
  std::uint16_t entry_size_ = 0;
  std::uint16_t count_ = 0;
  std::size_t settings_header_ = 0;
};

TEST_F(DamagedFileTest, ForeignFilesAreRefused) {
  ExpectRefused("empty", Bytes{});
  ExpectRefused("text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  ExpectRefused("script", Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
  Bytes elf32 = elf_;
  // Byte 4 of an ELF file gives its class, with 1 for 32-bit, and byte 5 its byte order, with 2
  // for big-endian. The rest of the file stays valid, so this one byte has to decide.
  elf32[4] = 1;
  ExpectRefused("32-bit ELF", elf32);
  Bytes big_endian = elf_;
  big_endian[5] = 2;
  ExpectRefused("big-endian ELF", big_endian);
}

TEST_F(DamagedFileTest, TruncatedElfFilesAreRefused) {
  // The lengths leave just the ELF magic, part of the ELF header, the header alone, a record
  // without its last byte, and a file that lacks its final byte.
  for (std::size_t length : {std::size_t{4}, std::size_t{40}, std::size_t{64},
                             std::size_t{offset_ + kSettingsSize - 1}, elf_.size() - 1}) {
    Bytes cut(elf_.begin(), elf_.begin() + static_cast<std::ptrdiff_t>(length));
    ExpectRefused(("cut to " + std::to_string(length)).c_str(), cut);
  }
}

TEST_F(DamagedFileTest, HostileElfHeadersAreRefused) {
  const std::uint64_t size = elf_.size();
  ExpectRefused("no section headers", Patched(0x28, 0, 8));
  ExpectRefused("section headers past the end", Patched(0x28, size - 10, 8));
  // 2^64 - 8 plus the size of the table wraps around to a small number, so a bounds check that
  // simply adds the two would let it through.
  ExpectRefused("section headers at 2^64 - 8", Patched(0x28, ~std::uint64_t{0} - 7, 8));
  ExpectRefused("short section header entries", Patched(0x3a, 16, 2));
  ExpectRefused("too many sections", Patched(0x3c, 0xfffe, 2));
  // Valid indexes run from 0 to count_ - 1, so count_ is the first one out of range.
  ExpectRefused("name table index out of range", Patched(0x3e, count_, 2));
  // In ELF a section count of 0 means that the real count is in the size field of the first
  // section header. That field is zero here too, which leaves no sections.
  ExpectRefused("extended counts with a zero first header", Patched(0x3c, 0, 2));
  const std::size_t header = settings_header_;
  ExpectRefused("section name out of range", Patched(header, 0xfffffff0, 4));
  // Type 8 is SHT_NOBITS: the section has a size but takes up no bytes in the file, so its offset
  // points at nothing that may be read or written as a record.
  ExpectRefused("section without data", Patched(header + 4, 8, 4));
  // Only 100 bytes are left from this offset to the end, and the record needs 503.
  ExpectRefused("section past the end", Patched(header + 0x18, size - 100, 8));
  ExpectRefused("section at 2^64 - 1", Patched(header + 0x18, ~std::uint64_t{0}, 8));
  ExpectRefused("section too small", Patched(header + 0x20, kSettingsSize - 1, 8));
  ExpectRefused("section longer than the file", Patched(header + 0x20, size, 8));
  // A save would write the record over what makes the file a program or finds the record.
  ExpectRefused("section over the ELF header", Patched(header + 0x18, 0, 8));
  // Starts 8 bytes into the program headers, so a check for equal starting offsets would miss the
  // overlap.
  ExpectRefused("section over the program headers",
                Patched(header + 0x18, GetLe64(elf_, 0x20) + 8, 8));
  ExpectRefused("section over the section headers", Patched(header + 0x18, table_, 8));
  // The index at 0x3e names the section that holds the section names. Its header is found the same
  // way as in SetUp: table start plus index times entry size.
  const std::size_t names_header = table_ + GetLe16(elf_, 0x3e) * std::size_t{entry_size_};
  ExpectRefused("section over the name table",
                Patched(header + 0x18, GetLe64(elf_, names_header + 0x18), 8));
  ExpectRefused("name table past the end", Patched(names_header + 0x20, size, 8));
  // Type 1 is ordinary program data; a name table has to be of type 3, SHT_STRTAB.
  ExpectRefused("name table not a string table", Patched(names_header + 4, 1, 4));
}

TEST_F(DamagedFileTest, ExecutableWithoutTheSectionIsRefused) {
  // Rename the section in the name table: the last occurrence of its name is in that table.
  const std::string name(".tova_settings");
  Bytes renamed = elf_;
  auto at = std::find_end(renamed.begin(), renamed.end(), name.begin(), name.end());
  ASSERT_NE(at, renamed.end());
  // Turns the name into ".xova_settings". The length stays the same, so the offsets of the other
  // names in the table still hold and the file is otherwise a sound ELF file.
  at[1] = 'x';
  const fs::path path = dir_ / "tova";
  WriteBytes(path, renamed);
  std::string error;
  bool ok = true;
  Locate(path, error, ok);
  EXPECT_FALSE(ok);
  EXPECT_THAT(error, HasSubstr("no .tova_settings section"));
  ExpectRefused("section renamed", renamed);
}

class SelfFileNameTest : public TempDirTest {
 protected:
  // The link gives the full path of the running test program, so it still works after a test has
  // changed the current directory.
  static fs::path SelfPath() { return fs::read_symlink("/proc/self/exe"); }
};

TEST_F(SelfFileNameTest, FoundInItsOwnDirectory) {
  // FindSelfFileName takes no directory, so the tests choose where it looks by changing the
  // current one.
  fs::current_path(SelfPath().parent_path());
  std::string name;
  ASSERT_TRUE(FindSelfFileName(name));
  EXPECT_EQ(name, SelfPath().filename().string());
}

TEST_F(SelfFileNameTest, CopyOrLinkOfTheSameNameIsNotTheProgram) {
  fs::copy_file(SelfPath(), dir_ / SelfPath().filename());
  fs::current_path(dir_);
  std::string name = "unchanged";
  // A copy has the right name and the same bytes but is a different file. Saving into it would
  // leave the running program's settings as they were.
  EXPECT_FALSE(FindSelfFileName(name));
  fs::remove(dir_ / SelfPath().filename());
  fs::create_symlink(SelfPath(), dir_ / SelfPath().filename());
  EXPECT_FALSE(FindSelfFileName(name));
  // Neither failed search may touch the caller's string.
  EXPECT_EQ(name, "unchanged");
}

TEST_F(SelfFileNameTest, HardLinkUnderAnotherNameIsFound) {
  const fs::path link = dir_ / "launcher";
  // The leading :: is needed because the local variable `link` hides the function. Hard links
  // cannot cross file systems, so the test is skipped when the temporary directory is on a
  // different one from the program.
  if (::link(SelfPath().c_str(), link.c_str()) != 0) {
    GTEST_SKIP() << "cannot hard-link into " << dir_ << ": " << std::strerror(errno);
  }
  fs::current_path(dir_);
  std::string name;
  ASSERT_TRUE(FindSelfFileName(name));
  // A hard link is the same file under a second name, so it counts as the program, and the name
  // reported is the one in the current directory and not the one it was started by.
  EXPECT_EQ(name, "launcher");
}

}  // namespace
}  // namespace tova
