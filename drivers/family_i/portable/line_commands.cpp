#include "drivers/family_i/portable/line_commands.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace family_i {

namespace {

LineLinkState g_line;

constexpr uint32_t kLineGapMs = 100;
constexpr uint32_t kByteGapMs = 100;
constexpr uint32_t kAddrFirstByteMs = 200;
constexpr uint32_t kReplyFirstByteMs = 500;
constexpr uint32_t kRawFirstByteMs = 200;

const char* const kFunctions74C[11] = {"Volt:DC", "Volt:AC", "RES",  "RES",  "SHORT",  "DIODE",
                                       "CAP",     "FREQ",    "TEMP", "Curr:DC", "Curr:AC"};
const char* const kFunctions73I[11] = {"Volt:DC", "Volt:AC", "RESD",  "RESS", "RES", "RES",
                                       "RES",     "SHORT",   "DIODE", "FREQ", "TEMP"};
const char* const kSensors[14] = {"PT100", "PT1000", "Ni100", "Ni1000", "B", "E", "J",
                                  "K",     "L",      "N",     "R",      "S", "T", "U"};
const char* const kVoltageClasses[4] = {"50V", "100V", "250V", "500V"};

long Now(BusLink& link) { return static_cast<long>(link.Ticks()); }

// Control characters and bytes from 0x80 up as "\%03d"; CR and LF as "\r"
// and "\n".
void TraceEscaped(BusLink& link, const char* text, int n) {
  char piece[8];
  for (int i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') std::snprintf(piece, sizeof piece, "\\r");
    else if (c == '\n') std::snprintf(piece, sizeof piece, "\\n");
    else if (c < 32 || c >= 0x80) std::snprintf(piece, sizeof piece, "\\%03d", c);
    else std::snprintf(piece, sizeof piece, "%c", c);
    link.Trace(piece);
  }
}

bool StartsWithAddr(const char* text) {
  return std::tolower(static_cast<unsigned char>(text[0])) == 'a' &&
         std::tolower(static_cast<unsigned char>(text[1])) == 'd' &&
         std::tolower(static_cast<unsigned char>(text[2])) == 'd' &&
         std::tolower(static_cast<unsigned char>(text[3])) == 'r';
}

bool IsSeparator(char c) { return c == ',' || c == '\t' || c == '\r' || c == ' '; }

// The first field of a reply.
void FirstField(const char* reply, char* out, int size) {
  while (*reply && IsSeparator(*reply)) ++reply;
  int n = 0;
  while (reply[n] && !IsSeparator(reply[n]) && n < size - 1) {
    out[n] = reply[n];
    ++n;
  }
  out[n] = 0;
}

bool SameWord(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

int Acknowledged(BusLink& link, const char* text) { return SendCommandLine(link, text) == 0 ? 1 : 0; }

void RangePart(char* out, int size, int range) {
  if (range >= 0) std::snprintf(out, static_cast<size_t>(size), ":Range %d", range);
  else std::snprintf(out, static_cast<size_t>(size), ":AUTO");
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

LineLinkState& LineLink() { return g_line; }
void ResetLineLink() { g_line = LineLinkState(); }

const char* MeasuringFunctionWord(int model, int index) {
  if (index < 0 || index > 10) return "";
  return model == 1 ? kFunctions73I[index] : kFunctions74C[index];
}
const char* SensorName(int sensor) { return sensor >= 0 && sensor < 14 ? kSensors[sensor] : ""; }
const char* VoltageClassText(int index) { return index >= 0 && index < 4 ? kVoltageClasses[index] : ""; }

int K74cSendLine(BusLink& link, const char* text) {
  while (link.Ticks() - g_line.lastActivity < kLineGapMs) link.Idle();
  link.Purge();
  const int n = static_cast<int>(std::strlen(text));
  static const uint8_t kEnd[2] = {'\r', '\n'};
  const bool ok = link.Write(reinterpret_cast<const uint8_t*>(text), n) == n && link.Write(kEnd, 2) == 2;
  g_line.lastActivity = link.Ticks();
  LinkTrace(link, "%ld K74cSendLine: '", Now(link));
  TraceEscaped(link, text, n);
  link.Trace("'\r\n");
  if (!ok) link.Trace(" -error");
  link.Trace("\r\n");
  return ok ? 1 : 0;
}

int K74cGetLine(BusLink& link, char* buffer, int size) {
  LinkTrace(link, "%ld K74cGetLine: '", Now(link));
  int got = 0;
  uint32_t since = link.Ticks();
  uint32_t limit = g_line.firstByteLimit;
  for (;;) {
    uint8_t byte;
    const int r = link.Read(&byte, 1);
    if (r < 0) {
      LinkTrace(link, "' -read error %ld\r\n", Now(link));
      buffer[got] = 0;
      return -2;
    }
    if (r == 1) {
      if (got >= size - 1) {
        LinkTrace(link, "' -line too long %ld\r\n", Now(link));
        buffer[got] = 0;
        return -3;
      }
      buffer[got++] = static_cast<char>(byte);
      TraceEscaped(link, reinterpret_cast<const char*>(&byte), 1);
      since = link.Ticks();
      g_line.lastActivity = since;
      limit = kByteGapMs;
      continue;
    }
    if (link.Ticks() - since > limit) break;
    link.Idle();
  }
  if (got == 0) {
    buffer[0] = 0;
    LinkTrace(link, "' -time out %ld\r\n", Now(link));
    return -1;
  }
  while (got > 0 && (buffer[got - 1] == '\r' || buffer[got - 1] == '\n')) --got;
  buffer[got] = 0;
  for (int i = 0; i < got; ++i) buffer[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(buffer[i])));
  link.Trace("'\r\n");
  return 0;
}

int K74cGetBytes(BusLink& link, uint8_t* buffer, int count) {
  LinkTrace(link, "%ld K74cGetBytes: '", Now(link));
  int got = 0;
  uint32_t since = link.Ticks();
  uint32_t limit = kRawFirstByteMs;
  while (got < count) {
    const int r = link.Read(buffer + got, count - got);
    if (r < 0) {
      LinkTrace(link, "' -read error %ld\r\n", Now(link));
      return -2;
    }
    if (r > 0) {
      for (int i = 0; i < r; ++i) LinkTrace(link, "%2XH ", buffer[got + i]);
      got += r;
      since = link.Ticks();
      limit = kByteGapMs;
      continue;
    }
    if (link.Ticks() - since > limit) {
      LinkTrace(link, "' -time out %ld\r\n", Now(link));
      return -1;
    }
    link.Idle();
  }
  link.Trace("'\r\n");
  return 0;
}

int SendCommandLine(BusLink& link, const char* text) {
  g_line.firstByteLimit = StartsWithAddr(text) ? kAddrFirstByteMs : kReplyFirstByteMs;
  char answer[198];
  for (int round = 0; round < 2; ++round) {
    if (!K74cSendLine(link, text)) return -2;
    const int r = K74cGetLine(link, answer, sizeof answer);
    if (r < 0) {
      if (round == 0) continue;
      return r;
    }
    const char* p = answer;
    while (*p == '\t' || *p == '\r' || *p == ' ') ++p;
    if (*p && std::strstr(p + 1, "in progr")) {
      if (g_line.busyWarning) g_line.busyWarning();
      return -4;
    }
    // "ok", lower-cased.
    if (*p && p[1] == 'k') return 0;
  }
  return -3;
}

int QueryLine(BusLink& link, const char* text, char* reply, int size) {
  g_line.firstByteLimit = kReplyFirstByteMs;
  int r = 0;
  for (int send = 0; send < 3; ++send) {
    if (!K74cSendLine(link, text)) return -2;
    r = K74cGetLine(link, reply, size);
    if (r < 0) return r;
    const unsigned char first = static_cast<unsigned char>(reply[0]);
    // A reply that begins with a control or 8-bit character is garbled.
    if (first >= 32 && first < 0x80) return 0;
  }
  return r;
}

int SelectAddress(BusLink& link, int address) {
  char line[16];
  std::snprintf(line, sizeof line, "ADDR %d", address);
  return SendCommandLine(link, line) == 0 ? 1 : 0;
}

int SearchAsciiDevices(BusLink& link, uint8_t* list) {
  g_line.lastActivity = link.Ticks();
  SelectAddress(link, 0);
  // The instruments need a second after being deselected.
  g_line.lastActivity = link.Ticks() + 1000;
  const char* mark = g_line.model == 1 ? "QVL 73" : "QVL 74C";
  int count = 0;
  char reply[148];
  for (int n = 1; n <= 15 && count < 15; ++n) {
    if (!SelectAddress(link, n) || QueryLine(link, "IDN?", reply, sizeof reply) != 0) continue;
    for (char* c = reply; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    if (std::strstr(reply, mark)) {
      if (list) list[count] = static_cast<uint8_t>(n);
      ++count;
    }
  }
  SelectAddress(link, 0);
  return count;
}

int SendSensRange(BusLink& link, int function, int range) {
  char range_text[24], line[96];
  RangePart(range_text, sizeof range_text, range);
  std::snprintf(line, sizeof line, "SENS:%s%s", MeasuringFunctionWord(g_line.model, function), range_text);
  return Acknowledged(link, line);
}

int SendSensRangeHv(BusLink& link, int function, int range) {
  char range_text[24], line[96];
  RangePart(range_text, sizeof range_text, range);
  std::snprintf(line, sizeof line, "SENS:%s%s, VOLT:RANG 0.3E+3", MeasuringFunctionWord(g_line.model, function),
                range_text);
  return Acknowledged(link, line);
}

int SendSensFunction(BusLink& link, int function, int range, int voltageClass) {
  char line[96];
  if (function == 4) {
    std::snprintf(line, sizeof line, "SENS:TERMOC:Range %d", range);
    if (!Acknowledged(link, line)) return 0;
    link.Wait(3000);
  }
  char tail[32];
  if (function == 6) std::snprintf(tail, sizeof tail, ":HVOLT %s", VoltageClassText(voltageClass));
  else RangePart(tail, sizeof tail, range);
  std::snprintf(line, sizeof line, "SENS:%s%s%s", MeasuringFunctionWord(g_line.model, function), tail,
                function == 4 ? ",TERMOC" : "");
  return Acknowledged(link, line);
}

int SendTempSensor(BusLink& link, int sensor) {
  char line[64];
  std::snprintf(line, sizeof line, "%s%s", sensor > 3 ? "SENS:TEMP:TC " : "SENS:TEMP:RTD ", SensorName(sensor));
  return Acknowledged(link, line);
}

int SendSensFunctionOnly(BusLink& link, int function) {
  char line[64];
  std::snprintf(line, sizeof line, "SENS:%s", MeasuringFunctionWord(g_line.model, function));
  return Acknowledged(link, line);
}

int ClearMemoryLine(BusLink& link) { return Acknowledged(link, "DEL:MEM"); }
int SendLine(BusLink& link, const char* text) { return Acknowledged(link, text); }
int SetDefaults(BusLink& link) { return Acknowledged(link, "SET:DEF"); }

int ResetInstrument(BusLink& link) {
  SendCommandLine(link, "RST");
  return 1;
}

int SetClockLine(BusLink& link, const LineClock& clock) {
  char line[48];
  std::snprintf(line, sizeof line, "SET:TIME %02d:%02d:%02d", clock.hour, clock.minute, clock.second);
  if (!Acknowledged(link, line)) return 0;
  std::snprintf(line, sizeof line, "SET:DATE %02d.%02d.%02d", clock.day, clock.month, clock.year % 100);
  return Acknowledged(link, line);
}

int SetAllClocksLine(BusLink& link) {
  g_line.lastActivity = link.Ticks();
  int result = 1;
  for (int n = 1; n <= 15; ++n) {
    if (!SelectAddress(link, n)) continue;
    const BusLink::LocalTime t = link.Now();
    if (!SetClockLine(link, LineClock{t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second})) {
      result = 0;
      break;
    }
  }
  SelectAddress(link, 0);
  return result;
}

int QueryTextChoice(BusLink& link, const char* query, const char* const* words, int count, int* index) {
  if (!query || !*query) return 1;
  char reply[148], field[64];
  *index = -1;
  if (QueryLine(link, query, reply, sizeof reply) != 0) return 0;
  FirstField(reply, field, sizeof field);
  for (int i = 0; i < count; ++i) {
    if (SameWord(field, words[i])) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

int ReadStatus(BusLink& link, uint8_t* bytes) {
  if (g_line.model == 0) {
    g_line.firstByteLimit = kReplyFirstByteMs;
    if (!K74cSendLine(link, "STAT?")) return 0;
    return K74cGetBytes(link, bytes, 4) == 0 ? 1 : 0;
  }
  char reply[64];
  if (QueryLine(link, "STAT?", reply, sizeof reply) != 0 || std::strlen(reply) <= 5) return 0;
  for (int k = 0; k < 3; ++k) {
    const int hi = HexDigit(reply[2 * k]), lo = HexDigit(reply[2 * k + 1]);
    if (hi < 0 || lo < 0) return 0;
    bytes[k] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return 1;
}

}  // namespace family_i
