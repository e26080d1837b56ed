/*
 * Talks to bus meters in text commands and turns their answers into display values and memory
 * images. An exchange is a send through SendRaw, which paces and purges the line, then
 * ReadAnswerLine, which sorts the reply into none, OK, data or error. Queries run between
 * SelectAsciiDevice and DeselectAsciiDevices, because they carry no address of their own. g_line
 * keeps the time of the last traffic and the selection flag from call to call, and its Family
 * value diverts memory sizes and memory reads to the driver's function pointers. ReadAsciiMemory
 * gathers all records first and fills the image only after the last block has arrived.
 */
#include "protocols/line_protocol.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/text_helpers.h"

// QueryAsciiReading takes the first row whose keyword begins the answer, so a longer keyword must
// stand before its own beginning: RMili and RMega before R, TEMP F before TEMP. The degree sign is
// a separate literal because F and C are hex digits and would otherwise be read as part of the
// escape.
const LineFunctionRow kLineFunctionTable[13] = {
    {"VDC", "V DC", 1, -1, 0},      {"VAC", "V AC", 3, -1, 0},      {"IDC", "A DC", 4, -3, 0},
    {"IAC", "A AC", 33, -3, 0},     {"FREQ", "Hz", 12, 2, 0},       {"RMili", "Ohm", 37, -1, 0},
    {"RMega", "Ohm", 8, 7, 6},      {"R", "Ohm", 8, 2, 0},          {"SHOR", "Ohm v", 8, 2, 0},
    {"CAP", "F", 9, -12, -12},      {"D", "V D", 15, -1, 0},        {"TEMP F", "\xB0" "F", 36, 3, 0},
    {"TEMP", "\xB0" "C", 35, 3, 0},
};

// Rows are addressed by index, and FormatAsciiValue holds the row count 30 as a number, so an
// added row must be counted there too. Here as well longer keywords stand before their beginnings,
// such as VACDC before VAC and the FREQ_ rows before FREQ.
const LineFunctionRow kRecordFunctionTable[30] = {
    {"VDC", "V dc", 1, -1, 0},
    {"VACDC", "V acdc", 2, -1, 0},
    {"VAC", "V ac", 3, -1, 0},
    {"IDC", "A dc", 4, -3, 0},
    {"IACDC", "A acdc", 5, -3, 0},
    {"IAC", "A ac", 33, -3, 0},
    {"FREQ_VACDC", "Hz Vacdc", 70, 2, 0},
    {"FREQ_VAC", "Hz Vac", 69, 2, 0},
    {"FREQ_IACDC", "Hz Aacdc", 72, 2, 0},
    {"FREQ_IAC", "Hz Aac", 71, 2, 0},
    {"FREQ_CLIP_ACDC", "Hz Clip V\xBB" "Aacdc", 74, 2, 0},
    {"FREQ_CLIP_AC", "Hz Clip V\xBB" "Aac", 73, 2, 0},
    {"FREQ_ICLIP_ACDC", "Hz Clip Aac", 76, 2, 0},
    {"FREQ_ICLIP_AC", "Hz Clip Aacdc", 75, 2, 0},
    {"FREQ", "Hz", 12, 2, 0},
    {"RES", "Ohm", 8, 2, 0},
    {"BUZ", "Ohm", 8, 2, 0},
    {"DIO", "V Dio", 15, -1, 0},
    {"CAP", "F", 9, -9, 0},
    {"TEMP F", "\xB0" "F", 36, 3, 0},
    {"TEMP", "\xB0" "C", 35, 3, 0},
    {"DUTY", "%", 34, 2, 0},
    {"RSL", "Ohm Rsl", 38, 2, 0},
    {"LEN", "km", 39, 0, 0},
    {"VISO", "V Iso", 40, 2, 0},
    {"RISO", "MOhm Iso", 41, 5, 0},
    {"CLIP_DC", "Clip V\xBB" "Adc", 43, -1, 0},
    {"CLIP_ACDC", "Clip V\xBB" "Aacdc", 44, -1, 0},
    {"CLIP_AC", "Clip V\xBB" "Aac", 42, -1, 0},
    {"DB_VACDC", "dB acdc", 68, 0, 0},
};

