// The modem link: settings, dialling, answer lines and hanging up.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "acquisition/comm_port.h"
#include "acquisition/link_state.h"
#include "acquisition/remote_link.h"
#include "common/platform.h"
#include "common/text_helpers.h"
#include "core/model/time_base.h"
#include "core/shell/trace_log.h"

namespace {

// Drives a modem on a serial port from stored command strings. The settings come from the settings
// file or the setup dialog, and one shared link record holds the open port, its state and the last
// error. Dialling opens the port, sends the init lines and then the number, and reads answer lines
// until a known word, a time-out or a change of state ends the wait. The state must be
// kRemoteConnecting before startDialing runs, because fetchLine reads in no other state. Failures
// close the port through HangUpConnection, which also ends network-box links.
constexpr const char* kSection = "Mult_Modem";

// Keys and defaults are indexed by the same string number as the Strings array of the settings
// record, so the order of both tables must follow the kIniStr family of constants.
const char* const kStringKeys[kModemStringCount] = {
    "IniStr",        "IniStrExt",  "ConnectStringP", "ConnectStringS", "DisconnectString", "OKString",
    "CONNECTString", "BUSYString", "NODIALString",   "NOCARString",    "EscapeString",
};
const char* const kStringDefaults[kModemStringCount] = {
    "ATZ0\r", "AT&K0&D0E1X3S0=2&W0\r", "ATX3DT",     "",    "ATH0\r", "OK", "CONNECT",
    "BUSY",   "NO DIALTONE",           "NO CARRIER", "+++",
};

ModemSettingsRecord g_modem;
// Link, State and ModemError change inside nested calls during one dial, so a caller has to look
// at them again after a call that can hang up.
RemoteLinkRecord g_link;
RemoteLinkHooks g_hooks;

// The seconds counter of the trace lines.
long TraceStamp() { return static_cast<long>(PlatformTickCount() / 1000); }

// Runs while a read loop finds no byte waiting, so that a message handler can change the link
// state and end the wait in fetchLine early.
void Pump() {
  if (g_hooks.PumpMessages) g_hooks.PumpMessages();
}

// An empty value counts as missing and gives the default. Text that is not a number reads as 0
// through atoi and still counts as present.
int ReadNumber(const char* key, int def, const char* path, bool* present) {
  char text[32];
  ProfileReadString(kSection, key, "", text, sizeof text, path);
  *present = text[0] != 0;
  return *present ? std::atoi(text) : def;
}

// A number of the section: missing keeps the default, out of range takes the fallback.
int ReadRanged(const char* key, int def, int lo, int hi, int fallback, const char* path) {
  bool present = false;
  int v = ReadNumber(key, def, path, &present);
  if (!present) return def;
  return v < lo || v > hi ? fallback : v;
}

std::string Upper(const char* s) {
  std::string u(s);
  // The cast keeps bytes above 0x7F from reaching toupper as negative values, for which its
  // behaviour is undefined.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

void TraceByte(uint8_t b) {
  if (b == '\r' || b == '\n')
    Tescik("\r\n");
  else if (b < 0x20)
    Tescik("0x%X", b);
  else
    Tescik("%c", b);
}

// Reads one byte; 1 got one, 0 none waiting, -1 port error.
int ReadOne(uint8_t* b) { return ReadCommPort(g_link.Link, b, 1); }

void WaitMs(uint32_t ms) { Links().Delay(ms); }

}  // namespace

const uint32_t kModemBaudRates[7] = {4800, 9600, 14400, 19200, 38400, 56000, 115200};
// Entry i is the dialog field of string i in the kOrder sequence below; ApplyModemSetup returns it
// when that string is rejected.
const int kModemSetupStringFields[10] = {10102, 10103, 10104, 10105, 10106,
                                         10108, 10109, 10110, 10111, 10112};
// Same order as the number texts: EchoWait, WaitDialTime, StartWait, EscapeWait, AfterWait.
const int kModemSetupNumberFields[5] = {10113, 10114, 10115, 10116, 10117};

ModemSettingsRecord& ModemSettings() { return g_modem; }
RemoteLinkRecord& RemoteLink() { return g_link; }
RemoteLinkHooks& RemoteLinkUi() { return g_hooks; }
const char* ModemStringKey(int which) {
  return which >= 0 && which < kModemStringCount ? kStringKeys[which] : "";
}

// ReadModemIni keeps the present value for a missing key, so a fresh record needs these defaults
// before the file is read. StartWait, EchoWait and EscapeWait are milliseconds, while WaitDialTime
// is in seconds.
void SetModemDefaults() {
  ModemSettingsRecord& m = g_modem;
  for (int i = 0; i < kModemStringCount; ++i)
    std::snprintf(m.Strings[i], kModemStringSize, "%s", kStringDefaults[i]);
  m.COMExt = 0;
  m.BaudIndex = 3;
  m.EchoWait = 0;
  m.StartWait = 1500;
  m.EscapeWait = 1000;
  m.AfterWait = 3000;
  m.WaitDialTime = 60;
  m.LastPhone[0] = 0;
  m.BookSize = 0;
  for (auto& e : m.BookEntry) e[0] = 0;
}

// A carriage return is written as '^' in the settings file and in the dialog, so "ATZ0^" becomes
// "ATZ0" plus CR. Text longer than size - 1 characters is cut, and the result always ends with a
// zero.
void ModemStringFromIni(const char* text, char* out, int size) {
  int n = 0;
  for (; text[n] && n < size - 1; ++n) out[n] = text[n] == '^' ? '\r' : text[n];
  out[n] = 0;
}

void ModemStringToIni(const char* text, char* out, int size) {
  int n = 0;
  for (; text[n] && n < size - 1; ++n) out[n] = text[n] == '\r' ? '^' : text[n];
  out[n] = 0;
}

// Lays the file's section over the values already in g_modem. A bad number does not stop the
// reading: depending on the key it is clamped to the nearer end or replaced by a fallback.
void ReadModemIni(const char* path) {
  ModemSettingsRecord& m = g_modem;
  char text[kModemStringSize];
  for (int i = 0; i < kModemStringCount; ++i) {
    ProfileReadString(kSection, kStringKeys[i], "", text, sizeof text, path);
    if (text[0]) ModemStringFromIni(text, m.Strings[i], kModemStringSize);
  }
  m.COMExt = ReadRanged("COMExt", m.COMExt, 0, 7, 0, path);
  bool present = false;
  int baud = ReadNumber("BaudIndex", m.BaudIndex, path, &present);
  // Clamped rather than replaced, as the value picks a line speed: 9 becomes 6, which is 115200
  // baud.
  m.BaudIndex = baud < 0 ? 0 : baud > 6 ? 6 : baud;
  int echo = ReadNumber("EchoWait", m.EchoWait, path, &present);
  // 0 is valid although it lies below the minimum, because it switches the echo check of
  // WriteModemLine off. Other values outside the range also end up as 0.
  m.EchoWait = echo == 0 || (echo >= kModemEchoWaitMin && echo <= kModemWaitMax) ? echo : 0;
  // Missing and out of range differ here: without the key the default 1500 stays, while a value
  // outside the limits becomes 4000.
  m.StartWait = ReadRanged("StartWait", m.StartWait, kModemStartWaitMin, kModemWaitMax, 4000, path);
  m.EscapeWait = ReadRanged("EscapeWait", m.EscapeWait, kModemEscapeWaitMin, kModemWaitMax, 1000, path);
  m.AfterWait = ReadRanged("AfterWait", m.AfterWait, kModemAfterWaitMin, kModemWaitMax, 1000, path);
  m.WaitDialTime = ReadRanged("WaitDialTime", m.WaitDialTime, kModemDialTimeMin, kModemDialTimeMax, 60, path);
  // The present number serves as the default, so the result goes to a separate buffer first and is
  // copied back afterwards.
  ProfileReadString(kSection, "LastPhone", m.LastPhone, text, sizeof text, path);
  CopyBounded(m.LastPhone, text, sizeof m.LastPhone);
  int book = ReadNumber("BookSize", m.BookSize, path, &present);
  m.BookSize = book < 0 ? 0 : book > kModemBookSize ? kModemBookSize : book;
  // Reads each slot whatever BookSize says; a slot without a key becomes empty.
  for (int i = 0; i < kModemBookSize; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "BookEntry%d", i);
    ProfileReadString(kSection, key, "", text, sizeof text, path);
    CopyBounded(m.BookEntry[i], text, kModemPhoneSize);
  }
}

