/*
 * Runs command lines the way DOS's command interpreter does, with built-ins handled here and other
 * commands found on disk and started through the InterpreterHost. RunCommandLine takes a typed
 * line, RunLine picks a built-in or RunExternal, and FindCommand searches the places
 * SearchPlacesOf lists. Batch files do not nest: RunExternal puts the file's lines in `batch` and
 * sets `batch_started`, and the loop in RunCommandLine runs them. Between lines the object keeps
 * the echo state, the last exit code for IF ERRORLEVEL, and whether a batch file is running.
 * Errors go through Fail, which waits for a key and leaves that exit code alone.
 */
#include "shell/command_interpreter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <span>

#include "dos/dosbox_plan.h"
#include "platform/dos_view/dos_name.h"
#include "platform/host/executable_format.h"
#include "platform/host/host_file.h"
#include "platform/host/string_helpers.h"

namespace tova {
namespace {

constexpr std::string_view kBadCommand = "Bad command or file name";
constexpr std::string_view kSyntaxError = "Syntax error";
constexpr std::string_view kPressAnyKey = "Press any key to continue . . .";
// The largest batch file run: a launch script is a few hundred bytes.
constexpr std::size_t kBatchFileLimit = 1 << 20;

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// What ends a built-in command's name: "CD\TOOLS" and "CD.." are CD commands, as in DOS.
bool EndsBuiltinName(char c) {
  return IsBlank(c) || c == '\\' || c == '.' || c == '/' || c == ';' || c == ',' || c == '=' ||
         c == '+';
}

// A run of blanks separates once and yields no empty word. Quotes have no meaning here, so a
// quoted text with a blank in it becomes two words.
std::vector<std::string> SplitOnBlanks(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) {
      ++i;
    }
    const std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) {
      ++i;
    }
    if (i > start) {
      words.emplace_back(text.substr(start, i - start));
    }
  }
  return words;
}

// Lines of a batch file: CR LF or LF ends a line; end-of-file (Ctrl-Z) ends the file.
std::vector<std::string> BatchLines(std::string_view text) {
  if (const std::size_t eof = text.find('\x1A'); eof != std::string_view::npos) {
    text = text.substr(0, eof);
  }
  std::vector<std::string> lines;
  while (!text.empty()) {
    // A last line without LF still counts, and a final LF adds no empty line: "a\r\nb" and
    // "a\r\nb\r\n" both give "a" and "b". Empty lines in between are kept.
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.emplace_back(line);
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return lines;
}

// What follows the last dot: "A.B.EXE" gives "EXE". A name without a dot and one ending in a dot
// both give "". The callers compare with capitals, so the name must be in capitals already.
std::string ExtensionOf(std::string_view upper_name) {
  const std::size_t dot = upper_name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(upper_name.substr(dot + 1));
}

// Decides how a found file is run. The content is asked first, so an MZ image is a DOS program
// whatever its name. After that .COM and .BAT go by name, even if the file is executable on the
// host, and the rest must be executable here.
FoundCommand Classify(const std::string& path, std::string_view upper_name) {
  FoundCommand found;
  found.host_path = path;
  const std::string extension = ExtensionOf(upper_name);
  ReadOnlyFile file;
  if (!file.Open(path)) {
    found.kind = FoundCommand::Kind::kNotRunnable;
    // errno has to be read before another call can change it.
    found.reason = std::strerror(errno);
    return found;
  }
  std::array<unsigned char, kExecutableHeadSize> head{};
  std::size_t got = 0;
  // A file shorter than the buffer is judged by the `got` bytes it has. A failed read is not
  // reported; the file is then classified by its name and mode.
  const bool dos_image =
      ReadRange(file.fd(), head.data(), head.size(), 0, got) &&
      FormatOf(file.fd(), std::span(head.data(), got)) == ExecutableFormat::kDosMz;
  if (dos_image || extension == "COM") {
    found.kind = FoundCommand::Kind::kDosProgram;
  } else if (extension == "BAT") {
    found.kind = FoundCommand::Kind::kBatchFile;
  } else if (IsExecutableFile(path)) {
    found.kind = FoundCommand::Kind::kHostProgram;
  } else {
    found.kind = FoundCommand::Kind::kNotRunnable;
    found.reason = "it is neither a DOS program nor executable here";
  }
  return found;
}

// The host names in `directory`, sorted so that a choice between names differing only in case
// does not depend on directory order. `listed` is false when the directory cannot be read.
std::vector<std::string> EntriesOf(const std::string& directory, bool& listed) {
  std::vector<std::string> names;
  listed = ListDirectory(directory, names);
  std::sort(names.begin(), names.end());
  return names;
}

// The entries of a DOS search path ("C:\QB45;Z:\"), blanks around them gone.
std::vector<std::string> DosSearchPathEntries(std::string_view search_path) {
  std::vector<std::string> entries;
  while (!search_path.empty()) {
    const std::size_t semicolon = search_path.find(';');
    const std::string_view entry = TrimBlanks(search_path.substr(0, semicolon));
    if (!entry.empty()) {
      entries.emplace_back(entry);
    }
    // The last entry has no semicolon behind it, so the whole rest is dropped and the loop ends.
    search_path.remove_prefix(semicolon == std::string_view::npos ? search_path.size()
                                                                  : semicolon + 1);
  }
  return entries;
}

// Changes A to Z alone; bytes outside ASCII stay as they are, whatever the locale.
std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower;
}

}  // namespace

