/*
 * Checks how a start line is turned into switches and an automatic read-out job, and how that job
 * reports through files instead of message boxes. Text goes through the parser, which leaves its
 * results in the global Switches(), AutoMode() and AutoModeLetter(); later calls such as the echo,
 * the progress file and the silent messages read them from there. The order therefore matters:
 * parse or set the state first, then call what uses it, and reset it where an earlier case could
 * show through. The file tests point the result name into a temporary folder.
 */
#include "core/shell/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

struct ParseResult {
  int result;
  std::string error;
};

// Gives the parser a writable copy, cut at 1023 characters. The error buffer is copied into the
// result on success too, so the parser must leave a terminated string there. The parsed fields
// stay in AutoMode() only until the next call.
ParseResult Parse(const std::string& text) {
  char line[1024];
  snprintf(line, sizeof line, "%s", text.c_str());
  char error[1024];
  int result = ParseAutoCommand(line, error, sizeof error);
  return {result, error};
}

// Cuts at the last separator of either kind, so tests can compare a result name whatever folder
// stands before it. A path without a separator comes back whole.
std::string Tail(const std::string& path) {
  size_t pos = path.find_last_of("\\/");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

// Only the words go, their blanks stay: "specdll specdl2 x" leaves two blanks and the x. With both
// driver words the value is 3. Upper-case spellings are left in the line and change no switch.
TEST(CommandWords, CutInFixedOrderCaseSensitive) {
  struct Case {
    const char* line;
    int traceOff, special, demo;
    const char* rest;
  } cases[] = {
      {"demo dumpon", 0, 0, 1, " "},
      {"dumpon demo", 0, 0, 1, " "},
      {"specdll specdl2 x", 1, 3, 0, "  x"},
      {"DEMO Dumpon", 1, 0, 0, "DEMO Dumpon"},
      {"rap", 1, 0, 0, "rap"},
  };
  for (const Case& c : cases) {
    // The switches outlive a row. Without this reset the traceOff of 0 from the first row would
    // still be there in the third, which expects 1.
    Switches() = StartSwitches();
    char line[100];
    strcpy(line, c.line);
    CutSwitchWords(line);
    EXPECT_EQ(Switches().traceOff, c.traceOff) << c.line;
    EXPECT_EQ(Switches().specialDriver, c.special) << c.line;
    EXPECT_EQ(Switches().demo, c.demo) << c.line;
    EXPECT_STREQ(line, c.rest) << c.line;
  }
}

// RecordWord is passed as a plain function and can't carry state of its own, so its reports
// collect here and must be cleared before each line.
std::vector<std::string> g_found;
void RecordWord(int word, const char* rest) { g_found.push_back(std::to_string(word) + "<" + rest + ">"); }

// The reports follow the fixed cutting order, not the typed one: DEBUGSTOP stands third in its
// line but is cut first, as word 0, then dumpon as 1 and specdll as 2.
TEST(CommandWords, EachWordIsReportedWithTheLineAsItStandsWhenItIsCut) {
  struct Case {
    const char* line;
    std::vector<std::string> found;
  } cases[] = {
      // "dumpon" sees the words after it still on the line.
      {"demo dumpon /ME f 5", {"1<demo  /ME f 5>", "4<  /ME f 5>"}},
      {"specdll dumpon DEBUGSTOP x", {"0<specdll dumpon  x>", "1<specdll   x>", "2<   x>"}},
      {"x", {}},
  };
  for (const Case& c : cases) {
    Switches() = StartSwitches();
    g_found.clear();
    char line[100];
    strcpy(line, c.line);
    CutSwitchWords(line, RecordWord);
    EXPECT_EQ(g_found, c.found) << c.line;
  }
}

// Without an M behind the leading mark the program starts normally, even for "/QE file 5". Once
// the M is there, a bad or absent part is a syntax error.
TEST(AutoCommand, NormalStartsAndSyntaxErrors) {
  struct Case {
    const char* line;
    int result;
  } cases[] = {
      {"", kAutoNormalStart},
      {"/", kAutoNormalStart},
      {"/X", kAutoNormalStart},
      {"/QE file 5", kAutoNormalStart},
      {"hello", kAutoNormalStart},
      {"/ME", kAutoSyntaxError},           // no file name
      {"/MZ file 5", kAutoSyntaxError},    // unknown mode letter
      {"#ME file 5", kAutoSyntaxError},    // E needs the '/' form
      {"/ME file 300", kAutoSyntaxError},  // address out of range
      {"/ME file 0", kAutoSyntaxError},
      {"/ME file", kAutoSyntaxError},         // no address
      {"/ME c:\\dir\\ 5", kAutoSyntaxError},  // a folder, not a file
      {"/ME c: 5", kAutoSyntaxError},
      {"/ME file 5 BD=300", kAutoSyntaxError},
      {"/ME file 5 IP=", kAutoSyntaxError},
      {"/ME file 5 XYZ", kAutoSyntaxError},
      {"/ME file 5 COM9", kAutoSyntaxError},
      {"/ME file 1", kAutoValid},  // family checks come later
      {"#MS file 7", kAutoValid},
      {"$MT file 7", kAutoValid},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.line).result, c.result) << c.line;
}