// Chosen by selector 12 in FormatAsciiValue, which holds its row count 8. Its row numbers differ
// from those of the other tables: row 5 is R here but RMili in kLineFunctionTable.
const LineFunctionRow kShortFunctionTable[8] = {
    {"VDC", "V DC", 1, -1, 0}, {"VAC", "V AC", 3, -1, 0}, {"IDC", "A DC", 4, -3, 0}, {"IAC", "A AC", 33, -3, 0},
    {"FREQ", "Hz", 12, 2, 0},  {"R", "Ohm", 8, 2, 0},     {"SHOR", "Ohm", 8, 2, 0},  {"D", "V Dio", 15, -1, 0},
};

namespace {

// One state for all links. The code here keeps LastActivity and Selected up to date; the digit
// limit, the family and the driver's exports are set from outside through LineState().
LineProtocolState g_line;

// ReadAnswerLine stores no more than this, so a binary request for more bytes could not be filled
// and would end as kAnswerError.
constexpr int kMaxAnswer = 499;
// A line that never pauses and never ends is given up after this long.
constexpr uint32_t kAnswerLimitMs = 10000;

// A null link counts as no modem, so callers that need a link test for null separately.
bool Modem(BusLink* link) { return link && link->ConnectionType() == 1; }

// Takes 2500 ms off on a modem link, which lengthens every timeout measured with it by that much:
// the 500 ms wait for a first byte becomes 3000 ms. The result stays at 0 until the allowance is
// used up, so it never goes below zero and wraps.
uint32_t ElapsedSince(BusLink& link, uint32_t start) {
  uint32_t e = link.Ticks() - start;
  if (link.ConnectionType() == 1) e = e > 2500 ? e - 2500 : 0;
  return e;
}

std::string Upper(const char* s, size_t n) {
  std::string u(s, n);
  for (char& c : u) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return u;
}
bool Contains(const char* s, size_t n, const char* what) { return Upper(s, n).find(Upper(what, strlen(what))) != std::string::npos; }
bool BeginsWith(const char* s, const char* what) {
  const size_t n = strlen(what);
  return strlen(s) >= n && Upper(s, n) == Upper(what, n);
}

// Keeps ms of silence between the last traffic and the next command. The second loop condition
// bounds the wait to ms from now, whatever LastActivity holds.
void WaitSinceActivity(BusLink& link, uint32_t ms) {
  const uint32_t now = link.Ticks();
  // A tick count below the stored one, as after the 32-bit counter has wrapped, skips the pause.
  if (now < g_line.LastActivity) return;
  while (link.Ticks() - g_line.LastActivity < ms && link.Ticks() - now < ms) link.Idle();
}

// Returns 1 only when all bytes were accepted and the output queue has drained, so a caller may
// start timing the answer at once.
int SendRaw(BusLink* link, const uint8_t* bytes, int count) {
  if (!link || count <= 0) return 0;
  WaitSinceActivity(*link, 50);
  // Drops input left from an earlier exchange; otherwise ReadAnswerLine would take it for the
  // answer to this command.
  link->Purge();
  const uint32_t start = link->Ticks();
  const int written = link->Write(bytes, count);
  if (written != count) return 0;
  while (ElapsedSince(*link, start) < static_cast<uint32_t>(count) + 10) link->Idle();
  // The wait above allows about 1 ms a byte plus 10. The queue is then polled until it is empty or
  // 100 ms have passed since the start, and bytes still queued at that point make the send fail.
  int queued;
  for (;;) {
    queued = link->OutQueue();
    if (queued < 0) return 0;
    if (queued == 0 || ElapsedSince(*link, start) >= 100) break;
    link->Idle();
  }
  g_line.LastActivity = link->Ticks();
  return queued == 0 ? 1 : 0;
}

// An error text in a binary answer counts only where the answer is text up
// to it: a full block of data may contain "rror" by chance.
bool BinaryErrorText(const uint8_t* s, int n) {
  const std::string u = Upper(reinterpret_cast<const char*>(s), static_cast<size_t>(n));
  const size_t at = u.find("RROR");
  if (at == std::string::npos) return false;
  for (size_t i = 0; i < at; ++i)
    if (s[i] < 0x20 || s[i] > 0x7E) return false;
  return true;
}

void WaitMs(BusLink& link, uint32_t ms) { link.Wait(ms); }

}  // namespace

LineProtocolState& LineState() { return g_line; }
// The digit limit, the selection flag and the activity time return to 0; a digit limit has to be
// set again after this.
void ResetLineState() {
  const LineProtocolState wiring = g_line;
  g_line = LineProtocolState();
  g_line.Family = wiring.Family;
  g_line.FamilyR = wiring.FamilyR;
}