CommandInterpreter::CommandInterpreter(Disk& disk, InterpreterHost& host)
    : disk_(disk), host_(host) {}

// Returns the status of the last command run, which for a batch file is that of the last line
// reached.
int CommandInterpreter::RunCommandLine(std::string_view line) {
  if (echo_on_) {
    PrintLine(Prompt() + std::string(line));
  }
  std::vector<std::string> batch;
  bool batch_started = false;
  int status = RunLine(line, batch, batch_started);
  // The lines from here on are a batch file's, until the typed command ends.
  struct InBatch {
    // A guard object, so that the flag is cleared on each way out, the early return in the loop
    // included.
    bool& in_batch;
    ~InBatch() { in_batch = false; }
  } in_batch{in_batch_};
  // Set after the typed line has run: that line itself sees in_batch_ false, so a batch file typed
  // by name has its lines run here. RunExternal treats one started by a batch line differently.
  in_batch_ = batch_started;
  while (batch_started) {
    batch_started = false;
    const std::vector<std::string> lines = std::move(batch);
    // A moved-from vector has no promised content, and RunLine's next batch file is to start from
    // an empty one.
    batch.clear();
    for (const std::string& batch_line : lines) {
      // Asked before each line, so a false answer ends the batch file between two commands.
      if (!host_.ContinueBatch()) {
        return status;
      }
      std::string_view text = TrimBlanks(batch_line);
      // "@" hides one line; ":" starts a label, which does nothing when run.
      const bool hidden = !text.empty() && text.front() == '@';
      if (hidden) {
        text = TrimBlanks(text.substr(1));
      }
      if (text.empty() || text.front() == ':') {
        continue;
      }
      // The echo state is read before the line runs, so a plain "ECHO OFF" is still shown itself,
      // while "@ECHO OFF" is not.
      if (echo_on_ && !hidden) {
        host_.EndLine();
        PrintLine(Prompt() + std::string(text));
      }
      status = RunLine(text, batch, batch_started);
      if (batch_started) {
        break;  // The new batch file replaces this one.
      }
    }
  }
  return status;
}

// Runs one command, typed, from a batch file, or following an IF. `batch` and `batch_started` are
// changed just when the command turns out to be a batch file whose lines the caller must run.
int CommandInterpreter::RunLine(std::string_view line,
                                std::vector<std::string>& batch,
                                bool& batch_started) {
  line = TrimBlanks(line);
  if (line.empty()) {
    return 0;
  }
  // Exactly a letter and a colon selects a drive; "C:QB" is longer and goes on to the search for a
  // program.
  if (line.size() == 2 && IsLetter(line[0]) && line[1] == ':') {
    return SelectDriveCommand(line[0]);
  }
  std::size_t word_end = 0;
  while (word_end < line.size() && IsLetter(line[word_end])) {
    ++word_end;
  }
  // The letters count as a built-in's name when the line ends there or a separator follows: "CD.."
  // gives "CD" with the rest "..". "CD1" is no built-in and is looked for as a program.
  if (word_end == line.size() || EndsBuiltinName(line[word_end])) {
    const std::string word = DosUpper(line.substr(0, word_end));
    const std::string_view rest = line.substr(word_end);
    if (word == "CD" || word == "CHDIR") {
      return ChangeDirectoryCommand(TrimBlanks(rest));
    }
    if (word == "ECHO") {
      // Passed on untrimmed, as EchoCommand needs the separator to tell where the text starts.
      return EchoCommand(rest);
    }
    if (word == "CLS") {
      host_.ClearScreen();
      return 0;
    }
    if (word == "REM") {
      return 0;
    }
    if (word == "IF") {
      return IfCommand(rest, batch, batch_started);
    }
  }
  // An external command's name ends at a blank or a switch ("QB/RUN" runs QB with "/RUN").
  std::size_t name_end = 0;
  while (name_end < line.size() && !IsBlank(line[name_end]) && line[name_end] != '/') {
    ++name_end;
  }
  // The tail keeps its leading blank or slash as written.
  return RunExternal(line.substr(0, name_end), line.substr(name_end), batch, batch_started);
}