// Unused phone book slots are written too, so that a deleted entry does not survive in the file.
void WriteModemIni(const char* path) {
  const ModemSettingsRecord& m = g_modem;
  char text[kModemStringSize];
  for (int i = 0; i < kModemStringCount; ++i) {
    ModemStringToIni(m.Strings[i], text, sizeof text);
    ProfileWriteString(kSection, kStringKeys[i], text, path);
  }
  const struct {
    const char* key;
    int value;
  } numbers[] = {{"COMExt", m.COMExt},
                 {"BaudIndex", m.BaudIndex},
                 {"EchoWait", m.EchoWait},
                 {"StartWait", m.StartWait},
                 {"EscapeWait", m.EscapeWait},
                 {"AfterWait", m.AfterWait},
                 {"WaitDialTime", m.WaitDialTime},
                 {"BookSize", m.BookSize}};
  for (const auto& n : numbers) {
    std::snprintf(text, sizeof text, "%d", n.value);
    ProfileWriteString(kSection, n.key, text, path);
  }
  ProfileWriteString(kSection, "LastPhone", m.LastPhone, path);
  for (int i = 0; i < kModemBookSize; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "BookEntry%d", i);
    ProfileWriteString(kSection, key, m.BookEntry[i], path);
  }
}

void ModemSetupTexts(char strings[10][kModemStringSize], char numbers[5][16]) {
  // The dialog's order differs from the storage order and must match the table in ApplyModemSetup.
  // The extended init string is not part of the dialog.
  static const int kOrder[10] = {kIniStr,       kConnectStringP, kConnectStringS, kDisconnectString,
                                 kEscapeString, kOKString,       kCONNECTString,  kBUSYString,
                                 kNODIALString, kNOCARString};
  for (int i = 0; i < 10; ++i) ModemStringToIni(g_modem.Strings[kOrder[i]], strings[i], 101);
  const int values[5] = {g_modem.EchoWait, g_modem.WaitDialTime, g_modem.StartWait, g_modem.EscapeWait,
                         g_modem.AfterWait};
  for (int i = 0; i < 5; ++i) {
    // Zero shows as an empty field, which ApplyModemSetup reads back as 0.
    if (values[i] == 0)
      numbers[i][0] = 0;
    else
      std::snprintf(numbers[i], 16, "%d", values[i]);
  }
}