// The caller supplies the CR LF. The length comes from strlen and the text is cut at 255
// characters, so a command that may hold zero bytes must go through SendCmdBytes.
int SendCmdLine(BusLink* link, const char* format, ...) {
  if (!link) return 0;
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const int n = static_cast<int>(strlen(text));
  if (n == 0) return 0;
  LinkTrace(*link, "%ld wr <%s>\r\n", static_cast<long>(link->Ticks()), text);
  return SendRaw(link, reinterpret_cast<const uint8_t*>(text), n);
}

int SendCmdBytes(BusLink* link, const uint8_t* bytes, int count) {
  if (!link || count <= 0) return 0;
  LinkTrace(*link, "%ld wr < ", static_cast<long>(link->Ticks()));
  for (int i = 0; i < count; ++i) {
    LinkTrace(*link, "0x%02X", bytes[i]);
    if (isprint(bytes[i])) LinkTrace(*link, "(%c) ", bytes[i]);
    link->Trace(" ");
  }
  link->Trace(">\r\n");
  return SendRaw(link, bytes, count);
}

// A positive size asks for a text line, returned without its line end and zero-terminated. The
// buffer is cleared first, so after a failure it holds zeros rather than an old answer.
int ReadAnswerLine(BusLink* link, char* buffer, int size) {
  if (!link) return kAnswerError;
  const bool binary = size < 0;
  const int s = binary ? -size : size;
  if (s > 0) memset(buffer, 0, static_cast<size_t>(s));
  LinkTrace(*link, "%ld rd %c <", static_cast<long>(link->Ticks()), binary ? 'B' : 'A');
  uint8_t got[kMaxAnswer + 1];
  int length = 0;
  int received = 0;
  const uint32_t begin = link->Ticks();
  uint32_t start = begin;
  while (length < kMaxAnswer && link->Ticks() - begin < kAnswerLimitMs) {
    const uint32_t elapsed = ElapsedSince(*link, start);
    // The first byte may take 500 ms; after it a gap of 50 ms ends the answer. Each byte restarts
    // the gap, which is why the loop also has the overall limit.
    if (received == 0 ? elapsed >= 500 : elapsed >= 50) break;
    uint8_t byte;
    const int r = link->Read(&byte, 1);
    if (r < 0) return kAnswerError;
    if (r == 0) {
      link->Idle();
      continue;
    }
    ++received;
    if (isprint(byte))
      LinkTrace(*link, "%c", byte);
    else
      LinkTrace(*link, "0x%02X ", byte);
    // Bytes beyond the requested size are read and dropped, which takes the rest of an overlong
    // answer off the line.
    if (length < s) got[length++] = byte;
    start = link->Ticks();
    g_line.LastActivity = start;
    // In a binary answer 0x0A may be data, so a line feed ends it only once all s bytes are
    // stored. A text line ends at the first one.
    if (byte == '\n' && (!binary || length >= s)) break;
  }
  link->Trace(">\r\n");
  if (received == 0) {
    LinkTrace(*link, "%ld ANSW_NONE\r\n", static_cast<long>(link->Ticks()));
    return kAnswerNone;
  }
  if (binary) {
    // A short block is an error, not partial data, so callers may use all s bytes after
    // kAnswerData.
    if (length < s || BinaryErrorText(got, length)) return kAnswerError;
    memcpy(buffer, got, static_cast<size_t>(s));
    return kAnswerData;
  }
  while (length > 0 && (got[length - 1] == '\n' || got[length - 1] == '\r')) --length;
  // One closing dollar sign is taken off after the line end, so that callers can compare the text
  // exactly, as QueryAsciiReading does with "F".
  if (length > 0 && got[length - 1] == '$') --length;
  const int copy = length < s - 1 ? length : s - 1;
  if (copy > 0) memcpy(buffer, got, static_cast<size_t>(copy));
  if (s > 0) buffer[copy < 0 ? 0 : copy] = 0;
  const char* line = reinterpret_cast<const char*>(got);
  // Leaving out the first letter matches "Error" and "ERROR" alike. This test comes before the OK
  // test, so a line holding both counts as an error; an empty line counts as data.
  if (Contains(line, static_cast<size_t>(length), "rror")) return kAnswerError;
  if (length >= 2 && Upper(line, 2) == "OK") return kAnswerOk;
  return kAnswerData;
}