// Finds the command and starts it by its kind. A DOS or host program has finished when this
// returns, but a batch file has merely been read.
int CommandInterpreter::RunExternal(std::string_view name,
                                    std::string_view tail,
                                    std::vector<std::string>& batch,
                                    bool& batch_started) {
  const FoundCommand found = FindCommand(name);
  std::string error;
  switch (found.kind) {
    case FoundCommand::Kind::kNone:
      PrintLine(kBadCommand);
      return Fail(WhereLookedFor(name));
    case FoundCommand::Kind::kNotRunnable:
      return Fail("Cannot run " + found.host_path + ": " + found.reason);
    case FoundCommand::Kind::kDosProgram:
      // One of the two paths is empty: a program found on the host has a host_path, one of
      // DOSBox's own has just a dos_path.
      return RunInDosbox({found.host_path, found.dos_path, std::string(tail), false});
    case FoundCommand::Kind::kBatchFile: {
      // The user's own batch file, started by a batch line: DOS runs it, in one DOSBox.
      if (in_batch_ && OnDosDrive(found.host_path)) {
        // The echo state goes along with the batch file. One outside the DOS drives is not handed
        // over but read below, and its lines take the place of the running ones.
        return RunInDosbox({found.host_path, "", std::string(tail), echo_on_});
      }
      std::string text;
      std::string reason;
      if (!ReadWholeFile(found.host_path, kBatchFileLimit, text, reason)) {
        return Fail("Cannot read " + found.host_path + ": " + reason);
      }
      batch = BatchLines(text);
      batch_started = true;
      // No line has run yet; the status comes from the lines once RunCommandLine runs them. The
      // exit code kept for IF ERRORLEVEL stays that of the program before.
      return 0;
    }
    case FoundCommand::Kind::kHostProgram:
      // Only a host program gets past the switch; the other kinds have returned.
      break;
  }
  std::vector<std::string> argv = SplitOnBlanks(tail);
  // By convention argv[0] is the program itself; for "QB /RUN X" the list is the found path,
  // "/RUN" and "X".
  argv.insert(argv.begin(), found.host_path);
  if (host_.IsLauncher(found.host_path)) {
    // Coming back from this call at all means the launcher did not start, so what follows is the
    // error path.
    host_.ReplaceProcess(found.host_path, argv, error);
    return Fail("Cannot start " + found.host_path + ": " + error);
  }
  const int status = host_.RunHostProgram(found.host_path, argv, error);
  // A negative status means that the program did not run. It is kept out of error_level_, so a
  // later IF ERRORLEVEL still tests the last program that did.
  if (status < 0) {
    return Fail("Cannot run " + found.host_path + ": " + error);
  }
  error_level_ = status;
  return status;
}

int CommandInterpreter::RunInDosbox(const DosCommand& command) {
  std::string error;
  const int status = host_.RunDosProgram(command, error);
  if (status < 0) {
    return Fail(error);
  }
  error_level_ = status;
  return status;
}

// Compares the canonical path, not the one the file was found by. A path without a canonical form
// counts as being on no DOS drive.
bool CommandInterpreter::OnDosDrive(const std::string& host_path) const {
  const std::optional<std::string> canonical = CanonicalPath(host_path);
  return canonical && disk_.Drives().DriveContaining(*canonical) >= 0;
}

bool CommandInterpreter::IsDosboxDrive(std::string_view directory) const {
  // "Z:" (its current directory, which is its root) or "Z:\".
  return !disk_.Drives().IsMapped(kDosboxDrive) && directory.size() >= 2 &&
         (directory[0] & ~0x20) == 'A' + kDosboxDrive && directory[1] == ':' &&
         (directory.size() == 2 || directory.substr(2) == "\\");
}