// Where parsing stops decides the text: after a good name and address only XYZ is left, while an
// unknown mode letter returns the whole line, upper-cased.
TEST(AutoCommand, SyntaxErrorTextIsTheUnparsedRest) {
  EXPECT_EQ(Parse("/ME file 5 xyz").error, "XYZ");
  EXPECT_EQ(Parse("/ME").error, "/M...");
  EXPECT_EQ(Parse("/mq a 1").error, "/MQ A 1");
}

// The quotes keep the blank inside the name, and ports count from zero, so COM2 is stored as 1.
TEST(AutoCommand, FullCommandWithQuotedName) {
  ASSERT_EQ(Parse("  /ME \"my file.txt\" 5 COM2 BD=19200  ").result, kAutoValid);
  EXPECT_EQ(AutoModeLetter(), 'E');
  EXPECT_EQ(AutoKind(), 0);
  EXPECT_EQ(Tail(AutoMode().resultName), "MY FILE.TXT");
  EXPECT_EQ(AutoMode().address, 5);
  EXPECT_EQ(AutoMode().port, 1);
  EXPECT_EQ(AutoMode().baud, 19200);
  EXPECT_STREQ(AutoMode().linkText, "");
}

// A leading @ requests the trace, while a later @ starts the text, in which plus signs stand for
// blanks.
TEST(AutoCommand, TokensInAnyOrder) {
  ASSERT_EQ(Parse("@MT res 12 @Line+one 0123456 COM8").result, kAutoValid);
  EXPECT_EQ(AutoMode().traceRequested, 1);
  EXPECT_STREQ(AutoMode().text, "LINE ONE");
  EXPECT_STREQ(AutoMode().linkText, "0123456");
  EXPECT_EQ(AutoMode().port, 7);

  ASSERT_EQ(Parse("/MA res 2 IP=10.0.0.5").result, kAutoValid);
  EXPECT_STREQ(AutoMode().linkText, "IP=10.0.0.5");
  // The command before left port 7, so -1 also shows that a parse doesn't keep the old port.
  EXPECT_EQ(AutoMode().port, -1);

  // Text glued behind a COM token is read as the next token.
  ASSERT_EQ(Parse("/MA res 2 COM3BD=9600").result, kAutoValid);
  EXPECT_EQ(AutoMode().port, 2);
  EXPECT_EQ(AutoMode().baud, 9600);
}

// Overlong parts are shortened and the command stays valid: 300 characters of name become 251, 80
// of text become 49.
TEST(AutoCommand, LongNameAndTextAreCut) {
  std::string name(300, 'N');
  ASSERT_EQ(Parse("/ME " + name + " 5").result, kAutoValid);
  EXPECT_EQ(Tail(AutoMode().resultName).size(), 251u);
  ASSERT_EQ(Parse("/ME f 5 @" + std::string(80, 'T')).result, kAutoValid);
  EXPECT_EQ(strlen(AutoMode().text), 49u);
}

// The echo has its own order: link text 555 comes before the text, though it was typed after it.
TEST(AutoCommand, EchoLine) {
  ASSERT_EQ(Parse("/MS r 9 COM1 @a+b 555").result, kAutoValid);
  char echo[600];
  AutoCommandEcho(echo, sizeof echo);
  std::string expected = std::string("/MS ") + AutoMode().resultName + " 9 555 A B 0";
  EXPECT_EQ(echo, expected);
}

// Success 0 gives ERR whatever the outcome. Otherwise outcomes 1 to 3 choose the third letter, and
// others such as 7 leave it blank, so the text stays three characters wide.
TEST(AutoStatus, Texts) {
  struct Case {
    int success, outcome;
    const char* text;
  } cases[] = {{0, 1, "ERR"}, {1, 0, "OK "}, {1, 1, "OKS"}, {1, 2, "OKE"}, {1, 3, "OKX"}, {1, 7, "OK "}};
  for (const Case& c : cases) {
    char out[4];
    AutoStatusText(c.success, c.outcome, out);
    EXPECT_STREQ(out, c.text);
  }
}

class AutoFilesTest : public testing::Test {
 protected:
  void Start(const std::string& name) {
    ASSERT_EQ(Parse("/ME " + name + " 5").result, kAutoValid);
    // The line is upper-cased; the native file system minds case, Windows does not.
    snprintf(AutoMode().resultName, sizeof AutoMode().resultName, "%s", dir_.File(name).c_str());
  }
  // Reads the result name at the time of the call, so it gives the temporary folder's files only
  // after Start.
  std::string Name(const std::string& suffix) { return std::string(AutoMode().resultName) + suffix; }
  vt_test::TempDir dir_;
  vt_test::BoxRecorder boxes_;
};