// Returns 0 when no known meter answers, 1 for a 74C, and for a 73 its software version times ten,
// with 2 for an unreadable version and 100 for one outside 2.0 to 9.0. Callers derive the command
// set and block size from this number.
int SelectAsciiDevice(BusLink* link, int address) {
  if (!link || Modem(link)) return 0;
  if (address == 0) {
    // Address 0 releases the meters. No answer is awaited, so the command is simply sent twice.
    g_line.Selected = 0;
    for (int i = 0; i < 2; ++i)
      if (!SendCmdLine(link, "ADDR 0\r\n")) return 0;
    return 1;
  }
  // The first selection after a release gets two tries, later ones a single try. This keeps a walk
  // over many addresses short where no meter answers.
  const int tries = g_line.Selected ? 1 : 2;
  g_line.Selected = 1;
  const int lineAddress = address == 10 ? 15 : address;
  char answer[100];
  for (int t = 0; t < tries; ++t) {
    if (!SendCmdLine(link, "ADDR %d\r\n", lineAddress)) return 0;
    if (ReadAnswerLine(link, answer, sizeof answer) != kAnswerOk) continue;
    if (!SendCmdLine(link, "IDN?\r\n")) continue;
    if (ReadAnswerLine(link, answer, sizeof answer) != kAnswerData) continue;
    const size_t n = strlen(answer);
    if (Contains(answer, n, "QVL 74C")) return 1;
    if (Contains(answer, n, "QVL 73")) {
      const size_t at = Upper(answer, n).find("SW:");
      if (at == std::string::npos) return 0;
      double version = 0;
      if (sscanf(answer + at + 3, "%lf", &version) != 1) return 2;
      if (version < 2.0 || version > 9.0) return 100;
      // The 0.1 keeps a product just below a whole number from being cut to the next lower one:
      // "SW:4.3" gives 43.
      return static_cast<int>(version * 10 + 0.1);
    }
  }
  return 0;
}

// The pause and the purge discard whatever a meter still sends after its release, so the next
// exchange starts with an empty input.
void DeselectAsciiDevices(BusLink* link) {
  if (!link || Modem(link)) return;
  SelectAsciiDevice(link, 0);
  WaitMs(*link, 50);
  link->Purge();
}

// Works on decimal digits instead of the double, so digits given up are cut off, not rounded.
int FormatValueWord(const char* word, char* out, int lowestPower, int powerOffset, int leadingDigitLimit) {
  out[0] = 0;
  char* end = nullptr;
  const double value = strtod(word, &end);
  // "nan", "inf" and values beyond a double are no reading either.
  if (end == word || !std::isfinite(value)) return 0;
  // Six significant digits, as the C library's ecvt gives them.
  char digits[32];
  snprintf(digits, sizeof digits, "%.5e", value < 0 ? -value : value);
  // m becomes the six digits without the point: 15.1234 prints as "1.51234e+01" and gives 151234.
  long m = 0;
  const char* d = digits;
  for (; *d && *d != 'e'; ++d)
    if (isdigit(static_cast<unsigned char>(*d))) m = m * 10 + (*d - '0');
  int point = value == 0 || !*d ? 0 : ReadBoundedInteger(d + 1, 8) + 1;
  // With limit 6, 72.3456 has m = 723456, which becomes 72345 with the exponent one higher, and
  // the text is "0.72345E2".
  if ((leadingDigitLimit == 3 && m > 300000) || (leadingDigitLimit == 6 && m > 600000)) {
    m /= 10;
    ++point;
  }
  // The exponent for one digit before the point. With offset 6, 15.1234 gets 1 + 6 = 7; with
  // offset 0 and lowest power 2, its exponent 1 is raised to 2 and the text is "0.15123E2".
  int e = point - 1 + powerOffset;
  while (e < lowestPower) {
    m /= 10;
    ++e;
  }
  char result[64];
  snprintf(result, sizeof result, "%s%ld.%05ldE%d", value < 0 ? "-" : "", m / 100000, m % 100000, e);
  // Holds the text to 17 characters and the zero, the 18 bytes that out must offer.
  result[17] = 0;
  strcpy(out, result);
  return 1;
}