namespace {

// The names DOS would try for `upper`: its own with the endings DOS runs, or itself.
std::vector<std::string> DosNamesFor(const std::string& upper) {
  // The order sets the precedence: "QB" gives QB.COM, QB.EXE, QB.BAT. "QB.EXE" gives itself, and
  // "QB.TXT" gives nothing, which leaves just the search for a host executable.
  std::vector<std::string> dos_names;
  const std::string extension = ExtensionOf(upper);
  if (upper.find('.') == std::string::npos) {
    for (const char* ending : {".COM", ".EXE", ".BAT"}) {
      dos_names.push_back(upper + ending);
    }
  } else if (extension == "COM" || extension == "EXE" || extension == "BAT") {
    dos_names.push_back(upper);
  }
  return dos_names;
}

// `wanted` in `directory` (an executable host file, or any regular file), matched as DOS
// matches names; `typed` is the name as the command line wrote it.
std::optional<std::string> FindInDirectory(const std::string& directory,
                                           const std::vector<std::string>& entries,
                                           bool listed,
                                           std::string_view typed,
                                           std::string_view wanted,
                                           bool executable) {
  const auto usable = [&](const std::string& entry) {
    const std::string path = JoinPath(directory, entry);
    return (executable ? IsExecutableFile(path) : KindOf(path) == FileKind::kRegular)
               ? std::optional<std::string>(path)
               : std::nullopt;
  };
  if (listed) {
    // A matching entry that is not usable, such as a directory named QB.EXE, is passed over and
    // the next match tried.
    for (const std::string& entry : entries) {
      if (DosNamesEqual(entry, wanted)) {
        if (std::optional<std::string> path = usable(entry)) {
          return path;
        }
      }
    }
    return std::nullopt;
  }
  // A directory that can be entered but not listed: the name as written, in capitals (as F7
  // writes its script) and in lower case (as host programs are named).
  for (const std::string& spelling :
       {std::string(typed), std::string(wanted), AsciiLower(wanted)}) {
    // Skips a spelling that is not the wanted name: with "qb" typed and QB.COM wanted, the file
    // "qb" must not be taken for QB.COM.
    if (DosNamesEqual(spelling, wanted)) {
      if (std::optional<std::string> path = usable(spelling)) {
        return path;
      }
    }
  }
  return std::nullopt;
}

// Matches against DOSBox's list of names without touching the disk. The result has a dos_path such
// as "Z:\" plus the name and no host_path, as there is no host file behind it.
std::optional<FoundCommand> DosboxOwnProgram(const std::vector<std::string>& dos_names) {
  const std::span<const std::string_view> own = DosboxOwnPrograms();
  for (const std::string& dos_name : dos_names) {
    if (std::find(own.begin(), own.end(), dos_name) != own.end()) {
      FoundCommand found;
      found.kind = FoundCommand::Kind::kDosProgram;
      found.dos_path = "Z:\\" + dos_name;
      return found;
    }
  }
  return std::nullopt;
}

}  // namespace

// Where a command is looked for, in order. DOSBox's own drive is searched for its programs
// alone; the directories of the DOS search path for DOS names only, as DOS would.
struct CommandInterpreter::SearchPlaces {
  // A view into the name given to SearchPlacesOf, so it is valid while that name is.
  std::string_view file;  // the name without its directory
  // Holds an empty string where DOSBox's own drive stands, to keep that drive's place in the
  // order.
  std::vector<std::string> directories;
  // Runs parallel to `directories` but may be shorter, since entries are added just when such a
  // drive turns up. FindCommand pads it with false before indexing it.
  std::vector<bool> dosbox_drive;
  // The DOS search path's share of `directories`, from begin up to but not including end. For a
  // name with a directory both stay 0, so none is limited to DOS names.
  std::size_t dos_path_begin = 0;
  std::size_t dos_path_end = 0;
};

