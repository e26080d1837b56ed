/*
 * Turns set-up actions into command lines and questions for the meter that OpenPortSel selected
 * last, and turns the replies into numbers or display text. Settings go through VxlDeviceCommand,
 * which maps the link's 0 for success to 1, while queries go to VXL_Question and are then parsed
 * here. Only SetDeviceClock selects its device itself; for the rest the caller must have done so.
 * Results are 1 for success and 0 for failure.
 */
#include "drivers/family_r/vxl_device_commands.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/driver_text.h"
#include "common/platform.h"
#include "common/text_helpers.h"
#include "drivers/family_r/vxl_link.h"
#include "drivers/family_r/vxl_settings.h"

namespace {

const char kDisplayable[] = "ABCDEFGHIJKLMNOPRSTUVWY1234567890- ";
// Runs parallel to kDisplayable: PersonalizeFilter finds a character there and takes the one at
// the same index here, so both must keep equal length and order.
const char kDisplayForms[] = "AbCdEFGHIJKLMnOPrStUVWy1234567890- ";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int VxlDeviceCommand(const char* text) {
  // The simulated meters of the demonstration carry out every command.
  if (VxlLink().PortCode < 0) return 1;
  return VXL_Sendparam(text) == 0 ? 1 : 0;
}

int SetDeviceClock(int address) {
  if (address < 1 || address > 15 || VxlLink().PortCode < 0) return 1;
  // OpenPortSel returns the model index, and 0 is a valid model, so only a negative result means
  // failure.
  if (OpenPortSel(address) < 0) return 0;
  // The meter's clock starts its second when the time arrives: send it right
  // after the PC's wall clock began a new second. The wait ends after 1.1 s
  // of the tick counter whatever the wall clock does.
  VxlWallClock now = SetupHost().LocalTime();
  const int second = now.Second;
  const uint32_t start = PlatformTickCount();
  while (now.Second == second && PlatformTickCount() - start < 1100) now = SetupHost().LocalTime();
  char text[64];
  snprintf(text, sizeof text, "SET:TIME %02d:%02d:%02d", now.Hour, now.Minute, now.Second);
  if (!VxlDeviceCommand(text)) return 0;
  // Date and time come from the same clock reading, so midnight passing between the two commands
  // cannot mix two days.
  snprintf(text, sizeof text, "SET:DATE %02d.%02d.%02d", now.Year % 100, now.Month, now.Day);
  return VxlDeviceCommand(text);
}

int ReadDeviceClock(int64_t* seconds) {
  char timeText[64], dateText[64];
  int h, m, s, y, mo, d;
  if (VXL_Question("TIME?", timeText, sizeof timeText) != 0 || !ParseTime(timeText, &h, &m, &s)) return 0;
  if (VXL_Question("DATE?", dateText, sizeof dateText) != 0 || !ParseDate(dateText, &y, &mo, &d)) return 0;
  *seconds = SecondsFromCalendar(y, mo - 1, d, h, m, s);
  return 1;
}

// For "44 00 00 00" the first byte 0x44 has bits 2 and 6 set, so both outputs become 1. On a 0
// return neither output has been written.
int ParseStatusFlags(const char* reply, int model, int* store, int* relative) {
  if (!reply) return 0;
  const int needed = model == 10 ? 5 : 4;
  int bytes[8];
  int count = 0;
  const char* p = reply;
  while (*p && count < 8) {
    if (HexValue(*p) < 0) {
      ++p;
      continue;
    }
    // A run of hexadecimal digits: one byte per pair, a single digit alone.
    const char* start = p;
    while (HexValue(*p) >= 0) ++p;
    int length = static_cast<int>(p - start);
    if (length == 1) {
      bytes[count++] = HexValue(*start);
      continue;
    }
    for (int i = 0; i + 1 < length && count < 8; i += 2)
      bytes[count++] = HexValue(start[i]) * 16 + HexValue(start[i + 1]);
    // An odd run longer than one digit, such as "123", has no clear split into bytes, so the whole
    // reply is refused.
    if (length % 2) return 0;
  }
  if (count < needed) return 0;
  const int flags = bytes[model == 10 ? 3 : 0];
  *relative = (flags >> 2) & 1;
  *store = (flags >> 6) & 1;
  return 1;
}

int ReadStatusFlags(int model, int* store, int* relative) {
  char reply[200];
  if (VXL_Question("STAT?", reply, sizeof reply) != 0) return 0;
  return ParseStatusFlags(reply, model, store, relative);
}

int ReadBatteryText(char* out, int size) {
  char reply[100];
  double volts = 0;
  // Only the leading number counts, so a unit after it does no harm: "8.97 V" becomes "9.0 V".
  if (VXL_Question("BATT?", reply, sizeof reply) != 0 || sscanf(reply, "%lf", &volts) != 1) return 0;
  snprintf(out, size, "%.1f V", volts);
  return 1;
}

int ReadSoftwareText(char* out, int size) {
  char reply[1000];
  if (VXL_Question("IDN?", reply, sizeof reply) != 0) return 0;
  const char* sw = strstr(reply, ",SW:");
  if (!sw) return 0;
  CopyBounded(out, sw + 4, size);
  TrimBlanks(out);
  return 1;
}

int ReadMemoryText(char* out, int size) {
  char reply[100];
  double percent = 0;
  if (VXL_Question("OCC:MEM?", reply, sizeof reply) != 0 || sscanf(reply, "%lf", &percent) != 1) return 0;
  snprintf(out, size, "%.1f %%", percent);
  return 1;
}

void PersonalizeFilter(const char* text, int caret, char* out, int size, int* newCaret) {
  int n = 0, place = 0;
  for (int i = 0; text[i] && n < size - 1; ++i) {
    char c = static_cast<char>(toupper(static_cast<unsigned char>(text[i])));
    const char* at = c ? strchr(kDisplayable, c) : nullptr;
    const bool keep = at && !(c == ' ' && n == 0);
    if (keep) out[n++] = kDisplayForms[at - kDisplayable];
    // The new caret is the number of kept characters before the old one: "xab" with caret 2 loses
    // the x, gives "Ab" and caret 1.
    if (i < caret && keep) ++place;
  }
  out[n] = 0;
  if (newCaret) *newCaret = place;
}

int SendPersonalText(const char* text) {
  char shown[16];
  CopyBounded(shown, text ? text : "", 7);
  TrimBlanks(shown);
  char line[32];
  snprintf(line, sizeof line, "SET:TOFF %-6s", shown);
  // The chain stops at the first failure, so the meter is switched off only after it confirmed the
  // text. "OFF" has to stay last.
  return VxlDeviceCommand(line) && VxlDeviceCommand("IR:ON") && VxlDeviceCommand("OFF");
}
