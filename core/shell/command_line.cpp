/*
 * Turns the start-up command line into the shared state of an unattended read-out, and reports
 * that run through a file named after the result file. The parser clears the state, then consumes
 * the line from the front while filling it. Opening the progress file comes after the parse,
 * because its name is built from the parsed result name. Messages are then appended to it as
 * single lines, and finishing writes the status over its first three bytes and renames it to the
 * final name.
 */
#include "core/shell/command_line.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/platform.h"
#include "common/text_helpers.h"

namespace {
int g_autoModeLetter = 0;
}  // namespace
int& AutoModeLetter() { return g_autoModeLetter; }
namespace {
int g_autoKind = 0;
}  // namespace
int& AutoKind() { return g_autoKind; }
namespace {
AutoModeState g_autoMode;
}  // namespace
AutoModeState& AutoMode() { return g_autoMode; }
namespace {
StartSwitches g_switches;
}  // namespace
StartSwitches& Switches() { return g_switches; }

namespace {

const char kCmdErrorCaption[] = "Auto TSL mode cmd error";

// The cast keeps characters above 127 on the token side where char is signed. The terminating zero
// fails the test, so scans stop at the end of the line.
inline bool Above32(char c) { return static_cast<unsigned char>(c) > 32; }

// Removes the first n characters of text (the rest moves up), then trims.
void CutAndTrim(char* text, size_t n) {
  size_t len = strlen(text);
  if (n > len) n = len;
  // The count includes the terminating zero. The two ranges overlap, which memcpy does not allow.
  memmove(text, text + n, len - n + 1);
  TrimBlanks(text);
}

// Length of the token at the start of text: characters above code 32.
size_t TokenLength(const char* text) {
  size_t n = 0;
  while (Above32(text[n])) ++n;
  return n;
}

// Reads a decimal number the way the command line gives it: leading blanks,
// an optional sign and digits. No digits give 0.
long ReadDecimal(const char* text) { return strtol(text, nullptr, 10); }

bool ModeLetterAccepted(int kind, char letter) {
  // strchr also finds the terminating zero, so without the test for 0 a line ending right after
  // "/M" would pass as having a mode letter.
  const char* letters = kind == 0 ? "ESXPIMDWAOT" : "SAOT";
  return letter != 0 && strchr(letters, letter) != nullptr;
}

void CopyKept(char* dest, const char* source, size_t n, size_t keep) {
  // dest needs keep + 1 bytes. A longer source is cut, but callers still skip the token by its
  // full length, so the cut part is not read as the next token.
  if (n > keep) n = keep;
  memcpy(dest, source, n);
  dest[n] = 0;
}

void ClearAutoState() {
  AutoModeLetter() = 0;
  AutoKind() = 0;
  // A fresh AutoModeState brings back the defaults, such as port -1 and the suffix ".~F~", so
  // nothing of an earlier parse survives.
  AutoMode() = AutoModeState();
}

int SyntaxError(const char* rest, char* errorText, int errorSize) {
  CopyBounded(errorText, *rest ? rest : "/M...", errorSize);
  return kAutoSyntaxError;
}

// Appends one line (text + CR LF) to a file, creating it when missing.
int AppendLine(const char* path, const char* text) {
  // Binary mode writes CR LF as it stands; text mode on Windows would add a second CR.
  FILE* file = fopen(path, "ab");
  if (!file) return 0;
  fprintf(file, "%s\r\n", text);
  fclose(file);
  return 1;
}

bool Exists(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  fclose(file);
  return true;
}

}  // namespace

int CutCommandWord(char* line, const char* word) {
  char* found = strstr(line, word);
  if (!found) return 0;
  size_t n = strlen(word);
  memmove(found, found + n, strlen(found + n) + 1);
  return 1;
}

void CutSwitchWords(char* line, SwitchWordFound found) {
  // Indexed by SwitchWord, so the order here must match the enum.
  static const char* const kWords[] = {"DEBUGSTOP", "dumpon", "specdll", "specdl2", "demo"};
  for (int word = kWordDebugStop; word <= kWordDemo; ++word) {
    if (!CutCommandWord(line, kWords[word])) continue;
    switch (word) {
      case kWordDebugStop: Switches().debugStop = 1; break;
      case kWordDumpon: Switches().traceOff = 0; break;
      // The bits are ORed, so both driver words on one line give 3.
      case kWordSpecdll: Switches().specialDriver |= 1; break;
      case kWordSpecdl2: Switches().specialDriver |= 2; break;
      case kWordDemo: Switches().demo = 1; break;
    }
    // Runs after the switch is recorded, so the callback can already read it from Switches.
    if (found) found(word, line);
  }
}