std::optional<CommandInterpreter::SearchPlaces> CommandInterpreter::SearchPlacesOf(
    std::string_view name) {
  SearchPlaces places;
  std::vector<std::string>& directories = places.directories;
  std::vector<bool>& dosbox_drive = places.dosbox_drive;
  // With a directory in the name, that is the one place searched. Otherwise the order is the
  // current directory, the DOS search path, then the host's PATH.
  const std::size_t split = name.find_last_of("\\:");
  std::string_view& file = places.file;
  file = name;
  if (split != std::string_view::npos) {
    const std::string_view directory = name.substr(0, split + 1);
    file = name.substr(split + 1);
    // "C:QB" names QB in C:'s current directory; "\QB" and "C:\QB" name the root.
    if (IsDosboxDrive(directory)) {
      directories.emplace_back();
      dosbox_drive.push_back(true);
    } else {
      // "C:" alone becomes "C:.", the current directory of that drive. A directory that cannot be
      // resolved ends the search with nothing found.
      std::optional<std::string> host = disk_.HostPathOf(
          directory.back() == ':' ? std::string(directory) + "." : std::string(directory));
      if (!host) {
        return std::nullopt;
      }
      directories.push_back(*host);
    }
    return places;
  }
  // A path longer than the host takes whole (the launcher's directory may be) is reached
  // relative to the process's directory, which follows the current one.
  const std::string here = disk_.HostCurrentDirectory();
  directories.push_back(here.size() >= PATH_MAX ? std::string(".") : here);
  places.dos_path_begin = directories.size();
  for (const std::string& entry : DosSearchPathEntries(host_.DosSearchPath())) {
    if (IsDosboxDrive(entry)) {
      // Brings the marks level with the directories first: with two directories and no marks yet,
      // two false ones are added, so that the true one lands at index 2 beside the empty
      // directory.
      dosbox_drive.resize(directories.size());
      dosbox_drive.push_back(true);
      directories.emplace_back();
    } else if (std::optional<std::string> host = disk_.HostPathOf(entry)) {
      directories.push_back(*host);
    }
  }
  places.dos_path_end = directories.size();
  for (std::string& directory : SplitSearchPath(host_.EnvironmentValue("PATH"))) {
    directories.push_back(std::move(directory));
  }
  return places;
}

// Takes one directory after another and stops at the first match, so an earlier directory wins
// whatever the kind of file. Within a directory the DOS names come before the host program of that
// name.
FoundCommand CommandInterpreter::FindCommand(std::string_view name) {
  std::optional<SearchPlaces> places = SearchPlacesOf(name);
  // The file part is joined to a directory further on, so a slash in it could lead elsewhere on
  // the host. A name such as "C:\" has no file part at all.
  if (!places || places->file.empty() || places->file.find('/') != std::string_view::npos) {
    return {};
  }
  const std::string_view file = places->file;
  const std::vector<std::string>& directories = places->directories;
  std::vector<bool>& dosbox_drive = places->dosbox_drive;
  const std::string upper = DosUpper(file);
  const std::vector<std::string> dos_names = DosNamesFor(upper);
  dosbox_drive.resize(directories.size());
  for (std::size_t d = 0; d < directories.size(); ++d) {
    if (dosbox_drive[d]) {
      if (std::optional<FoundCommand> found = DosboxOwnProgram(dos_names)) {
        return *found;
      }
      continue;
    }
    const std::string& directory = directories[d];
    // Directories of the DOS search path yield DOS names alone; a host executable found there is
    // dropped by the test of dos_only below.
    const bool dos_only = d >= places->dos_path_begin && d < places->dos_path_end;
    bool listed = false;
    const std::vector<std::string> entries = EntriesOf(directory, listed);
    for (const std::string& dos_name : dos_names) {
      if (std::optional<std::string> path =
              FindInDirectory(directory, entries, listed, file, dos_name, false)) {
        return Classify(*path, dos_name);
      }
    }
    if (std::optional<std::string> path =
            FindInDirectory(directory, entries, listed, file, upper, true);
        path && !dos_only) {
      // The file still goes through Classify, so an executable MZ image without an ending is run
      // as a DOS program.
      return Classify(*path, upper);
    }
  }
  return {};
}

// Words the places for the error message and searches nothing itself, so it has to be kept in step
// with SearchPlacesOf and DosNamesFor. "QB" is described as "QB (.COM .EXE .BAT, host qb)".
std::string CommandInterpreter::WhereLookedFor(std::string_view name) {
  const std::size_t split = name.find_last_of("\\:");
  const std::string file = DosUpper(name.substr(split == std::string_view::npos ? 0 : split + 1));
  const std::string what = file.find('.') == std::string::npos
                               ? file + " (.COM .EXE .BAT, host " + AsciiLower(file) + ")"
                               : file;
  if (split != std::string_view::npos) {
    if (IsDosboxDrive(name.substr(0, split + 1))) {
      return "Looked for " + DosUpper(name.substr(split + 1)) +
             " among DOSBox's own programs, on the drive Z: it keeps for itself";
    }
    return "Looked for " + what + " in " + std::string(name.substr(0, split + 1));
  }
  const char drive = static_cast<char>(disk_.CurrentDriveCode());
  std::string where = std::string(1, drive) + ":" + disk_.CurrentDirectoryOf(std::string(1, drive));
  if (const std::string dos_path = host_.DosSearchPath(); !dos_path.empty()) {
    where += ", DOS PATH " + dos_path;
  }
  return "Looked for " + what + " in " + where + ", host PATH";
}

