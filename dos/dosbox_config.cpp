/*
 * Reads the text of a DOSBox configuration in separate passes: one collects the drives its
 * autoexec mounts, one plays its SET and PATH lines into a list of variables, and one copies the
 * text without those sections. The first two take trimmed lines from AutoexecLines; the last walks
 * the raw text, so that line ends survive. All of them recognise sections through
 * IsAutoexecHeader. The line views point into the caller's text, which must stay alive while they
 * are used.
 */
#include "dos/dosbox_config.h"

#include <optional>

#include "dos/dosbox_shell_line.h"

#include "platform/dos_view/dos_name.h"
#include "platform/host/host_file.h"
#include "platform/host/string_helpers.h"

namespace tova {
namespace {

// The drive of one autoexec line when it is a plain mount, else nullopt.
std::optional<DosboxMount> PlainMount(std::string_view line, const std::string& home) {
  if (!line.empty() && line.front() == '@') {
    line.remove_prefix(1);
  }
  // Each NextWord call takes a word off the front of `line`, so command, letter and path must be
  // read in this order.
  if (DosUpper(NextWord(line)) != "MOUNT") {
    return std::nullopt;
  }
  const std::string letter = DosUpper(NextWord(line));
  // "c" and "C:" pass; an option such as "-u" fails on its first character and "CD" on its second.
  // Ending at Y leaves out Z:.
  if (letter.empty() || letter.size() > 2 || letter[0] < 'A' || letter[0] > 'Y' ||
      (letter.size() == 2 && letter[1] != ':')) {
    return std::nullopt;
  }
  line = TrimBlanks(line);
  std::string path;
  if (!line.empty() && line.front() == '"') {
    // The search starts after the opening quote. In "/a b" with its quotes the closing one is at
    // 5, so the path is the 4 characters from 1.
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    path = line.substr(1, close - 1);
  } else {
    path = NextWord(line);
  }
  // DOSBox expands "~" to the home directory; "%" would be expanded as a batch variable.
  if (path == "~" || path.starts_with("~/")) {
    if (home.empty()) {
      return std::nullopt;
    }
    // Only the "~" is replaced: with the home /home/u, "~/dos" becomes "/home/u/dos". A form such
    // as "~name" is left alone and fails the next test for a leading slash.
    path = home + path.substr(1);
  }
  // Tested after the expansion, so a home directory that is not absolute is refused here too.
  if (path.empty() || path.front() != '/' || path.find('%') != std::string::npos) {
    return std::nullopt;
  }
  return DosboxMount{letter[0] - 'A', path};
}

// The configuration's lines, each with its line end and the blanks around it gone.
std::vector<std::string_view> ConfigLines(std::string_view config_text) {
  std::vector<std::string_view> lines;
  while (!config_text.empty()) {
    const std::size_t end = config_text.find('\n');
    std::string_view line = config_text.substr(0, end);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    lines.push_back(TrimBlanks(line));
    // The last line may lack a line end. Then `end` is npos and `end + 1` would wrap to 0,
    // removing nothing and looping for ever.
    config_text.remove_prefix(end == std::string_view::npos ? config_text.size() : end + 1);
  }
  return lines;
}

// The [autoexec] lines of the configuration, in order.
std::vector<std::string_view> AutoexecLines(std::string_view config_text) {
  std::vector<std::string_view> lines;
  bool in_autoexec = false;
  for (const std::string_view line : ConfigLines(config_text)) {
    bool is_header = false;
    const bool autoexec = IsAutoexecHeader(line, is_header);
    if (is_header) {
      // Any line that begins with "[" switches the state, even one without a closing bracket, and
      // is itself never collected. Lines of several [autoexec] sections are joined in file order.
      in_autoexec = autoexec;
    } else if (in_autoexec) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The pointer leads into the vector and holds only until an entry is added or erased. Names are
// compared exactly, so Set must be given them in capitals.
std::string* Find(std::vector<DosVariable>& variables, std::string_view name) {
  for (DosVariable& variable : variables) {
    if (variable.name == name) {
      return &variable.value;
    }
  }
  return nullptr;
}

void Set(std::vector<DosVariable>& variables, const std::string& name, const std::string& value) {
  if (value.empty()) {
    // An empty value unsets the name; a later SET of it then goes to the end of the list, while a
    // plain change of value keeps its place.
    std::erase_if(variables, [&name](const DosVariable& v) { return v.name == name; });
  } else if (std::string* known = Find(variables, name)) {
    *known = value;
  } else {
    variables.push_back({name, value});
  }
}

}  // namespace

bool IsAutoexecHeader(std::string_view line, bool& is_header) {
  is_header = line.starts_with('[');
  const std::size_t close = line.find(']');
  // The line must come with its leading blanks gone. `is_header` is tested first because only then
  // is the bracket known to be past position 0, which `close - 1` relies on. "[ AutoExec ] # x"
  // matches.
  return is_header && close != std::string_view::npos &&
         DosUpper(TrimBlanks(line.substr(1, close - 1))) == "AUTOEXEC";
}

std::vector<DosVariable> ReadDosboxEnvironment(std::string_view config_text) {
  std::vector<DosVariable> variables = {{"PATH", "Z:\\"}};
  // Captures the list by reference, so each line is expanded with what the lines before it have
  // set.
  const DosVariableLookup lookup = [&variables](std::string_view name) {
    const std::string* value = Find(variables, name);
    return value == nullptr ? std::string() : *value;
  };
  // SET as DOSBox's shell runs it: the name in capitals up to the "=", as it stands; the value
  // expanded once more.
  const auto set = [&](std::string_view arguments) {
    // Only blanks before the name go. In "SET A =1" the blank before "=" stays, and the variable
    // is called "A " with that blank.
    while (!arguments.empty() && IsBlank(arguments.front())) {
      arguments.remove_prefix(1);
    }
    const std::size_t equals = arguments.find('=');
    // Without "=", or with nothing before it, there is no name to set and the line changes
    // nothing.
    if (equals == std::string_view::npos || equals == 0) {
      return;
    }
    Set(variables, DosUpper(arguments.substr(0, equals)),
        ExpandSetValue(arguments.substr(equals + 1), lookup));
  };
  for (const std::string_view config_line : AutoexecLines(config_text)) {
    // The [autoexec] runs as DOSBox's AUTOEXEC.BAT: expanded, then "@" and the redirections go.
    std::string expanded = ExpandBatchLine(config_line, lookup, "AUTOEXEC.BAT");
    // `line` is a view, first into `expanded` and later into `plain`; both must remain named
    // strings for as long as it is read.
    std::string_view line = TrimBlanks(expanded);
    if (line.starts_with('@')) {
      line.remove_prefix(1);
    }
    const std::string plain = WithoutRedirections(TrimBlanks(line));
    line = TrimBlanks(plain);
    // "PATH=X" and "SET=..." are words ended by "=" too.
    std::size_t word_end = 0;
    while (word_end < line.size() && !IsBlank(line[word_end]) && line[word_end] != '=') {
      ++word_end;
    }
    // "PATH=C:\" splits into PATH and "=C:\". "SET=X" splits into SET and "=X", which `set` then
    // drops for its missing name.
    const std::string command = DosUpper(line.substr(0, word_end));
    std::string_view rest = line.substr(word_end);
    if (command == "PATH") {
      // "PATH" alone shows the path; PATH X runs "set PATH=X" through the shell once more.
      if (rest.empty()) {
        continue;
      }
      // "PATH C:\", "PATH=C:\" and "PATH = C:\" all leave "C:\" here. "PATH=" leaves nothing and
      // so hands SET an empty value.
      while (!rest.empty() && (rest.front() == '=' || rest.front() == ' ')) {
        rest.remove_prefix(1);
      }
      const std::string again = WithoutRedirections(std::string(rest));
      set("PATH=" + std::string(TrimBlanks(again)));
    } else if (command == "SET") {
      set(rest);
    }
  }
  return variables;
}

std::string DosVariableValue(const std::vector<DosVariable>& variables, std::string_view name) {
  for (const DosVariable& variable : variables) {
    if (variable.name == name) {
      return variable.value;
    }
  }
  return std::string();
}

std::string WithoutAutoexec(std::string_view config_text) {
  std::string kept;
  bool in_autoexec = false;
  while (!config_text.empty()) {
    const std::size_t end = config_text.find('\n');
    // The line keeps its line end, so the kept text is a byte for byte copy, carriage returns
    // included.
    const std::string_view line =
        config_text.substr(0, end == std::string_view::npos ? config_text.size() : end + 1);
    config_text.remove_prefix(line.size());
    bool is_header = false;
    const bool autoexec = IsAutoexecHeader(TrimBlanks(line), is_header);
    if (is_header) {
      // Switched before the test below, so an [autoexec] header goes with its section and the
      // header that follows it is kept.
      in_autoexec = autoexec;
    }
    if (!in_autoexec) {
      kept += line;
    }
  }
  // Ends the last line so that text appended after it starts on a line of its own; an empty result
  // stays empty.
  if (!kept.empty() && !kept.ends_with('\n')) {
    kept += '\n';
  }
  return kept;
}

std::string DosboxUserConfigPath(const std::string& home) {
  return JoinPath(home, ".dosbox/dosbox-0.74-3.conf");
}

std::vector<DosboxMount> ReadDosboxMounts(std::string_view config_text, const std::string& home) {
  std::vector<DosboxMount> mounts;
  for (const std::string_view line : AutoexecLines(config_text)) {
    if (std::optional<DosboxMount> mount = PlainMount(line, home)) {
      bool known = false;
      // At most 25 entries, A to Y, can gather, so a plain search is enough.
      for (const DosboxMount& earlier : mounts) {
        known = known || earlier.drive == mount->drive;
      }
      if (!known) {
        mounts.push_back(std::move(*mount));
      }
    }
  }
  return mounts;
}

}  // namespace tova