// The selector picks the table that row refers to: 12 the short one, the others from 2 to 15 the
// record table, anything else the live table. out stays empty for a row outside the table or a
// text that is no number.
void FormatAsciiValue(char* text, char* out, int row, int selector) {
  out[0] = 0;
  const LineFunctionRow* table = kLineFunctionTable;
  int rows = 13;
  if (selector == 12) {
    table = kShortFunctionTable;
    rows = 8;
  } else if (selector >= 2 && selector <= 15) {
    table = kRecordFunctionTable;
    rows = 30;
  }
  if (row < 0 || row >= rows) return;
  // Trim blanks in place.
  char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  memmove(text, p, strlen(p) + 1);
  size_t n = strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' || text[n - 1] == '\n')) text[--n] = 0;
  if (n == 0) return;
  // The overload words are compared as text after trimming, so only this exact spelling becomes
  // OL; another spelling of the same value would be formatted as a number.
  if (strcmp(text, "0.320000E+38") == 0) {
    strcpy(out, "OL");
    return;
  }
  if (strcmp(text, "-0.320000E+38") == 0) {
    strcpy(out, "-OL");
    return;
  }
  if (strcmp(text, "0.000000E+00") == 0) return;
  FormatValueWord(text, out, table[row].LowestPower, table[row].PowerOffset, g_line.LeadingDigitLimit);
}

// Needs a selected meter. out is written only after the value has been received, so on 0 it is
// untouched, while state may already hold the function. With 1, out may still be empty if the word
// could not be formatted.
int QueryAsciiReading(BusLink* link, char* out, LiveReadingState* state) {
  char answer[50];
  if (!SendCmdLine(link, "SET?\r\n") || ReadAnswerLine(link, answer, 49) != kAnswerData) return 0;
  int row = -1;
  for (int r = 0; r < 13 && row < 0; ++r)
    if (BeginsWith(answer, kLineFunctionTable[r].Keyword)) row = r;
  if (row < 0) return 0;
  state->Function = kLineFunctionTable[row].Function;
  // The unit is asked separately because the keyword alone may not tell it. row stays on the TEMP
  // entry, which has the same powers as TEMP F, so the value is formatted alike.
  if (state->Function == 35) {
    if (!SendCmdLine(link, "TEMP:UNIT?\r\n") || ReadAnswerLine(link, answer, 49) != kAnswerData) return 0;
    if (strcmp(answer, "F") == 0) state->Function = 36;
  }
  if (!SendCmdLine(link, "VAL?\r\n") || ReadAnswerLine(link, answer, 49) != kAnswerData) return 0;
  FormatAsciiValue(answer, out, row, -1);
  return 1;
}

// Releases the meter whether or not the query succeeded. state is reset on each call except on a
// null or modem link, where it is left alone.
int ReadAsciiValue(BusLink* link, int address, char* out, LiveReadingState* state) {
  if (!link || Modem(link)) return 0;
  *state = LiveReadingState();
  WaitMs(*link, 50);
  int r = 0;
  if (SelectAsciiDevice(link, address)) r = QueryAsciiReading(link, out, state);
  DeselectAsciiDevices(link);
  return r;
}

void ClearAsciiMemories(BusLink* link) {
  if (!link || Modem(link)) return;
  // Part of the memory clearing's search: a cancel there ends this walk too.
  BusSearch search(*link, false);
  WaitMs(*link, 50);
  // Clears the selection flag, so address 1 gets two tries and the following addresses one each.
  SelectAsciiDevice(link, 0);
  char answer[51];
  for (int a = 1; a <= 15 && search.GoesOn(); ++a) {
    const int r = SelectAsciiDevice(link, a);
    // 43 stands for software 4.3. A 74C and a 73 from that version on take the delete command, as
    // does a version outside the range (100); older or unreadable ones (2 to 42) get the two
    // commands below.
    if (r == 1 || r >= 43) {
      SendCmdLine(link, "DEL:MEM\r\n");
    } else if (r >= 2) {
      SendCmdLine(link, "DEB:WFL 0x30C,1,0xFF\r\n");
      SendCmdLine(link, "RST\r\n");
    }
    // The answer is read only to take it off the line before the next selection; its kind does not
    // matter.
    if (r != 0) ReadAnswerLine(link, answer, 50);
  }
  DeselectAsciiDevices(link);
}