// Parses and checks the strings and numbers into local arrays and stores them only after the last
// check, so a rejected dialog leaves g_modem as it was. The result is a message id with the field
// to correct, or two zeros on success.
ModemSetupCheck ApplyModemSetup(const char* const strings[10], const char* const numbers[5]) {
  static const int kOrder[10] = {kIniStr,       kConnectStringP, kConnectStringS, kDisconnectString,
                                 kEscapeString, kOKString,       kCONNECTString,  kBUSYString,
                                 kNODIALString, kNOCARString};
  char parsed[10][kModemStringSize];
  for (int i = 0; i < 10; ++i) {
    const char* s = strings[i] ? strings[i] : "";
    // One leading '^' is dropped so that a string does not begin with an empty line: "^ATZ^" is
    // kept as "ATZ" plus CR.
    if (*s == '^') ++s;
    ModemStringFromIni(s, parsed[i], 101);
    size_t n = std::strlen(parsed[i]);
    const int which = kOrder[i];
    // The hang-up string is sent as stored and so needs its closing CR. The other strings lose
    // one: BuildDialLine adds its own to the dial line, and Feed compares the answer words with
    // lines whose CR is already gone.
    if (which == kIniStr || which == kDisconnectString) {
      if (n > 0 && parsed[i][n - 1] != '\r' && n < kModemStringSize - 1) std::strcat(parsed[i], "\r");
    } else if (n > 0 && parsed[i][n - 1] == '\r') {
      parsed[i][n - 1] = 0;
    }
    // Only the dial suffix may be empty.
    if (which != kConnectStringS && parsed[i][0] == 0) return {10118, kModemSetupStringFields[i]};
  }
  // EchoWait, WaitDialTime, StartWait, EscapeWait, AfterWait.
  const int lo[5] = {kModemEchoWaitMin, kModemDialTimeMin, kModemStartWaitMin, kModemEscapeWaitMin,
                     kModemAfterWaitMin};
  const int hi[5] = {kModemWaitMax, kModemDialTimeMax, kModemWaitMax, kModemWaitMax, kModemWaitMax};
  int values[5];
  for (int i = 0; i < 5; ++i) {
    const char* t = numbers[i] ? numbers[i] : "";
    char* end = nullptr;
    long v = std::strtol(t, &end, 10);
    while (end && *end == ' ') ++end;
    // A field of blanks counts as 0, which EchoWait accepts as "no echo check"; the other numbers
    // still have to lie within their limits.
    bool blank = t[std::strspn(t, " ")] == 0;
    if (blank) v = 0;
    bool ok = (blank || (end && *end == 0)) && ((i == 0 && v == 0) || (v >= lo[i] && v <= hi[i]));
    if (!ok) return {10119, kModemSetupNumberFields[i]};
    values[i] = static_cast<int>(v);
  }
  for (int i = 0; i < 10; ++i) CopyBounded(g_modem.Strings[kOrder[i]], parsed[i], kModemStringSize);
  g_modem.EchoWait = values[0];
  g_modem.WaitDialTime = values[1];
  g_modem.StartWait = values[2];
  g_modem.EscapeWait = values[3];
  g_modem.AfterWait = values[4];
  return {0, 0};
}