// No argument, or a bare drive such as "D:", shows that drive's current directory and changes
// nothing; anything else is a directory to change to.
int CommandInterpreter::ChangeDirectoryCommand(std::string_view argument) {
  if (argument.empty() || (argument.size() == 2 && argument[1] == ':')) {
    const std::string drive = argument.empty()
                                  ? std::string(1, static_cast<char>(disk_.CurrentDriveCode()))
                                  : DosUpper(argument.substr(0, 1));
    const std::string directory = disk_.CurrentDirectoryOf(drive);
    // LastDiskError tells of the latest disk call, so it has to be asked before another one is
    // made.
    if (disk_.LastDiskError() != DosError::kNone) {
      return Fail("Invalid drive");
    }
    PrintLine(drive + ":" + directory);
    return 0;
  }
  disk_.ChangeDirectory(argument);
  return disk_.LastDiskError() != DosError::kNone ? Fail("Invalid directory") : 0;
}

int CommandInterpreter::IfCommand(std::string_view argument,
                                  std::vector<std::string>& batch,
                                  bool& batch_started) {
  // NextWord takes a word off the front of `argument`; what is left after the number is the
  // command to run.
  std::string word = DosUpper(NextWord(argument));
  const bool negated = word == "NOT";
  if (negated) {
    word = DosUpper(NextWord(argument));
  }
  const std::string number = DosUpper(NextWord(argument));
  const std::string_view command = TrimBlanks(argument);
  // The limit of five digits, with nothing but digits allowed, keeps std::stoi from throwing:
  // 99999 still fits an int.
  if (word != "ERRORLEVEL" || number.empty() || number.size() > 5 ||
      number.find_first_not_of("0123456789") != std::string::npos || command.empty()) {
    return Fail(kSyntaxError);
  }
  // ERRORLEVEL n holds when the last program's exit code is n or more.
  if ((error_level_ >= std::stoi(number)) == negated) {
    // The condition failed, so the command is skipped. With exit code 0, "IF ERRORLEVEL 1"
    // compares false with false and ends here, while "IF NOT ERRORLEVEL 1" compares false with
    // true and runs its command.
    return 0;
  }
  return RunLine(command, batch, batch_started);
}

int CommandInterpreter::SelectDriveCommand(char letter) {
  disk_.SelectDrive(std::string(1, letter));
  return disk_.LastDiskError() != DosError::kNone ? Fail("Invalid drive") : 0;
}

int CommandInterpreter::EchoCommand(std::string_view argument) {
  // Past this test the argument has at least one character, which substr(1) below relies on.
  if (TrimBlanks(argument).empty()) {
    PrintLine(echo_on_ ? "ECHO is on" : "ECHO is off");
    return 0;
  }
  // The character after ECHO only separates; "ECHO." shows an empty line.
  const std::string_view text = argument.substr(1);
  const std::string word = DosUpper(TrimBlanks(text));
  if (word == "OFF" || word == "ON") {
    echo_on_ = word == "ON";
    return 0;
  }
  // Printed as written after the separator, so further blanks in front are kept: two blanks after
  // ECHO show one.
  PrintLine(text);
  return 0;
}

// Shows the message and holds until a key is pressed, so it can be read before the screen changes.
// The result is 1 for the callers to return; error_level_ is not set.
int CommandInterpreter::Fail(std::string_view message) {
  PrintLine(message);
  host_.Print(kPressAnyKey);
  host_.WaitForKey();
  host_.EndLine();
  return 1;
}

void CommandInterpreter::PrintLine(std::string_view text) {
  host_.Print(text);
  host_.EndLine();
}

// The drive and directory in the form CD shows them, with ">" behind. It is worked out anew each
// time, so it follows CD and drive changes within a batch file.
std::string CommandInterpreter::Prompt() {
  const char drive = static_cast<char>(disk_.CurrentDriveCode());
  return std::string(1, drive) + ":" + disk_.CurrentDirectoryOf(std::string(1, drive)) + ">";
}

}  // namespace tova