// After the prefix and mode letter come the result name, the address and up to three optional
// tokens, told apart by how they begin and so free in order. "/MS C:\A.TXT 5 COM2 BD=9600" gives
// letter S, address 5, port 1 and baud 9600.
int ParseAutoCommand(char* line, char* errorText, int errorSize) {
  ClearAutoState();
  if (errorSize > 0) errorText[0] = 0;
  TrimBlanks(line);
  // Lets the later comparisons with "COM", "IP=" and "BD=" ignore case; the file name and texts
  // become upper case too.
  for (char* p = line; *p; ++p) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));

  int kind;
  switch (line[0]) {
    case '@':
      kind = 0;
      AutoMode().traceRequested = 1;
      break;
    case '$':
      kind = 1;
      AutoMode().traceRequested = 1;
      break;
    case '/': kind = 0; break;
    case '#': kind = 1; break;
    default: return kAutoNormalStart;
  }
  // The trace request was set from the first character alone, so it is taken back here. Such a
  // line is a normal start, not a syntax error.
  if (line[1] != 'M') {
    AutoMode().traceRequested = 0;
    return kAutoNormalStart;
  }
  if (!ModeLetterAccepted(kind, line[2])) return SyntaxError(line, errorText, errorSize);
  int letter = line[2];
  CutAndTrim(line, 3);

  // The result file name, quoted (blanks allowed) or up to the first blank.
  char name[kMaxPath + 1];
  size_t consumed;
  if (line[0] == '"') {
    size_t n = 1;
    while (line[n] && line[n] != '"' && static_cast<unsigned char>(line[n]) >= 32) ++n;
    CopyKept(name, line + 1, n - 1, kAutoNameKeep);
    // A closing quote is consumed with the name: for "A B" in quotes n stops at 4, three
    // characters are copied and five are consumed.
    consumed = line[n] == '"' ? n + 1 : n;
  } else {
    size_t n = TokenLength(line);
    CopyKept(name, line, n, kAutoNameKeep);
    consumed = n;
  }
  size_t nameLen = strlen(name);
  // A name ending in a backslash or colon is a folder or drive, which cannot carry the file
  // suffixes.
  if (nameLen == 0 || name[nameLen - 1] == '\\' || name[nameLen - 1] == ':')
    return SyntaxError(line, errorText, errorSize);
  CutAndTrim(line, consumed);

  long address = ReadDecimal(line);
  // A missing number reads as 0 and is refused here.
  if (address < 1 || address > 255) return SyntaxError(line, errorText, errorSize);
  AutoMode().address = static_cast<int>(address);
  // Each pass of the loop first cuts what the step before it used; the first pass cuts the
  // address.
  size_t skip = TokenLength(line);

  for (int token = 0; token < 3; ++token) {
    CutAndTrim(line, skip);
    if (!line[0]) break;
    size_t n = TokenLength(line);
    if (strncmp(line, "COM", 3) == 0 && line[3] >= '1' && line[3] <= '8') {
      AutoMode().port = line[3] - '1';
      skip = 4;  // anything glued behind is read as the next token
    } else if (line[0] == '@') {
      CutAndTrim(line, 1);
      // Measured again, because n still counts the '@' and the cut may have removed blanks behind
      // it.
      size_t t = TokenLength(line);
      CopyKept(AutoMode().text, line, t, kAutoTextKeep);
      // A blank would end the token, so the line writes it as a plus: "@ROOM+2" gives "ROOM 2".
      for (char* p = AutoMode().text; *p; ++p)
        if (*p == '+') *p = ' ';
      TrimBlanks(AutoMode().text);
      skip = t;
    } else if (strncmp(line, "IP=", 3) == 0 && Above32(line[3])) {
      // The prefix stays in linkText, which a token starting with a digit fills too; the later one
      // wins. A bare "IP=" matches no branch and is a syntax error.
      CopyKept(AutoMode().linkText, line, n, kAutoLinkKeep);
      skip = n;
    } else if (strncmp(line, "BD=", 3) == 0) {
      long baud = ReadDecimal(line + 3);
      if (baud < 1200 || baud > 115200) return SyntaxError(line, errorText, errorSize);
      AutoMode().baud = static_cast<int>(baud);
      skip = n;
    } else if (isdigit(static_cast<unsigned char>(line[0]))) {
      CopyKept(AutoMode().linkText, line, n, kAutoLinkKeep);
      skip = n;
    } else {
      return SyntaxError(line, errorText, errorSize);
    }
  }

  // Relative names resolve against the folder that is current at start.
  if (!FullPathName(name, AutoMode().resultName))
    CopyBounded(AutoMode().resultName, name, sizeof AutoMode().resultName);
  // Set only after the last check that can fail, so a refused command leaves the letter 0 and
  // SilentMessage writes no file.
  AutoModeLetter() = letter;
  AutoKind() = kind;
  return kAutoValid;
}

int ParseAutoCommandLine(char* line) {
  char rest[1024];
  int result = ParseAutoCommand(line, rest, sizeof rest);
  if (result == kAutoSyntaxError) {
    PlatformMessageBox(rest, kCmdErrorCaption, kMbOk | kMbIconError);
    return 0;
  }
  // A normal start returns 1 as well; AutoModeLetter tells the two apart.
  return 1;
}

void AutoProgressFile(char* out, int size) {
  CopyBounded(out, AutoMode().resultName, size);
  AppendBounded(out, AutoMode().progressSuffix, size);
}