TEST_F(AutoFilesTest, ParseTouchesNoFile) {
  vt_test::WriteBytes(dir_.File("res.~F1"), "old result");
  vt_test::WriteBytes(dir_.File("res.~F~"), "running job");
  Start("res");
  EXPECT_EQ(vt_test::ReadBytes(Name(".~F1")), "old result");
  EXPECT_EQ(vt_test::ReadBytes(Name(".~F~")), "running job");
}

// Opening empties the old result and starts the running file with three blanks, the width of a
// status text, above the echo. Finishing puts OKE there for success 1 and outcome 2, and the text
// is then found under .~F1.
TEST_F(AutoFilesTest, ProgressFileLifecycle) {
  vt_test::WriteBytes(dir_.File("res.~F1"), "old result");
  Start("res");
  ASSERT_EQ(OpenAutoProgressFile(0), 1);
  EXPECT_EQ(vt_test::ReadBytes(Name(".~F1")), "");
  char echo[600];
  AutoCommandEcho(echo, sizeof echo);
  EXPECT_EQ(vt_test::ReadBytes(Name(".~F~")), std::string("   \r\n") + echo + "\r\n");

  AutoMode().success = 1;
  AutoMode().outcome = 2;
  ASSERT_EQ(FinishAutoProgressFile(), 1);
  EXPECT_EQ(vt_test::ReadBytes(Name(".~F1")).substr(0, 5), "OKE\r\n");
  EXPECT_EQ(vt_test::ReadBytes(Name(".~F~")), "");
}

// The refusal is written to the finished file, so whoever waits for .~F1 still gets an answer.
TEST_F(AutoFilesTest, DemoModeRefusesAndReports) {
  Start("res");
  EXPECT_EQ(OpenAutoProgressFile(1), 0);
  EXPECT_EQ(vt_test::ReadBytes(Name(".~F1")), "Auto TSL in DEMO mode error\r\n");
  EXPECT_STREQ(AutoMode().progressSuffix, ".~F1");
}

TEST_F(AutoFilesTest, UnwritableFolderReportsTempFileError) {
  Start("missing/sub/res");
  EXPECT_EQ(OpenAutoProgressFile(0), 0);
  EXPECT_STREQ(AutoMode().progressSuffix, ".~F1");
}

class SilentMessageTest : public testing::Test {
 protected:
  // The mode letter and result name are global, so a test that sets them would otherwise leave
  // automatic mode on for the tests that follow.
  void TearDown() override {
    AutoModeLetter() = 0;
    AutoMode() = AutoModeState();
  }
  vt_test::TempDir dir_;
};

// Icon flags don't change the answer. Neither box with a Retry button is answered with Retry,
// which could bring the same question back without end.
TEST_F(SilentMessageTest, AnswersAndLogs) {
  struct Case {
    unsigned type;
    int answer;
  } cases[] = {
      {kMbOk, kIdOk},           {kMbOkCancel | kMbIconWarning, kIdOk}, {kMbAbortRetryIgnore, kIdIgnore},
      {kMbYesNoCancel, kIdYes}, {kMbYesNo | kMbIconQuestion, kIdYes},  {kMbRetryCancel, kIdCancel}};
  for (const Case& c : cases) EXPECT_EQ(SilentAnswer(c.type), c.answer) << c.type;

  AutoModeLetter() = 'E';
  snprintf(AutoMode().resultName, sizeof AutoMode().resultName, "%s", dir_.File("R").c_str());
  EXPECT_EQ(SilentMessage("Really?", kMbYesNo), kIdYes);
  EXPECT_EQ(SilentMessage("Done", kMbOk), kIdOk);
  EXPECT_EQ(vt_test::ReadBytes(dir_.File("R") + ".~F~"), "Really?\r\nDone\r\n");
}

// Messages with line breaks (the language files' "\r\n" and "\n") are
// written as one CR LF line each: no bare LF or CR inside a line.
TEST_F(SilentMessageTest, MessagesWithLineBreaksStayOneLine) {
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      {"The data file is full.\r\nYes: save it.\r\nNo: discard it.",
       "The data file is full. Yes: save it. No: discard it.\r\n"},
      {"No meter answered.\nCheck the cable.", "No meter answered. Check the cable.\r\n"},
      {"Two breaks\n\nin a row\r", "Two breaks in a row\r\n"},
      {"\r\nLeading break", "Leading break\r\n"},
      {"A bare\rCR", "A bare CR\r\n"},
      {"", "\r\n"},
      {nullptr, "\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResultFileLine(c.text), c.line) << (c.text ? c.text : "(none)");

  AutoModeLetter() = 'P';
  snprintf(AutoMode().resultName, sizeof AutoMode().resultName, "%s", dir_.File("R").c_str());
  SilentMessage("Port COM1 cannot be opened.\nNo read-out.", kMbOk | kMbIconError);
  SilentMessage("Done", kMbOk);
  EXPECT_EQ(vt_test::ReadBytes(dir_.File("R") + ".~F~"),
            "Port COM1 cannot be opened. No read-out.\r\nDone\r\n");
}

}  // namespace