namespace {

// A 73 is treated as a single record and not asked. A 74C answers with two bytes, high byte first:
// 01 04 means 260 records.
int RecordCount(BusLink* link, int model, int* records) {
  if (model != 1) {
    *records = 1;
    return 1;
  }
  char answer[2];
  if (!SendCmdLine(link, "RECN:MEM?\r\n") || ReadAnswerLine(link, answer, -2) != kAnswerData) return 0;
  *records = static_cast<uint8_t>(answer[0]) * 256 + static_cast<uint8_t>(answer[1]);
  return 1;
}

// "INFO:RECN" with the two bytes of k: the record's start address and size.
int RecordInfo(BusLink* link, int k, int32_t* start, int32_t* size) {
  const uint8_t cmd[14] = {'I', 'N', 'F', 'O', ':', 'R', 'E', 'C', 'N', ' ', static_cast<uint8_t>(k / 256),
                           static_cast<uint8_t>(k % 256), '\r', '\n'};
  uint8_t answer[12];
  // The command can hold zero bytes, as record 1 is sent as 00 01, so it is sent by count. Start
  // and size follow as three bytes each, high byte first, from offset 6: 01 F4 00 is 128000.
  if (!SendCmdBytes(link, cmd, 14) || ReadAnswerLine(link, reinterpret_cast<char*>(answer), -12) != kAnswerData)
    return 0;
  *start = (answer[6] << 16) | (answer[7] << 8) | answer[8];
  *size = (answer[9] << 16) | (answer[10] << 8) | answer[11];
  // Three bytes can express up to 16777215; the cap bounds how much a single record can make
  // ReadAsciiMemory fetch.
  if (*size > kMaxRecordSize) *size = kMaxRecordSize;
  return 1;
}

}  // namespace

// size is 0 whenever the result is 0. A modem link also gives size 0 but returns 1, so a caller
// cannot tell it from an empty memory.
int ReadAsciiMemSize(BusLink* link, int address, int32_t* size) {
  *size = 0;
  if (g_line.Family == kLineFamilyR) {
    if (!g_line.FamilyR.MemInf) return 0;
    const int n = g_line.FamilyR.MemInf(address);
    if (n < 0) return 0;
    *size = n;
    return 1;
  }
  if (!link) return 0;
  if (Modem(link)) return 1;
  WaitMs(*link, 50);
  const int model = SelectAsciiDevice(link, address);
  if (!model) {
    DeselectAsciiDevices(link);
    return 0;
  }
  int records = 0;
  if (!RecordCount(link, model, &records)) {
    DeselectAsciiDevices(link);
    return 0;
  }
  for (int k = 1; k <= records; ++k) {
    int32_t start = 0, recordSize = 0;
    if (!RecordInfo(link, k, &start, &recordSize)) {
      DeselectAsciiDevices(link);
      *size = 0;
      return 0;
    }
    *size += recordSize;
  }
  DeselectAsciiDevices(link);
  return 1;
}

