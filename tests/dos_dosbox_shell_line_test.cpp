/*
 * Compares one batch line before and after each step of its handling, using tables of input and
 * expected text. Percent signs are expanded up to a fixed length, redirections and pipes are cut
 * out, and SET expands its value a second time. Variables come from a lookup function passed in,
 * so the expected text does not depend on the host's environment.
 */
#include "dos/dosbox_shell_line.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/dos_view/batch_line.h"

namespace tova {
namespace {

// Knows upper-case names alone, so the %path% case passes only if the expansion upper-cases a name
// before looking it up.
std::string Lookup(std::string_view name) {
  if (name == "A") {
    return "1";
  }
  if (name == "PATH") {
    return "Z:\\";
  }
  return std::string();
}

TEST(DosboxShellLine, TheBatchExpansionAsDosboxMakesIt) {
  struct Case {
    const char* line;
    const char* expanded;
  } cases[] = {
      {"set B=%A%%A%", "set B=11"},
      {"set C=%%A%%", "set C=%A%"},
      {"PATH %path%;C:\\QB", "PATH Z:\\;C:\\QB"},
      {"set X=%NOSUCH%y", "set X=y"},
      {"set L=a%b", "set L=ab"},
      {"set E=100%", "set E=100"},
      {"set Z0=%0", "set Z0=AUTOEXEC.BAT"},
      {"set Z1=a%1b", "set Z1=ab"},
      {"set T=a\tb\x1b\x01\x7f", "set T=a\tb\x1b\x7f"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandBatchLine(c.line, Lookup, "AUTOEXEC.BAT"), c.expanded) << c.line;
  }
}

// A value that would not fit whole is left out and what follows still goes in; a line longer
// than the buffer is cut where DOSBox cuts it.
TEST(DosboxShellLine, ExpansionStopsWhereDosboxsBufferEnds) {
  // The first %L% brings the line to 3005 characters; a second would make it 6006, past the limit,
  // so it is dropped whole.
  const std::string long_value(3000, 'x');
  const auto lookup = [&](std::string_view name) {
    return name == "L" ? long_value : std::string();
  };
  const std::string once = ExpandBatchLine("PATH %L%;%L%", lookup, "");
  EXPECT_EQ(once, "PATH " + long_value + ";");
  const std::string cut = ExpandBatchLine(std::string(5000, 'y'), lookup, "");
  EXPECT_EQ(cut, std::string(kDosboxLineLimit, 'y'));
  EXPECT_EQ(ExpandSetValue("%L%%L%", lookup), long_value);
}

// A file name ends at a blank or at the next operator: in a>b>c d both names go and " d" stays.
TEST(DosboxShellLine, RedirectionsComeOutAsDosboxTakesThem) {
  struct Case {
    const char* line;
    const char* kept;
  } cases[] = {
      {"set D=a>C:\\X.TXT", "set D=a"},         {"set M=a>>C:\\M.TXT b", "set M=a b"},
      {"set N=a<C:\\NONE b", "set N=a b"},      {"set O=a > C:\\O.TXT c", "set O=a  c"},
      {"set F=a|echo hi", "set F=a"},           {"set E=\"a>b\"", "set E=\"a>b\""},
      {"set Q=\"a|b\" c>d", "set Q=\"a|b\" c"}, {"set W=a>b>c d", "set W=a d"},
      {"set V=a<b>c d", "set V=a d"},           {"echo x", "echo x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithoutRedirections(c.line), c.kept) << c.line;
  }
}

// A batch line's set C=%%A%% first becomes set C=%A%, and this second pass then stores 1.
TEST(DosboxShellLine, SetExpandsItsValueOnceMore) {
  struct Case {
    const char* value;
    const char* stored;
  } cases[] = {
      {"%A%", "1"},  {"%%", "%"},        {"100%", "100"},
      {"a%b", "ab"}, {"%NOSUCH%x", "x"}, {"plain", "plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandSetValue(c.value, Lookup), c.stored) << c.value;
  }
}

}  // namespace
}  // namespace tova