// The joined prefix and number end at the first blank, so a note behind the number is not dialled:
// "ATX3DT" and "12345 Office" give "ATX3DT12345", then the suffix and a CR.
void BuildDialLine(const char* prefix, const char* number, const char* suffix, char* out, int size) {
  std::string line = std::string(prefix) + number;
  size_t blank = line.find(' ');
  if (blank != std::string::npos) line.resize(blank);
  line += suffix;
  line += '\r';
  std::snprintf(out, static_cast<size_t>(size), "%s", line.c_str());
}

// Collects bytes until a CR ends the line. Returns -2 while the line is unfinished, -1 for a
// finished line without an expected word, otherwise the index of the word. Line feeds are ignored,
// so CR LF ends one line and not two.
int ModemLineReader::Feed(uint8_t byte, const char* const* expected, int count) {
  if (byte == '\n') return -2;
  if (byte != '\r') {
    // A line without a CR keeps its last 127 characters: the oldest one is shifted out to make
    // room for the new one.
    if (length_ >= 127) {
      std::memmove(line_, line_ + 1, static_cast<size_t>(length_ - 1));
      --length_;
    }
    line_[length_++] = static_cast<char>(byte);
    line_[length_] = 0;
    return -2;
  }
  line_[length_] = 0;
  std::string line = Upper(line_);
  int found = -1;
  // Case is ignored and the word may stand anywhere, so "Connect 9600" matches "CONNECT". With
  // several matches the first in the list wins, and an empty word matches nothing.
  for (int i = 0; i < count && found < 0; ++i) {
    std::string want = Upper(expected[i]);
    if (!want.empty() && line.find(want) != std::string::npos) found = i;
  }
  // Only the length is reset; the text stays for the caller's trace until the next byte arrives.
  length_ = 0;
  return found;
}

int ModemErrorMessage(int error) {
  switch (error) {
    case kModemErrorPort: return 10001;
    case kModemErrorNoDialTone: return 10002;
    case kModemErrorBusy: return 10003;
    case kModemErrorNoConnection:
    case kModemErrorTimeout: return 10004;
    default: return 0;
  }
}