namespace {

// The meter's date ("%d.%d.%d": year, month, day) and time answers: all six
// fields read and in range. The year must be at most 30 or at least 90: a
// meter that answers with four digits (2026) passes, and the image keeps
// the last two.
struct MeterClock {
  int year, month, day, hour, minute, second;
};
// The fields are compared only after both scans have filled them, so an incomplete answer never
// leads to a test of unset values. The day is checked against 31 for every month.
bool ParseMeterClock(const char* date, const char* time, MeterClock* c) {
  return sscanf(date, "%d.%d.%d", &c->year, &c->month, &c->day) == 3 &&
         sscanf(time, "%d:%d:%d", &c->hour, &c->minute, &c->second) == 3 && c->day >= 1 && c->day <= 31 &&
         c->month >= 1 && c->month <= 12 && c->year >= 0 && (c->year <= 30 || c->year >= 90) && c->hour >= 0 &&
         c->hour <= 23 && c->minute >= 0 && c->minute <= 59 && c->second >= 0 && c->second <= 59;
}

// The image head: "K74C01", the total length, the time block (the PC's time
// of the reading, then the meter's 14 clock digits) and the identification
// with its zero; kTextImageHead + strlen(idn) + 1 bytes at p.
void WriteTextImageHead(uint8_t* p, uint32_t length, const BusLink::LocalTime& pc, const MeterClock& c,
                        const char* idn) {
  memcpy(p, "K74C01", 6);
  // Little-endian, unlike the addresses and sizes in the meter's own answers.
  for (int i = 0; i < 4; ++i) p[6 + i] = static_cast<uint8_t>(length >> (8 * i));
  uint8_t* t = p + 10;
  memset(t, 0, kTextImageHead - 10);
  t[0] = static_cast<uint8_t>(pc.Hour);
  t[1] = static_cast<uint8_t>(pc.Minute);
  t[2] = static_cast<uint8_t>(pc.Second);
  t[3] = static_cast<uint8_t>((pc.Millisecond % 1000) / 10);
  const int yy = c.year % 100;
  // Each number is stored units first, one digit a byte: 12:34:56 becomes 6 5 4 3 2 1 after the
  // two zeros. The block begins at offset 18 of the image.
  const uint8_t digits[14] = {0,
                              0,
                              static_cast<uint8_t>(c.second % 10),
                              static_cast<uint8_t>(c.second / 10),
                              static_cast<uint8_t>(c.minute % 10),
                              static_cast<uint8_t>(c.minute / 10),
                              static_cast<uint8_t>(c.hour % 10),
                              static_cast<uint8_t>(c.hour / 10),
                              static_cast<uint8_t>(c.month % 10),
                              static_cast<uint8_t>(c.month / 10),
                              static_cast<uint8_t>(c.day % 10),
                              static_cast<uint8_t>(c.day / 10),
                              static_cast<uint8_t>(yy % 10),
                              static_cast<uint8_t>(yy / 10)};
  memcpy(t + 8, digits, 14);
  memcpy(p + kTextImageHead, idn, strlen(idn) + 1);
}

// The record markers of the family R models, by model index.
const char* const kFamilyRMarkers[14] = {"RECVXL:\r\n", "RECVQA:\r\n", "RECVQB:\r\n", "RECVQC:\r\n", "RECVQD:\r\n",
                                         "RECVQF:\r\n", "RECVQG:\r\n", "RECVQH:\r\n", "RECVQ4:\r\n", "RECVQJ:\r\n",
                                         "RECVQK:\r\n", "RECVMV:\r\n", "RECVMP:\r\n", "RECVQL:\r\n"};
// Every marker in the table has this length, and the copy takes no terminating zero. A marker of
// another length would break the head size computed in ReadFamilyRMemory.
constexpr int kMarkerLength = 9;

// A family R meter's memory through the driver: the head with its marker
// (n + 54 bytes, n the identification's length), then what MEMREAD appends.
int ReadFamilyRMemory(BusLink* link, int address, std::vector<uint8_t>* image, MemProgress progress) {
  const FamilyRMemoryExports& x = g_line.FamilyR;
  int32_t total = 0;
  ReadAsciiMemSize(link, address, &total);
  if (!x.MemRead || !x.GetIdTime) return 0;
  char idn[257] = "", date[21] = "", time[21] = "";
  if (!x.GetIdTime(address, idn, date, time)) return 0;
  // Ends the texts even if the driver fills all 256 or 20 characters without a zero.
  idn[256] = date[20] = time[20] = 0;
  const BusLink::LocalTime pc = link ? link->Now() : BusLink::LocalTime();
  MeterClock clock;
  if (!ParseMeterClock(date, time, &clock)) return 0;
  const size_t head = kTextImageHead + strlen(idn) + 1 + kMarkerLength;
  // The head is only reserved here, since the driver appends behind it. Its length field and
  // marker depend on the final size and the model, which are known only after MemRead.
  std::vector<uint8_t> data(head, 0);
  int model = -1;
  if (!x.MemRead(address, &model, &data, progress) || data.size() < head || model < 0 || model > 13) return 0;
  WriteTextImageHead(data.data(), static_cast<uint32_t>(data.size()), pc, clock, idn);
  memcpy(data.data() + head - kMarkerLength, kFamilyRMarkers[model], kMarkerLength);
  // The image is handed over only at the end, so after a failure it stays empty.
  image->swap(data);
  return 1;
}

}  // namespace

