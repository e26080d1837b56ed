// The program's command line: the switch words that are cut out of it and the
// automatic read-out mode, whose command names a mode letter, a result file, a
// bus address and optionally a port, a text, a baud rate and a network box or
// modem number. The automatic mode reports through a progress file built from
// the result file's name.
#pragma once

#include <string>

#include "common/file_helpers.h"

// Mode letter of the automatic read-out mode; 0 for a normal start.
int& AutoModeLetter();
// 0 for the '/' and '@' forms, 1 for the '$' and '#' forms.
int& AutoKind();

constexpr int kAutoNameKeep = 251;  // characters of the result name kept from the line
constexpr int kAutoTextKeep = 49;
constexpr int kAutoLinkKeep = 269;

struct AutoModeState {
  int port = -1;                       // COM index 0..7, -1 when not given
  int address = 0;                     // bus address of the device
  char resultName[kMaxPath + 1] = {};  // result file N, a full path after the parse
  char text[kAutoTextKeep + 1] = {};
  char linkText[kAutoLinkKeep + 1] = {};
  int baud = 0;     // from "BD=", 0 when not given
  int success = 0;  // set by the read-out when it succeeds
  int outcome = 0;  // the read-out ORs 1 or 2 into it
  char progressSuffix[5] = ".~F~";
  int traceRequested = 0;  // the '@' and '$' forms switch the trace log on
};
AutoModeState& AutoMode();

// The start-up switches found on the command line.
struct StartSwitches {
  int traceOff = 1;       // 0 when "dumpon" switched the trace log on
  int specialDriver = 0;  // bit 0 "specdll", bit 1 "specdl2"
  int demo = 0;           // "demo"
  int debugStop = 0;      // "DEBUGSTOP"
  int stepLog = 0;        // the rest of the line is "rap"
};
StartSwitches& Switches();

// Cuts the first occurrence of word (case-sensitive) out of line; 1 when found.
int CutCommandWord(char* line, const char* word);
// The switch words, in the order they are looked for.
enum SwitchWord : int { kWordDebugStop, kWordDumpon, kWordSpecdll, kWordSpecdl2, kWordDemo };
// Called as each word is found and cut, with the line as it stands then; the
// start-up acts on each word at that moment ("dumpon" traces the line that the
// words after it have not been cut from yet).
using SwitchWordFound = void (*)(int word, const char* rest);
// Cuts the five switch words in their fixed order and records them in Switches.
void CutSwitchWords(char* line, SwitchWordFound found = nullptr);

// Result of the pure parse of the automatic command.
enum AutoParse : int { kAutoNormalStart = 0, kAutoValid = 1, kAutoSyntaxError = -1 };
// Parses the automatic command (line is trimmed and upper-cased in place) into
// AutoModeLetter, AutoKind and AutoMode without touching any file. On a syntax
// error errorText receives the unparsed rest, or "/M..." when nothing is left.
int ParseAutoCommand(char* line, char* errorText, int errorSize);
// ParseAutoCommand plus the error box "Auto TSL mode cmd error"; 1 goes on, 0
// ends the program. The result name is made a full path here, but no file is
// touched: that waits until the program knows it is the only instance.
int ParseAutoCommandLine(char* line);

// Steps that touch the result files: deletes N.~F1, creates the progress file
// N.~F~ and writes its two header lines. 1 to go on, 0 to end the program (the
// reason has been shown or logged). Run only after the single-instance check.
int OpenAutoProgressFile(int demoMode);
// Name of the progress file with the current suffix.
void AutoProgressFile(char* out, int size);
// The three status characters written at the end: "OKS", "OKE", "OKX", "OK "
// or "ERR".
void AutoStatusText(int success, int outcome, char out[4]);
// Writes the status into the progress file's first three bytes and moves it
// to N.~F1. 1 on success.
int FinishAutoProgressFile();
// The second header line of the progress file (without CR LF).
void AutoCommandEcho(char* out, int size);

// The fixed answer that the automatic mode gives to a box of this type.
int SilentAnswer(unsigned type);
// A message as one line of the progress file: every run of line breaks in
// it (CR LF, a bare LF or CR) becomes one blank, breaks at its ends go, and
// the line ends in CR LF. Programs that read the result file line by line
// get one line per message.
std::string ResultFileLine(const char* text);
// Appends the text to the automatic mode's progress file, as one line, and
// returns the answer.
int SilentMessage(const char* text, unsigned type);