// Waits for a line holding one of the expected words and returns its index, or -1. A port error, a
// time-out or a stop hangs up before returning, whereas a match leaves the port open, even for a
// refusal such as BUSY.
int fetchLine(int timeoutMs, const char* const* expected, int count) {
  Tescik("(%ld) fetchLine(%ld,", TraceStamp(), static_cast<long>(timeoutMs));
  for (int i = 0; i < count; ++i) Tescik(" %d:\"%s\"", i, expected[i]);
  Tescik(")\r\n(%ld) reading...: ", TraceStamp());
  if (!g_link.Link) return -1;
  ModemLineReader reader;
  const uint32_t start = PlatformTickCount();
  while (PlatformTickCount() - start < static_cast<uint32_t>(timeoutMs) &&
         g_link.State == kRemoteConnecting) {
    uint8_t b = 0;
    int n = ReadOne(&b);
    if (n < 0) {
      g_link.ModemError = kModemErrorPort;
      Tescik("\r\n(%ld) MODEMCOMPORTERROR\r\n", TraceStamp());
      HangUpConnection(0);
      return -1;
    }
    if (n == 0) {
      Pump();
      continue;
    }
    TraceByte(b);
    int found = reader.Feed(b, expected, count);
    if (found == -2) continue;
    Tescik("(%ld) read: %s\r\n", TraceStamp(), reader.Line());
    if (found >= 0) {
      Tescik("(%ld) found %d:\r\n", TraceStamp(), found);
      return found;
    }
  }
  // Still connecting means that the time ran out. In another state the wait was stopped from
  // elsewhere, and no error code is set.
  if (g_link.State == kRemoteConnecting) {
    g_link.ModemError = kModemErrorTimeout;
    Tescik("\r\n(%ld) MODEMTIMEOUT\r\n", TraceStamp());
  } else {
    Tescik("\r\n(%ld) stopped (%d)\r\n", TraceStamp(), g_link.State);
  }
  HangUpConnection(0);
  return -1;
}

// Returns 1 when the whole text was written and, if asked for and switched on, its echo was read.
// On failure the link is already hung up when 0 is returned.
int WriteModemLine(const char* text, int waitEcho) {
  if (!g_link.Link) return 0;
  // Drops old input first, so that an earlier answer is not taken for the reply to this line.
  PurgeComPort(g_link.Link);
  Tescik("(%ld) WRITE: ", TraceStamp());
  for (const char* p = text; *p; ++p)
    Tescik("%s", *p == '\r' ? "<CR>" : *p == '\n' ? "<LF>" : std::string(1, *p).c_str());
  Tescik("\r\n");
  const int n = static_cast<int>(std::strlen(text));
  bool ok = WriteCommPort(g_link.Link, text, n) == n;
  if (!ok) Tescik("(%ld) WR.error\r\n", TraceStamp());
  if (ok && waitEcho && g_modem.EchoWait != 0) {
    // The echo comes back as a line of its own; its CR ends that line.
    std::string echo(text);
    while (!echo.empty() && (echo.back() == '\r' || echo.back() == '\n')) echo.pop_back();
    const char* expected[1] = {echo.c_str()};
    ok = fetchLine(g_modem.EchoWait, expected, 1) == 0;
  }
  if (ok) return 1;
  HangUpConnection(0);
  // Replaces the time-out code that fetchLine leaves when the echo does not come.
  g_link.ModemError = kModemErrorPort;
  return 0;
}

