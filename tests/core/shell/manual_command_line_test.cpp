// The unattended command lines that the manuals print: the program manual and
// the bus data loggers' manual, in both languages, must write the same syntax
// line, every example they give must be a command that the program accepts
// for a logger, and the command line that they show from a result file must
// be the one that the program writes there for their first example.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/shell/command_line.h"

namespace {

const char* const kManuals[] = {"MULTIENG", "MULTIGER", "MUL_KENG", "MUL_KGER"};

struct CommandLines {
  std::vector<std::string> syntax;    // lines with placeholders (\fI...\fP)
  std::vector<std::string> examples;  // lines to be typed as they stand
  std::vector<std::string> echoes;    // the command as a result file repeats it
};

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

bool StartsWith(const std::string& text, const char* head) {
  return text.compare(0, strlen(head), head) == 0;
}

// The lines of a source that start the program with a command, as printed:
// groff's "\e" is a backslash. A "wine" in front is kept.
CommandLines ReadCommandLines(const std::string& name) {
  CommandLines lines;
  std::ifstream in(std::string(VT_SOURCE_ROOT) + "/doc/manual/" + name + ".ms");
  EXPECT_TRUE(in.good()) << name;
  std::string line;
  while (std::getline(in, line)) {
    if (StartsWith(line, "/M")) {
      ReplaceAll(&line, "\\e", "\\");
      lines.echoes.push_back(line);
      continue;
    }
    if (!StartsWith(line, "veltrano.exe /") && !StartsWith(line, "veltrano.exe @") &&
        !StartsWith(line, "wine veltrano.exe /"))
      continue;
    if (line.find("\\f") != std::string::npos) {
      lines.syntax.push_back(line);
    } else {
      ReplaceAll(&line, "\\e", "\\");
      lines.examples.push_back(line);
    }
  }
  return lines;
}

// The syntax line with each placeholder (a word in italics) made "<>", so
// that the English and the German words for it compare equal.
std::string SyntaxShape(std::string line) {
  for (size_t at = line.find("\\fI"); at != std::string::npos; at = line.find("\\fI", at)) {
    const size_t end = line.find("\\fP", at);
    if (end == std::string::npos) break;
    line.replace(at, end + 3 - at, "<>");
  }
  return line;
}

// The Windows command line that the program receives for an example: the
// words behind "veltrano.exe" as they stand, or, behind "wine", the words
// of the Linux shell (single quotes kept together, then removed) as Wine
// joins them again: a word with a blank in double quotes.
std::string ProgramCommandLine(const std::string& example) {
  const std::string program = "veltrano.exe ";
  const std::string rest = example.substr(example.find(program) + program.size());
  if (!StartsWith(example, "wine ")) return rest;
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, inWord = false;
  for (char c : rest) {
    if (c == '\'') {
      quoted = !quoted;
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  EXPECT_FALSE(quoted) << "unclosed quote in " << example;
  if (inWord) words.push_back(word);
  std::string joined;
  for (const std::string& w : words) {
    if (!joined.empty()) joined += ' ';
    joined += w.find(' ') == std::string::npos ? w : "\"" + w + "\"";
  }
  return joined;
}

TEST(ManualCommandLine, EveryManualWritesTheSameSyntax) {
  std::string first;
  for (const char* name : kManuals) {
    const CommandLines lines = ReadCommandLines(name);
    ASSERT_EQ(lines.syntax.size(), 1u) << name << " should print the syntax line once";
    const std::string shape = SyntaxShape(lines.syntax[0]);
    if (first.empty()) first = shape;
    EXPECT_EQ(shape, first) << name << " writes another syntax than " << kManuals[0];
  }
}

TEST(ManualCommandLine, EveryExampleIsAcceptedForALogger) {
  for (const char* name : kManuals) {
    const CommandLines lines = ReadCommandLines(name);
    EXPECT_FALSE(lines.examples.empty()) << name << " gives no example";
    for (const std::string& example : lines.examples) {
      char line[1024];
      snprintf(line, sizeof line, "%s", ProgramCommandLine(example).c_str());
      // As at the start: the switch words first, then the automatic command.
      Switches() = StartSwitches();
      CutSwitchWords(line);
      EXPECT_EQ(Switches().demo, 0) << name << ": " << example;
      char error[1024];
      EXPECT_EQ(ParseAutoCommand(line, error, sizeof error), kAutoValid)
          << name << ": " << example << ": " << error;
      // The start-up takes only a logger's bus address.
      EXPECT_GE(AutoMode().address, 2) << name << ": " << example;
      EXPECT_LE(AutoMode().address, 254) << name << ": " << example;
    }
  }
}

// The second line of the result file: the program repeats the command as it
// took it. The manuals' first example names its result files with a full
// Windows path, which is the full path the program keeps of it there.
TEST(ManualCommandLine, TheRepeatedCommandIsWhatTheProgramWrites) {
  for (const char* name : kManuals) {
    const CommandLines lines = ReadCommandLines(name);
    ASSERT_EQ(lines.echoes.size(), 1u) << name << " should show the repeated command once";
    ASSERT_FALSE(lines.examples.empty()) << name;
    const std::string words = ProgramCommandLine(lines.examples[0]);
    char line[1024];
    snprintf(line, sizeof line, "%s", words.c_str());
    char error[1024];
    ASSERT_EQ(ParseAutoCommand(line, error, sizeof error), kAutoValid) << name << ": " << error;
    // The name as the program took it (in capitals), here without the
    // folder that a native run would put in front of a Windows path.
    const size_t nameStart = words.find(' ') + 1;
    std::string resultName = words.substr(nameStart, words.find(' ', nameStart) - nameStart);
    for (char& c : resultName) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    snprintf(AutoMode().resultName, sizeof AutoMode().resultName, "%s", resultName.c_str());
    char echo[1024];
    AutoCommandEcho(echo, sizeof echo);
    EXPECT_EQ(lines.echoes[0], echo) << name;
  }
}

}  // namespace