void AutoCommandEcho(char* out, int size) {
  // Each field is held within its own keep, so a buffer of their sum holds the line whole.
  snprintf(out, size, "%cM%c %.*s %d %.*s %.*s %d", AutoKind() == 0 ? '/' : '#', AutoModeLetter(), kMaxPath,
           AutoMode().resultName, AutoMode().address, kAutoLinkKeep, AutoMode().linkText, kAutoTextKeep,
           AutoMode().text, AutoMode().baud);
}

// The result file's name with a suffix of the read-out's files (".~F1", ".~F~").
// The name is at most kMaxPath characters, so the buffer always holds it whole.
namespace {
void ResultNameWith(char (&out)[kMaxPath + 8], const char* suffix) {
  snprintf(out, sizeof out, "%.*s%.4s", kMaxPath, AutoMode().resultName, suffix);
}
}  // namespace

int OpenAutoProgressFile(int demoMode) {
  char finalName[kMaxPath + 8];
  char progress[kMaxPath + 8];
  ResultNameWith(finalName, ".~F1");
  remove(finalName);
  // The result of remove is not needed: a file that is still there shows that the deletion failed,
  // and its old status could pass for this run's.
  if (Exists(finalName)) {
    PlatformMessageBox(finalName, "Auto TSL mode open error", kMbOk | kMbIconError);
    return 0;
  }
  strcpy(AutoMode().progressSuffix, ".~F~");
  AutoProgressFile(progress, sizeof progress);
  FILE* file = fopen(progress, "wb");
  if (!file) {
    // From here on AutoProgressFile names the final file, so the reason is reported there.
    strcpy(AutoMode().progressSuffix, ".~F1");
    AppendLine(finalName, "Auto TSL mode temp.file error:");
    AppendLine(finalName, progress);
    return 0;
  }
  fclose(file);
  if (demoMode) {
    remove(progress);
    strcpy(AutoMode().progressSuffix, ".~F1");
    AppendLine(finalName, "Auto TSL in DEMO mode error");
    return 0;
  }
  char echo[kMaxPath + kAutoLinkKeep + kAutoTextKeep + 64];
  AutoCommandEcho(echo, sizeof echo);
  // Three blanks hold the place of the status that FinishAutoProgressFile writes over them.
  AppendLine(progress, "   ");
  AppendLine(progress, echo);
  return 1;
}

void AutoStatusText(int success, int outcome, char out[4]) {
  if (!success) {
    memcpy(out, "ERR", 4);
    return;
  }
  out[0] = 'O';
  out[1] = 'K';
  switch (outcome) {
    case 1: out[2] = 'S'; break;
    case 2: out[2] = 'E'; break;
    // 3 is outcomes 1 and 2 ORed together.
    case 3: out[2] = 'X'; break;
    default: out[2] = ' '; break;
  }
  out[3] = 0;
}

int FinishAutoProgressFile() {
  char progress[kMaxPath + 8];
  char finalName[kMaxPath + 8];
  AutoProgressFile(progress, sizeof progress);
  ResultNameWith(finalName, ".~F1");
  char status[4];
  AutoStatusText(AutoMode().success, AutoMode().outcome, status);
  // "r+b" does not empty the file, so only the first three bytes change.
  FILE* file = fopen(progress, "r+b");
  if (!file) file = fopen(progress, "w+b");  // the progress file vanished: report anyway
  if (!file) return 0;
  fwrite(status, 1, 3, file);
  fclose(file);
  // After a failed start the suffix is already ".~F1"; going on would delete the report itself.
  if (strcmp(progress, finalName) == 0) return 1;
  // On Windows rename fails when the target exists.
  remove(finalName);
  return rename(progress, finalName) == 0;
}

int SilentAnswer(unsigned type) {
  // The low four bits hold the button set; icon flags lie above them.
  switch (type & 0x0F) {
    case kMbAbortRetryIgnore: return kIdIgnore;
    case kMbYesNoCancel:
    case kMbYesNo: return kIdYes;
    case kMbRetryCancel: return kIdCancel;
    default: return kIdOk;
  }
}

// A break is only remembered and becomes a blank when another character follows, so breaks at the
// end vanish. "A\r\n\r\nB\n" gives "A B" and CR LF; null gives an empty line.
std::string ResultFileLine(const char* text) {
  std::string line;
  bool gap = false;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '\r' || *p == '\n') {
      gap = true;
      continue;
    }
    if (gap && !line.empty()) line += ' ';
    gap = false;
    line += *p;
  }
  return line + "\r\n";
}

int SilentMessage(const char* text, unsigned type) {
  if (AutoModeLetter() && AutoMode().resultName[0]) {
    char path[kMaxPath + 8];
    ResultNameWith(path, ".~F~");
    FILE* file = fopen(path, "ab");
    if (file) {
      const std::string line = ResultFileLine(text);
      fwrite(line.data(), 1, line.size(), file);
      // Closed after each message, since Windows does not rename a file that is still open this
      // way.
      fclose(file);
    }
  }
  return SilentAnswer(type);
}