// Dials on the port given by ComIndex and returns 1 with the port left open, or 0. It does not set
// State: the caller sets kRemoteConnecting before the call and the connected state after it.
int startDialing(const char* number) {
  Tescik("\r\n(%ld) ------- startDialing %s ------\r\n", TraceStamp(),
         FormatTime(Links().TimeNow(), nullptr, -4));
  if (g_link.Link) HangUpConnection(0);
  ComPort* port = nullptr;
  if (!OpenCommPort(&port, g_link.ComIndex)) {
    g_link.ModemError = kModemErrorPort;
    return 0;
  }
  // The link must be recorded before the first command, as WriteModemLine and fetchLine work on
  // g_link. NetBox 0 makes HangUpConnection take the modem's way of closing.
  g_link.Link = port;
  g_link.NetBox = 0;
  PortLineSettings line;
  int baud = g_modem.BaudIndex < 0 ? 0 : g_modem.BaudIndex > 6 ? 6 : g_modem.BaudIndex;
  line.Baud = kModemBaudRates[baud];
  SetPortLine(port, line);
  if (g_hooks.ShowStatus) g_hooks.ShowStatus(10008);

  // The init lines, each answered with OK.
  const char* ok[1] = {g_modem.Strings[kOKString]};
  std::string init = g_modem.Strings[kIniStr];
  size_t at = 0;
  // Each CR ends one command, and the next is sent only after the OK: "ATZ0", CR, "ATE1", CR gives
  // two exchanges. Empty pieces are skipped but count towards the limit.
  for (int lines = 0; at < init.size() && lines < kModemInitLines; ++lines) {
    size_t cr = init.find('\r', at);
    std::string one = init.substr(at, cr == std::string::npos ? std::string::npos : cr - at);
    at = cr == std::string::npos ? init.size() : cr + 1;
    if (one.empty()) continue;
    one += '\r';
    if (!WriteModemLine(one.c_str(), 0) || fetchLine(g_modem.StartWait, ok, 1) != 0) {
      HangUpConnection(0);
      if (g_link.State != kRemoteNone) g_link.ModemError = kModemErrorNoConnection;
      return 0;
    }
  }
  if (!g_link.Link) return 0;
  PurgeComPortRx(g_link.Link);
  char dial[kModemStringSize * 2 + kModemPhoneSize];
  BuildDialLine(g_modem.Strings[kConnectStringP], number ? number : "", g_modem.Strings[kConnectStringS],
                dial, sizeof dial);
  if (!WriteModemLine(dial, 1)) {
    HangUpConnection(0);
    g_link.ModemError = kModemErrorNoConnection;
    return 0;
  }
  const char* answers[4] = {g_modem.Strings[kCONNECTString], g_modem.Strings[kBUSYString],
                            g_modem.Strings[kNODIALString], g_modem.Strings[kNOCARString]};
  // The order of answers fixes the meaning of found below. The setting is in seconds, so 60 waits
  // 60000 ms.
  int found = fetchLine(g_modem.WaitDialTime * 1000, answers, 4);
  if (found == 0) {
    Tescik("(%ld) Connected!\r\n", TraceStamp());
    return 1;
  }
  HangUpConnection(0);
  if (found == 1) {
    Tescik("(%ld) Busy!\r\n", TraceStamp());
    g_link.ModemError = kModemErrorBusy;
  } else if (found == 2) {
    Tescik("(%ld) Offline!\r\n", TraceStamp());
    g_link.ModemError = kModemErrorNoDialTone;
  } else {
    Tescik("(%ld) ConnErr!\r\n", TraceStamp());
    // A time-out keeps its own code (the same message).
    if (g_link.ModemError != kModemErrorTimeout) g_link.ModemError = kModemErrorNoConnection;
  }
  return 0;
}

