// The unattended command lines that the manuals print: the program manual and
// the bus data loggers' manual, in both languages, must write the same syntax
// line, and every example they give must be a command that the program
// accepts for a logger.
#include <gtest/gtest.h>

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
};

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

bool StartsWith(const std::string& text, const char* head) { return text.compare(0, strlen(head), head) == 0; }

// The lines of a source that start the program with a command, as printed:
// groff's "\e" is a backslash. A "wine" in front is kept.
CommandLines ReadCommandLines(const std::string& name) {
  CommandLines lines;
  std::ifstream in(std::string(VT_SOURCE_ROOT) + "/doc/manual/" + name + ".ms");
  EXPECT_TRUE(in.good()) << name;
  std::string line;
  while (std::getline(in, line)) {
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
      EXPECT_EQ(ParseAutoCommand(line, error, sizeof error), kAutoValid) << name << ": " << example << ": " << error;
      // The start-up takes only a logger's bus address.
      EXPECT_GE(AutoMode().address, 2) << name << ": " << example;
      EXPECT_LE(AutoMode().address, 254) << name << ": " << example;
    }
  }
}

}  // namespace
