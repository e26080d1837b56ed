/*
 * Speaks the text protocol of both instruments in three layers. K74cSendLine, K74cGetLine and
 * K74cGetBytes move bytes and keep the pauses; SendCommandLine and QueryLine add acknowledgement
 * and repetition; the functions after them build command lines or take replies apart. One shared
 * line state holds the model, which picks the word lists, the time of the last activity and the
 * wait for a reply's first byte. A caller sets the model and selects an address before any other
 * exchange.
 */
#include "drivers/family_i/portable/line_commands.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/driver_text.h"

namespace family_i {

namespace {

// Shared by each exchange in the process. A lastActivity in the future is a valid state and
// lengthens the pause before the next line.
LineLinkState g_line;

constexpr uint32_t kLineGapMs = 100;
// Silence of this length after a byte ends a reply, so each line received costs at least this time
// on top of its transmission.
constexpr uint32_t kByteGapMs = 100;
// Decides how long a bus search lasts: a silent address costs two rounds of 200 ms. The 17
// selections of a fruitless walk take 6.8 s, and with the pauses around the first one about 8 s.
constexpr uint32_t kAddrFirstByteMs = 200;
constexpr uint32_t kReplyFirstByteMs = 500;
constexpr uint32_t kRawFirstByteMs = 200;

// Indexed by the measuring function of the set-up tables. Functions 2 and 3 share the word "RES".
const char* const kFunctions74C[11] = {"Volt:DC", "Volt:AC", "RES",  "RES",  "SHORT",  "DIODE",
                                       "CAP",     "FREQ",    "TEMP", "Curr:DC", "Curr:AC"};
// Functions 4, 5 and 6 share "RES" and differ in what follows it: 4 adds ",TERMOC", 6 a test
// voltage and 5 just its range.
const char* const kFunctions73I[11] = {"Volt:DC", "Volt:AC", "RESD",  "RESS", "RES", "RES",
                                       "RES",     "SHORT",   "DIODE", "FREQ", "TEMP"};
// The order matters: sensors 0 to 3 are sent as RTD and those from 4 on as TC, and the replies are
// turned into the same indices.
const char* const kSensors[14] = {"PT100", "PT1000", "Ni100", "Ni1000", "B", "E", "J",
                                  "K",     "L",      "N",     "R",      "S", "T", "U"};
const char* const kVoltageClasses[4] = {"50V", "100V", "250V", "500V"};
// The same five modes in the same order as in the source and reply lists below, each list with its
// own spelling; an index must mean the same mode in all of them.
const char* const kProgramFunctions[5] = {"U", "R", "T", "ISINK", "ISOUR"};
const char* const kSourceFunctions[5] = {"VOLT", "RES", "TEMP", "CURR:ISINK", "CURR:ISOUR"};
const char* const kRampModes[2] = {"ONCE", "REPT"};
const char* const kIntervalModes[2] = {"MAN", "AUTO"};
// Words of the replies.
const char* const kSettingWords74C[11] = {"VDC", "VAC", "R", "Rmili", "SHORt", "D", "CAP", "FREQ", "TEMP", "IDC", "IAC"};
// The "---" keeps the later indices in step with the function list; ReadSettings does not tell
// function 4 by its word.
const char* const kSettingWords73I[11] = {"VDC", "VAC",   "RMili@1A", "RMili", "---", "R",
                                          "RMega", "SHORt", "Diode", "FREQ", "TEMP"};
// The place of "TEMP" in each settings word list, to be changed together with it. It tells
// ReadSettings that a sensor follows instead of a range.
constexpr int kTempSetting74C = 8;
constexpr int kTempSetting73I = 10;
const char* const kSourceReplyWords[5] = {"VDC", "R", "TEMP", "ISINK", "ISOURCE"};
const char* const kProgramReplyWords[5] = {"U", "R", "TEMPERATURE", "ISINK", "ISOUR"};
// The ramp reply says "REP" where the command says "REPT", so reading needs a list of its own; the
// interval uses one list both ways.
const char* const kRampReplyModes[2] = {"ONCE", "REP"};

// An index outside the list gives an empty text, which keeps the pointer valid for %s.
const char* Word(const char* const* list, int count, int index) {
  return index >= 0 && index < count ? list[index] : "";
}

// The number text of the calibrator's lines.
struct Number {
  // Meant as a temporary inside a call: Number(x).text stays valid until the full expression ends,
  // so the pointer must not be kept longer.
  explicit Number(double x) { FormatScientific(text, sizeof text, x); }
  char text[32];
};

// The range part of ramp and interval lines.
void ProgramRange(char* out, int size, int function, int sensor) {
  // Function 0 gets the fixed range 15, function 1 nothing, function 2 the sensor's name and the
  // current functions "0-24". For sensor 0 the text is ", TYPE PT100"; a negative sensor counts as
  // 0.
  if (function == 0) std::snprintf(out, static_cast<size_t>(size), ",RANG 0.15E+2");
  else if (function == 1) out[0] = 0;
  else if (function == 2) std::snprintf(out, static_cast<size_t>(size), ", TYPE %s", SensorName(sensor < 0 ? 0 : sensor));
  else std::snprintf(out, static_cast<size_t>(size), ",RANG 0-24");
}

long Now(BusLink& link) { return static_cast<long>(link.Ticks()); }

// Control characters and bytes from 0x80 up as "\%03d"; CR and LF as "\r"
// and "\n".
void TraceEscaped(BusLink& link, const char* text, int n) {
  // The longest piece is a backslash with three digits and the terminator, five bytes.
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
  // A text shorter than four characters is no problem: its terminator fails the comparison, and
  // the later characters are then not read.
  return std::tolower(static_cast<unsigned char>(text[0])) == 'a' &&
         std::tolower(static_cast<unsigned char>(text[1])) == 'd' &&
         std::tolower(static_cast<unsigned char>(text[2])) == 'd' &&
         std::tolower(static_cast<unsigned char>(text[3])) == 'r';
}

bool IsSeparator(char c) { return c == ',' || c == '\t' || c == '\r' || c == ' '; }

// The first field of a reply.
void FirstField(const char* reply, char* out, int size) {
  while (*reply && IsSeparator(*reply)) ++reply;
  // An overlong field is cut to fit. A reply that is empty or holds just separators gives an empty
  // field.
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
  // The loop ends with the shorter word, so this is true just when both end together; "R" does not
  // equal "RES".
  return *a == *b;
}

// Turns the 0 for success of the lower layer into the 1 that the command functions return.
int Acknowledged(BusLink& link, const char* text) { return SendCommandLine(link, text) == 0 ? 1 : 0; }

// The range is the full scale of the range, as a number text; a negative
// one asks for the automatic range.
void RangePart(char* out, int size, double range) {
  if (range >= 0) std::snprintf(out, static_cast<size_t>(size), ":Range %s", Number(range).text);
  else std::snprintf(out, static_cast<size_t>(size), ":AUTO");
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The fields of a reply line, one after the other. A field runs to the next
// comma, tab, CR or blank; runs of separators between fields are skipped.
class ReplyFields {
 public:
  // Keeps a pointer into the reply and copies nothing, so the buffer must outlive this object
  // unchanged.
  explicit ReplyFields(const char* reply) : p_(reply) {}
  // The next field (false at the end of the reply).
  bool Next(const char** start, int* length) {
    while (*p_ && IsSeparator(*p_)) ++p_;
    if (!*p_) return false;
    *start = p_;
    while (*p_ && !IsSeparator(*p_)) ++p_;
    *length = static_cast<int>(p_ - *start);
    return true;
  }
  // The index of the next field in a word list; -1 when the field is not in
  // it or the reply has ended.
  int NextWord(const char* const* words, int count) {
    const char* start;
    int length;
    if (!Next(&start, &length)) return -1;
    // The field is used up even when no word fits, so it cannot be tried again as something else
    // and the next call goes on behind it.
    return WordIndex(start, length, words, count);
  }
  // The next field as a number; false when it is missing or not a number.
  bool NextNumber(double* value) {
    const char* start;
    int length;
    char field[64];
    // A field of 64 characters or more is refused rather than cut, since a cut number could still
    // parse as a wrong one.
    if (!Next(&start, &length) || length >= static_cast<int>(sizeof field)) return false;
    std::memcpy(field, start, static_cast<size_t>(length));
    field[length] = 0;
    double v = 0;
    // The caller's variable is written just on success, so a default set beforehand survives a
    // missing or unreadable field.
    if (!ParseNumber(field, &v, -1, DriverTextSet::kCalibrator)) return false;
    *value = v;
    return true;
  }
  void Skip() {
    const char* start;
    int length;
    Next(&start, &length);
  }

 private:
  static int WordIndex(const char* field, int length, const char* const* words, int count) {
    // The field has no terminator of its own, so its length is compared first. That also keeps "R"
    // from matching the front of "RMega".
    for (int i = 0; i < count; ++i) {
      const char* w = words[i];
      if (static_cast<int>(std::strlen(w)) != length) continue;
      int k = 0;
      while (k < length && std::tolower(static_cast<unsigned char>(field[k])) ==
                               std::tolower(static_cast<unsigned char>(w[k])))
        ++k;
      if (k == length) return i;
    }
    return -1;
  }
  const char* p_;
};

// The program function of a ramp or interval reply and the field after it:
// a temperature program names its sensor, U, ISINK and ISOUR carry a range
// field that is not used, R has none. False for an unknown function word.
bool ReadProgramHead(ReplyFields& fields, int* function, int* sensor) {
  *function = fields.NextWord(kProgramReplyWords, 5);
  // Without a known function it is unclear whether a further field precedes the numbers, so the
  // reply is given up here.
  if (*function < 0) return false;
  // A sensor name not in the list gives -1 and is no failure; the field is used up all the same,
  // and the numbers after it stay in place.
  if (*function == 2) *sensor = fields.NextWord(kSensors, 14);
  else if (*function != 1) fields.Skip();
  return true;
}

}  // namespace

LineLinkState& LineLink() { return g_line; }
// Also clears the model and the busy warning, so both have to be set again afterwards.
void ResetLineLink() { g_line = LineLinkState(); }

// Any model other than 1 reads the 74C's list.
const char* MeasuringFunctionWord(int model, int index) {
  if (index < 0 || index > 10) return "";
  return model == 1 ? kFunctions73I[index] : kFunctions74C[index];
}
const char* SensorName(int sensor) { return sensor >= 0 && sensor < 14 ? kSensors[sensor] : ""; }
const char* VoltageClassText(int index) { return index >= 0 && index < 4 ? kVoltageClasses[index] : ""; }

int K74cSendLine(BusLink& link, const char* text) {
  // The last activity may lie ahead (a caller asks for a longer pause that
  // way): the difference is taken signed, so that it is negative then rather
  // than a huge unsigned number that ends the pause at once.
  while (static_cast<int32_t>(link.Ticks() - g_line.lastActivity) < static_cast<int32_t>(kLineGapMs)) link.Idle();
  // Bytes left over from an earlier reply, such as the rest of one that was too long, would
  // otherwise be read as the answer to this line.
  link.Purge();
  const int n = static_cast<int>(std::strlen(text));
  static const uint8_t kEnd[2] = {'\r', '\n'};
  // A partial write counts as a failure, and the line end is then not sent.
  const bool ok = link.Write(reinterpret_cast<const uint8_t*>(text), n) == n && link.Write(kEnd, 2) == 2;
  g_line.lastActivity = link.Ticks();
  LinkTrace(link, "%ld K74cSendLine: '", Now(link));
  TraceEscaped(link, text, n);
  link.Trace("'\r\n");
  if (!ok) link.Trace(" -error");
  link.Trace("\r\n");
  return ok ? 1 : 0;
}

// Collects bytes until the line falls silent; CR and LF do not end the reply but are cut off
// afterwards. Returns 0, or -1 for no byte at all, -2 for a read error and -3 for a reply too long
// for the buffer, which is terminated in each case. The caller sets firstByteLimit beforehand.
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
      // One place is kept for the terminator, and CR and LF count too: a buffer of 148 takes 147
      // bytes including the line end.
      if (got >= size - 1) {
        LinkTrace(link, "' -line too long %ld\r\n", Now(link));
        buffer[got] = 0;
        return -3;
      }
      buffer[got++] = static_cast<char>(byte);
      TraceEscaped(link, reinterpret_cast<const char*>(&byte), 1);
      // Each byte restarts the clock and changes from the long wait for the first byte to the
      // short one between bytes.
      since = link.Ticks();
      g_line.lastActivity = since;
      limit = kByteGapMs;
      continue;
    }
    // The unsigned difference stays right when the tick counter wraps around.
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
  // Callers can rely on lower case: SendCommandLine searches for its words in lower case without
  // converting.
  for (int i = 0; i < got; ++i) buffer[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(buffer[i])));
  link.Trace("'\r\n");
  return 0;
}