// Ends the connection and closes its port. With ask set, the answer No leaves an established
// connection untouched. While still connecting, State is not changed, so the dialling code can
// tell a failure from a stop.
void HangUpConnection(int ask) {
  // A call arriving during the escape sequence returns here, because the outer call is still using
  // the port.
  if (g_link.Escaping) return;
  if (g_link.State > kRemoteConnecting) {
    double seconds = Links().TimeNow() - g_link.ConnectTime;
    if (seconds < 0) seconds = 0;
    // The limit keeps the conversion to long and the text within bounds after a clock change. For
    // example 3725.4 s shows as 01:02:05.
    if (seconds > 365.0 * 86400) seconds = 365.0 * 86400;
    long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    if (ask && LinkMessage(Links().FocusWindow(), kMbYesNo | kMbIconError, 10009, text) == kIdNo) return;
    g_link.State = kRemoteNone;
  }
  if (!g_link.Link) return;
  if (g_link.NetBox) {
    CloseNetworkLink(&g_link.Link);
  } else {
    // Back to command mode: a quiet second, the escape string, its answer
    // (at most 15 s), the rest of the guard time, then the hang-up command.
    Links().WaitCursor(1);
    PurgeComPort(g_link.Link);
    g_link.Escaping = 1;
    WaitMs(1000);
    const char* escape = g_modem.Strings[kEscapeString];
    WriteCommPort(g_link.Link, escape, static_cast<int>(std::strlen(escape)));
    const uint32_t written = PlatformTickCount();
    uint8_t b;
    // The first byte or a port error ends the wait; the content of the answer is not checked.
    while (PlatformTickCount() - written < 15000) {
      int n = ReadOne(&b);
      if (n != 0) break;
      WaitMs(10);
    }
    // EscapeWait counts from the writing of the escape string: with 1000 ms set and an answer
    // after 300 ms, another 700 ms are waited.
    uint32_t passed = PlatformTickCount() - written;
    if (passed < static_cast<uint32_t>(g_modem.EscapeWait))
      WaitMs(static_cast<uint32_t>(g_modem.EscapeWait) - passed);
    g_link.Escaping = 0;
    const char* hangup = g_modem.Strings[kDisconnectString];
    WriteCommPort(g_link.Link, hangup, static_cast<int>(std::strlen(hangup)));
    WaitMs(200);
    CloseCommPort(&g_link.Link);
    Links().WaitCursor(0);
  }
  if (g_hooks.RepaintMain) g_hooks.RepaintMain();
}

// Returns the open link, or nullptr if none came about. A standing connection is used again
// without dialling; for the network box the driver first gets the line parameters anew.
ComPort* ConnectRemoteLink(WindowRef owner, int comIndex) {
  if (g_link.Escaping) return nullptr;
  if (g_link.State > kRemoteConnecting && g_link.Link) {
    if (g_link.NetBox) OpenNetworkLink(owner, 0);
    g_link.State = kRemoteInUse;
    return g_link.Link;
  }
  HangUpConnection(0);
  g_link.ComIndex = comIndex;
  const bool box = LinkConnectionType() == kConnectionNetBox;
  void* proc = box ? g_hooks.NetBoxDialog : g_hooks.ModemDialog;
  if (!proc) return nullptr;
  Links().RunDialog(owner, box ? 10020 : 10000, proc);
  // The dialog reports success only through the link state, not through a return value.
  return g_link.State == kRemoteInUse ? g_link.Link : nullptr;
}

// Sends the extended init string to the modem on port COMExt. Returns 1 if it answered OK, 0 if
// not and -1 if the port could not be opened.
int SendModemInitExt(WindowRef owner) {
  Tescik("\r\n(%ld) ------- ModemInitExt %s ------\r\n", TraceStamp(),
         FormatTime(Links().TimeNow(), nullptr, -4));
  if (g_link.Link) HangUpConnection(0);
  ComPort* port = nullptr;
  if (!OpenCommPort(&port, g_modem.COMExt)) {
    LinkMessage(owner, kMbIconWarning, 6027, g_modem.COMExt + 1);
    return -1;
  }
  g_link.Link = port;
  g_link.NetBox = 0;
  PortLineSettings line;
  line.Baud = kModemBaudRates[g_modem.BaudIndex < 0 ? 0 : g_modem.BaudIndex > 6 ? 6 : g_modem.BaudIndex];
  line.DtrOn = 0;
  line.RtsOn = 0;
  SetPortLine(port, line);
  // Without this state fetchLine would give up before reading a byte.
  g_link.State = kRemoteConnecting;
  Links().WaitCursor(1);
  const char* ok[1] = {g_modem.Strings[kOKString]};
  int answered = WriteModemLine(g_modem.Strings[kIniStrExt], 0) && fetchLine(g_modem.StartWait, ok, 1) == 0;
  Links().WaitCursor(0);
  if (!answered) LinkMessage(nullptr, kMbOk, 10005);
  // The port closes without the escape sequence: the modem is in command mode.
  if (g_link.Link && !g_link.NetBox) CloseCommPort(&g_link.Link);
  g_link.State = kRemoteNone;
  return answered ? 1 : 0;
}