int ReadAsciiMemory(BusLink* link, int address, std::vector<uint8_t>* image, MemProgress progress) {
  image->clear();
  if (Modem(link)) return 0;
  // Comes before the null test because the driver needs no link; without one the PC time is left
  // at its default.
  if (g_line.Family == kLineFamilyR) return ReadFamilyRMemory(link, address, image, progress);
  if (!link) return 0;
  int32_t total = 0;
  // Used only for the progress fraction, so a failure is not fatal. The call releases the meter
  // again, hence the new selection below.
  ReadAsciiMemSize(link, address, &total);
  const int model = SelectAsciiDevice(link, address);
  char idn[1000], date[1000], time[1000];
  if (!model || !SendCmdLine(link, "IDN?\r\n") || ReadAnswerLine(link, idn, 999) != kAnswerData ||
      !SendCmdLine(link, "DATE?\r\n") || ReadAnswerLine(link, date, 999) != kAnswerData ||
      !SendCmdLine(link, "TIME?\r\n") || ReadAnswerLine(link, time, 999) != kAnswerData) {
    DeselectAsciiDevices(link);
    return 0;
  }
  const BusLink::LocalTime pc = link->Now();
  MeterClock clock;
  if (!ParseMeterClock(date, time, &clock)) {
    DeselectAsciiDevices(link);
    return 0;
  }
  const int idnLength = static_cast<int>(strlen(idn));
  std::vector<uint8_t> data;
  int error = 0;
  int records = 0, k = 0;
  if (!RecordCount(link, model, &records)) error = 1;
  for (k = 1; k <= records && !error; ++k) {
    int32_t start = 0, size = 0;
    if (!RecordInfo(link, k, &start, &size)) {
      error = 1;
      break;
    }
    // A record starting beyond this address is left out without an error, and the remaining
    // records are still read.
    if (start > 1024000) continue;
    static const char kMarker73[] = "RECK73:\r\n";
    if (model != 1) data.insert(data.end(), kMarker73, kMarker73 + 9);
    // The block size must fit the answer buffer of 128 and the single length byte of the command.
    // A record of 300 bytes is read as 128, 128 and 44 from a 74C, and as 105, 105 and 90 from a
    // 73.
    const int chunkMax = model == 1 ? 128 : 105;
    int32_t done = 0;
    while (done < size) {
      const int chunk = size - done > chunkMax ? chunkMax : size - done;
      const int32_t at = start + done;
      uint8_t cmd[13];
      int n;
      if (model == 1) {
        const uint8_t c[13] = {'R', 'M', 'E', 'M', ' ', static_cast<uint8_t>(at >> 16), static_cast<uint8_t>(at >> 8),
                               static_cast<uint8_t>(at), ',', static_cast<uint8_t>(chunk), '?', '\r', '\n'};
        memcpy(cmd, c, 13);
        n = 13;
      } else {
        const uint8_t c[12] = {'R', 'F', 'L', ' ', static_cast<uint8_t>(at >> 16), static_cast<uint8_t>(at >> 8),
                               static_cast<uint8_t>(at), ',', static_cast<uint8_t>(chunk), '?', '\r', '\n'};
        memcpy(cmd, c, 12);
        n = 12;
      }
      char answer[128];
      // There is no second try: one missing or short block gives up the whole reading, so an image
      // never has a gap.
      if (!SendCmdBytes(link, cmd, n) || ReadAnswerLine(link, answer, -chunk) != kAnswerData) {
        error = 2;
        break;
      }
      data.insert(data.end(), answer, answer + chunk);
      done += chunk;
      if (data.size() > static_cast<size_t>(kMaxTextImageData)) {
        error = 5;
        break;
      }
      link->PumpMessages();
      // data also counts the 9-byte marker that total lacks, so the fraction can pass 1 and is
      // limited below. With an unknown total it is 1 from the first block.
      const double fraction = total > 0 ? static_cast<double>(data.size()) / total : 1.0;
      if (progress && progress(address, fraction > 1 ? 1.0 : fraction)) {
        error = 4;
        break;
      }
    }
  }
  DeselectAsciiDevices(link);
  // Every failure and a cancel by progress end here with the meter released and the image still
  // empty.
  if (error) {
    LinkTrace(*link, "k75 mread err=%d rec=%d of %d", error, k, records);
    return 0;
  }
  if (data.empty()) return 1;
  // The image: "K74C01", its length, the time block, the identification and
  // the records; the length counts every byte, the model 73 marker included.
  const uint32_t length = static_cast<uint32_t>(kTextImageHead + idnLength + 1 + data.size());
  image->assign(length, 0);
  uint8_t* p = image->data();
  WriteTextImageHead(p, length, pc, clock, idn);
  memcpy(p + kTextImageHead + idnLength + 1, data.data(), data.size());
  return 1;
}