// For a reply of raw bytes with a known length, which may contain any value, including CR and 0.
// It returns as soon as the count is reached, without waiting for silence; on failure the buffer
// may be partly filled.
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

// Sends a command at most twice and returns 0 for an "ok". The line is repeated after silence, a
// read error or an answer that is neither "ok" nor busy; otherwise the result is -2 for a failed
// write, the read's code after a second failure, or -3 for a second wrong answer.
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
    // A busy instrument is not asked again: the warning is given, if one is installed, and -4
    // returned. The test for an empty answer keeps p + 1 inside the text.
    if (*p && std::strstr(p + 1, "in progr")) {
      if (g_line.busyWarning) g_line.busyWarning();
      return -4;
    }
    // "ok", lower-cased.
    if (*p && p[1] == 'k') return 0;
  }
  return -3;
}

// Repeats just for garbled replies, an empty one included, up to three sends in all; silence and
// errors are returned at once. A 0 means that a reply came, so callers still have to check its
// content.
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

// Address 0 deselects the instruments; the searches use it before or after their walk.
int SelectAddress(BusLink& link, int address) {
  char line[16];
  std::snprintf(line, sizeof line, "ADDR %d", address);
  return SendCommandLine(link, line) == 0 ? 1 : 0;
}

// Returns how many instruments of the model in force answered and writes their addresses in rising
// order. The list may be null when just the number matters; otherwise it needs room for 15.
int SearchAsciiDevices(BusLink& link, uint8_t* list) {
  // About 8 s on a silent line: no progress of its own, but a cancel of the
  // bus search it runs in ends this walk too.
  BusSearch search(link, false);
  // Starts the pause afresh, whatever an earlier exchange left here.
  g_line.lastActivity = link.Ticks();
  SelectAddress(link, 0);
  // The instruments need a second after being deselected.
  g_line.lastActivity = link.Ticks() + 1000;
  // The shorter mark of the 73 fits both of its variants, "QVL 73M" and "QVL 73I". The marks are
  // in upper case, hence the conversion of the lower-cased reply below.
  const char* mark = g_line.model == 1 ? "QVL 73" : "QVL 74C";
  int count = 0;
  char reply[148];
  for (int n = 1; n <= 15 && count < 15 && search.GoesOn(); ++n) {
    // A silent address, or one that does not identify itself, is skipped without ending the walk.
    if (!SelectAddress(link, n) || QueryLine(link, "IDN?", reply, sizeof reply) != 0) continue;
    for (char* c = reply; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    if (std::strstr(reply, mark)) {
      if (list) list[count] = static_cast<uint8_t>(n);
      ++count;
    }
  }
  // Leaves no instrument selected, so an operation after the search has to select its own address
  // first.
  SelectAddress(link, 0);
  return count;
}

// Function 0 with a negative range gives "SENS:Volt:DC:AUTO".
int SendSensRange(BusLink& link, int function, double range) {
  char range_text[48], line[96];
  RangePart(range_text, sizeof range_text, range);
  std::snprintf(line, sizeof line, "SENS:%s%s", MeasuringFunctionWord(g_line.model, function), range_text);
  return Acknowledged(link, line);
}

// As SendSensRange, with a fixed voltage range of 300 added: "SENS:FREQ:AUTO, VOLT:RANG 0.3E+3".
// SendMeasuringFunction uses it for frequency.
int SendSensRangeHv(BusLink& link, int function, double range) {
  char range_text[48], line[96];
  RangePart(range_text, sizeof range_text, range);
  std::snprintf(line, sizeof line, "SENS:%s%s, VOLT:RANG 0.3E+3", MeasuringFunctionWord(g_line.model, function),
                range_text);
  return Acknowledged(link, line);
}

int SendSensFunction(BusLink& link, int function, double range, int voltageClass) {
  char line[96];
  // Function 4 takes two lines: the TERMOC range first, then after 3 s the function itself with
  // ",TERMOC" at its end. If the first is refused, the second is not sent.
  if (function == 4) {
    std::snprintf(line, sizeof line, "SENS:TERMOC:Range %s", Number(range).text);
    if (!Acknowledged(link, line)) return 0;
    link.Wait(3000);
  }
  char tail[48];
  // For function 6 the test voltage takes the place of the range: on the 73I class 2 gives
  // "SENS:RES:HVOLT 250V".
  if (function == 6) std::snprintf(tail, sizeof tail, ":HVOLT %s", VoltageClassText(voltageClass));
  else RangePart(tail, sizeof tail, range);
  std::snprintf(line, sizeof line, "SENS:%s%s%s", MeasuringFunctionWord(g_line.model, function), tail,
                function == 4 ? ",TERMOC" : "");
  return Acknowledged(link, line);
}

int SendTempSensor(BusLink& link, int sensor) {
  char line[64];
  // Sensor 0 gives "SENS:TEMP:RTD PT100", sensor 5 "SENS:TEMP:TC E".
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

// Reports 1 whatever the instrument answers, so the result does not show whether the reset was
// accepted.
int ResetInstrument(BusLink& link) {
  SendCommandLine(link, "RST");
  return 1;
}

// Two lines, the time first; a refused time leaves the date unsent. The year goes out with two
// digits, 2024 as 24.
int SetClockLine(BusLink& link, const LineClock& clock) {
  char line[48];
  std::snprintf(line, sizeof line, "SET:TIME %02d:%02d:%02d", clock.hour, clock.minute, clock.second);
  if (!Acknowledged(link, line)) return 0;
  std::snprintf(line, sizeof line, "SET:DATE %02d.%02d.%02d", clock.day, clock.month, clock.year % 100);
  return Acknowledged(link, line);
}

// Sets the clock of each instrument that acknowledges its address, without asking for its model.
// Silent addresses are passed over, but a refused clock line ends the walk with 0.
int SetAllClocksLine(BusLink& link) {
  g_line.lastActivity = link.Ticks();
  int result = 1;
  for (int n = 1; n <= 15; ++n) {
    if (!SelectAddress(link, n)) continue;
    // Read anew for each instrument, because the walk itself takes seconds.
    const BusLink::LocalTime t = link.Now();
    if (!SetClockLine(link, LineClock{t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second})) {
      result = 0;
      // Leaves just the loop, so that the deselection below still happens.
      break;
    }
  }
  SelectAddress(link, 0);
  return result;
}

// Command and word are joined without anything between them, so a needed blank or colon has to be
// part of the command. A null counts as empty.
int SendTextPair(BusLink& link, const char* command, const char* word) {
  char line[96];
  std::snprintf(line, sizeof line, "%s%s", command ? command : "", word ? word : "");
  return Acknowledged(link, line);
}

int SendTextValue(BusLink& link, const char* command, double value) {
  char line[96];
  std::snprintf(line, sizeof line, "%s%s", command, Number(value).text);
  return Acknowledged(link, line);
}

// The numbers go out as start, end and then the three times, not in the order of the parameters.
// Function 2 with sensor 0 begins "SET:RAMP:FUNC T, TYPE PT100, START".
int SetRamp(BusLink& link, int function, int sensor, int mode, double t1, double t2, double t3, double start,
            double end) {
  char range[32], line[256];
  ProgramRange(range, sizeof range, function, sensor);
  std::snprintf(line, sizeof line, "SET:RAMP:FUNC %s%s, START %s, END %s, T1 %s, T2 %s, T3 %s,%s",
                Word(kProgramFunctions, 5, function), range, Number(start).text, Number(end).text, Number(t1).text,
                Number(t2).text, Number(t3).text, Word(kRampModes, 2, mode));
  return Acknowledged(link, line);
}

int SetInterval(BusLink& link, int function, int sensor, int mode, double t1, double count, double start,
                double end) {
  char range[32], line[256];
  ProgramRange(range, sizeof range, function, sensor);
  // The number of steps precedes the step time and is written like the other numbers, not as a
  // plain integer.
  std::snprintf(line, sizeof line, "SET:INT:FUNC %s%s, START %s, END %s, NUMS %s, T1 %s,%s",
                Word(kProgramFunctions, 5, function), range, Number(start).text, Number(end).text,
                Number(count).text, Number(t1).text, Word(kIntervalModes, 2, mode));
  return Acknowledged(link, line);
}

// The value goes out unchanged, so currents must arrive in amperes, as SendSource gives them.
// Sensor 0 in mode 2 gives "SOUR:TEMP:RTD PT100::VAL " and the number.
int SetSource(BusLink& link, int function, int sensor, double value) {
  char part[48], line[128];
  if (function == 0) std::snprintf(part, sizeof part, ":RANG 0.15E+2");
  else if (function == 1) part[0] = 0;
  else if (function == 2) std::snprintf(part, sizeof part, "%s%s:", sensor > 3 ? ":TC " : ":RTD ", SensorName(sensor));
  else std::snprintf(part, sizeof part, ",RANG 0-24");
  // A temperature source therefore has two colons before VAL.
  std::snprintf(line, sizeof line, "SOUR:%s%s%s%s", Word(kSourceFunctions, 5, function), part,
                function == 1 || function == 2 ? ":VAL " : ",VAL ", Number(value).text);
  const int r = Acknowledged(link, line);
  // Puts the last activity a second ahead, so that the next line, whoever sends it, waits about
  // 1.1 s.
  g_line.lastActivity = link.Ticks() + 1000;
  return r;
}

// Just the first field counts, so a unit after a blank is dropped: "12.5 v" is read as "12.5". An
// empty query reports 1 and leaves the value as the caller set it.
int QueryNumber(BusLink& link, const char* query, double* value) {
  if (!query || !*query) return 1;
  char reply[148], field[64];
  if (QueryLine(link, query, reply, sizeof reply) != 0) return 0;
  FirstField(reply, field, sizeof field);
  return ParseNumber(field, value, -1, DriverTextSet::kCalibrator);
}

// The value is 0 after a failure, so a caller may use it without testing the result.
int ReadOutput(BusLink& link, double* value) {
  *value = 0.0;
  double v = 0.0;
  if (!QueryNumber(link, "OUT?", &v)) return 0;
  *value = v;
  return 1;
}

// Compares the first field with the words regardless of case. An answer outside the list returns 0
// with the index at -1.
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
  // The 74C answers with four raw bytes, which the line reader could alter by lower-casing and
  // trimming; the 73I answers with text.
  if (g_line.model == 0) {
    g_line.firstByteLimit = kReplyFirstByteMs;
    if (!K74cSendLine(link, "STAT?")) return 0;
    return K74cGetBytes(link, bytes, 4) == 0 ? 1 : 0;
  }
  char reply[64];
  // At least six characters are needed for the three bytes taken from hex pairs: "0a1300" gives
  // 0x0a, 0x13 and 0. The fourth byte is not written for this model.
  if (QueryLine(link, "STAT?", reply, sizeof reply) != 0 || std::strlen(reply) <= 5) return 0;
  for (int k = 0; k < 3; ++k) {
    const int hi = HexDigit(reply[2 * k]), lo = HexDigit(reply[2 * k + 1]);
    if (hi < 0 || lo < 0) return 0;
    bytes[k] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return 1;
}

// Time of day and date come from two queries and are added as seconds. The result stays 0 when
// either fails.
int ReadClockLine(BusLink& link, int64_t* time) {
  *time = 0;
  char reply[50];
  double seconds = 0, date = 0;
  if (QueryLine(link, "TIME?", reply, sizeof reply) != 0 || !ParseTimeSpan(reply, &seconds, false)) return 0;
  if (QueryLine(link, "DATE?", reply, sizeof reply) != 0 || !ParseDate(reply, &date, DriverTextSet::kCalibrator))
    return 0;
  *time = static_cast<int64_t>(date) + static_cast<int64_t>(seconds);
  return 1;
}

// The fields come as function, then sensor or range, then the voltage class on the 73I, then the
// source. A 74C reply "vdc,15,vdc" gives function 0, range 15 and source 0. Once a reply has come
// the result is 1, and a field not understood leaves its default.
int ReadSettings(BusLink& link, int* function, int* sensor, double* range, int* source, int* voltageClass) {
  *function = -1;
  *sensor = -1;
  *range = -1.0;
  *source = 0;
  *voltageClass = 0;
  char reply[148];
  if (QueryLine(link, "SET?", reply, sizeof reply) != 0) return 0;
  const bool meter = g_line.model == 1;
  ReplyFields fields(reply);
  *function = fields.NextWord(meter ? kSettingWords73I : kSettingWords74C, 11);
  if (*function == (meter ? kTempSetting73I : kTempSetting74C)) {
    *sensor = fields.NextWord(kSensors, 14);
  } else {
    double value;
    // A field that is no number leaves the range at -1.
    if (fields.NextNumber(&value)) *range = value;
  }
  // This field is in the 73I's reply alone; reading it for the 74C would use up the source.
  if (meter) {
    const int v = fields.NextWord(kVoltageClasses, 4);
    if (v >= 0) *voltageClass = v;
  }
  const int s = fields.NextWord(kSourceReplyWords, 5);
  if (s >= 0) *source = s;
  return 1;
}

// Each field is required, the mode included. The outputs are filled as the fields are read, so
// after a 0 some may already have changed.
int ReadRamp(BusLink& link, int* function, int* sensor, int* mode, double* t1, double* t2, double* t3, double* start,
             double* end) {
  *function = -1;
  *sensor = -1;
  char reply[148];
  if (QueryLine(link, "READ:RAMP", reply, sizeof reply) != 0) return 0;
  ReplyFields fields(reply);
  if (!ReadProgramHead(fields, function, sensor)) return 0;
  // The order of the reply, which differs from that of the parameters.
  for (double* value : {start, end, t1, t2, t3})
    if (!fields.NextNumber(value)) return 0;
  const int m = fields.NextWord(kRampReplyModes, 2);
  if (m < 0) return 0;
  *mode = m;
  return 1;
}

int ReadInterval(BusLink& link, int* function, int* sensor, int* mode, double* t1, int* count, double* start,
                 double* end) {
  *function = -1;
  *sensor = -1;
  char reply[148];
  if (QueryLine(link, "READ:INT", reply, sizeof reply) != 0) return 0;
  ReplyFields fields(reply);
  if (!ReadProgramHead(fields, function, sensor)) return 0;
  // Read as a floating-point number like the other fields and then cut to an int; the range is
  // tested first, because converting a value that does not fit is undefined.
  double steps = 0;
  if (!fields.NextNumber(start) || !fields.NextNumber(end) || !fields.NextNumber(&steps)) return 0;
  // The instrument counts whole steps; a count no int can hold is not one.
  if (steps >= 2147483648.0 || steps <= -2147483649.0) return 0;
  *count = static_cast<int>(steps);
  if (!fields.NextNumber(t1)) return 0;
  // Unlike the ramp, a missing or unknown mode is no failure and counts as 0, "MAN".
  const int m = fields.NextWord(kIntervalModes, 2);
  *mode = m < 0 ? 0 : m;
  return 1;
}

}  // namespace family_i
