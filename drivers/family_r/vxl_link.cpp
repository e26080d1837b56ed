/*
 * Finds the family's meters on serial ports and exchanges framed lines with them. ScanDevicePorts
 * opens the candidate ports, identifies each meter and fills the device table in VxlLink(), sorted
 * by bus address. OpenPortSel then picks an entry, and the send and receive functions work on that
 * selection. A request is framed by VxlFrameLine and written by WriteFramed; VXL_GetLine undoes
 * the framing and checks the reply. VXL_Sendparam, VXL_Question and VXL_QueryBytes wrap such an
 * exchange in retries. Selection, time limit and last error are shared state, so one exchange must
 * end before another begins.
 */
#include "drivers/family_r/vxl_link.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "common/platform.h"
#include "common/text_helpers.h"

namespace {

// Without a platform (native tests that set none) no port can be found.
class NoPorts : public VxlPortSystem {
 public:
  int FindCandidates(const int*, int*, int) override { return 0; }
  VxlPort* Open(int, int) override { return nullptr; }
  void Close(VxlPort*) override {}
};
NoPorts g_noPorts;
// Never null: SetVxlPortSystem puts g_noPorts in place of a null, so the calls through it need no
// check.
VxlPortSystem* g_system = &g_noPorts;

constexpr uint32_t kShortLimit = 200;  // "IDN?", "ADDR?" and binary requests
constexpr uint32_t kLongLimit = 2000;
// Payload stops being added once the framed length reaches this. The last byte may take it to
// 1991, and '$', a stuffed check byte and CR LF make 1996 at most, which fits the callers' buffers
// of kLineRoom + 8.
constexpr int kMaxStuffed = 1990;
constexpr int kLineRoom = 2000;

// The identification strings of the family's meters, one row per model
// index. The article codes are those printed on the meters; row 11 (the
// energy logger) also answers with its 15-character model name.
const char* const kModel0[] = {"RV210", "RV211", nullptr};
const char* const kModel1[] = {"RV220", nullptr};
const char* const kModel2[] = {"RV230", nullptr};
const char* const kModel3[] = {"RV240", "RV241", nullptr};
const char* const kModel4[] = {"RV310", nullptr};
const char* const kModel5[] = {"RV320", nullptr};
const char* const kModel6[] = {"RV330", nullptr};
const char* const kModel7[] = {"RV340", nullptr};
const char* const kModel8[] = {"RV410", nullptr};
const char* const kModel9[] = {"RV420", nullptr};
const char* const kModel10[] = {"RV510", nullptr};
const char* const kModel11[] = {"RV610", "ENERGY LOGGER E", nullptr};
const char* const kModel12[] = {"RV620", nullptr};
const char* const kModel13[] = {"RV350", nullptr};
// The row position is the model index that the rest of the code compares with, such as 8, 9 and
// 11, so rows must not be reordered. Each row needs its closing nullptr, because the search runs
// until it meets one.
const char* const* const kModelRows[kVxlModelCount] = {kModel0, kModel1, kModel2,  kModel3,  kModel4,
                                                       kModel5, kModel6, kModel7,  kModel8,  kModel9,
                                                       kModel10, kModel11, kModel12, kModel13};

// Gives null when nothing is selected or the selected entry has no open port, so the senders and
// VXL_GetLine can refuse before touching a port.
VxlDevice* SelectedDevice() {
  VxlLinkState& link = VxlLink();
  if (link.Selected < 0 || link.Selected >= kVxlMaxDevices) return nullptr;
  VxlDevice* device = &link.Devices[link.Selected];
  return device->Port ? device : nullptr;
}

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (toupper(static_cast<unsigned char>(*a)) != toupper(static_cast<unsigned char>(*b))) return false;
  // The loop ends as soon as one text does; they are equal only if both ended, so "IDN" does not
  // match "IDN?".
  return *a == *b;
}

bool HasLeadingText(const char* text, const char* prefix) {
  while (*text >= 1 && *text <= 32) ++text;
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

int WriteFramed(VxlDevice* device, const uint8_t* framed, int count) {
  VxlLinkState& link = VxlLink();
  // Whatever is left of an earlier reply is thrown away first, or it would be read as the answer
  // to this request.
  device->Port->Purge();
  g_system->Lamp(1);
  int written = device->Port->Write(framed, count);
  link.LastActivity = PlatformTickCount();
  return written == count ? 1 : 0;
}

void TraceSentBytes(const uint8_t* framed, int count) {
  VxlTrace("> all=<");
  for (int i = 0; i < count; ++i) VxlTrace("%02X ", framed[i]);
  VxlTrace(">\r\n");
}

}  // namespace

// Returns the previous system so that a caller can put it back later.
VxlPortSystem* SetVxlPortSystem(VxlPortSystem* system) {
  VxlPortSystem* old = g_system;
  g_system = system ? system : &g_noPorts;
  return old;
}

VxlLinkState& VxlLink() {
  static VxlLinkState state;
  return state;
}

void VxlTrace(const char* format, ...) {
  FILE* file = VxlLink().Trace;
  if (!file) return;
  va_list args;
  va_start(args, format);
  vfprintf(file, format, args);
  va_end(args);
}

void VxlWait(uint32_t milliseconds) {
  // The unsigned difference stays right when the tick counter wraps past zero. The wait is a busy
  // loop that blocks the caller for its whole length.
  uint32_t start = PlatformTickCount();
  while (PlatformTickCount() - start < milliseconds) {
  }
}

const char* const* VxlModelStrings(int model) {
  return model >= 0 && model < kVxlModelCount ? kModelRows[model] : nullptr;
}

int VxlModelOfIdentity(const char* reply) {
  for (int model = 0; model < kVxlModelCount; ++model)
    for (const char* const* s = kModelRows[model]; *s; ++s)
      if (strstr(reply, *s)) return model;
  return -1;
}

int VxlVersionOfIdentity(const char* reply) {
  const char* sw = strstr(reply, "SW:");
  double value = 0;
  if (!sw || sscanf(sw + 3, "%lf", &value) != 1) return 0;
  // Written as a negated range so that a NaN, which sscanf can deliver, fails it as well.
  if (!(value >= 1.0 && value < 10.0)) return 0;
  // Rounded: "1.15" is 1.1499999... in binary and must still give 115.
  int version = static_cast<int>(std::floor(value * 100.0 + 0.5));
  // 9.999 passes the range test but rounds to 1000, so the result is held at three digits.
  return version > 999 ? 999 : version;
}

// Takes the text between the first and second comma, or up to the end if there is no second,
// without blanks at either side: "A, RV610 ,SW:1.15" gives "RV610". The name is emptied first, so
// a failure leaves an empty string; size must be at least 1.
int VxlNameOfIdentity(const char* reply, char* name, int size) {
  name[0] = 0;
  const char* first = strchr(reply, ',');
  if (!first) return 0;
  ++first;
  const char* second = strchr(first, ',');
  int length = second ? static_cast<int>(second - first) : static_cast<int>(strlen(first));
  while (length > 0 && static_cast<unsigned char>(*first) <= 32) ++first, --length;
  while (length > 0 && static_cast<unsigned char>(first[length - 1]) <= 32) --length;
  if (length > size - 1) length = size - 1;
  if (length > 99) length = 99;
  memcpy(name, first, length);
  name[length] = 0;
  return length > 0 ? 1 : 0;
}

int VxlComNumber(const char* portName) {
  if (!portName || strlen(portName) <= 3 || strncmp(portName, "COM", 3) != 0) return 0;
  // strtol would also accept blanks or a sign here, so the first character after "COM" has to be a
  // digit.
  if (!isdigit(static_cast<unsigned char>(portName[3]))) return 0;
  long number = strtol(portName + 3, nullptr, 10);
  return number > 0 && number < 10000 ? static_cast<int>(number) : 0;
}

int VxlTakesPort(const char* portName, const char* description, const int* portList) {
  int number = VxlComNumber(portName);
  if (!number || !description) return 0;
  // A port list replaces the USB test: a listed port is taken whatever its description says, and
  // an unlisted one is refused even if it is USB. The list must have 10 entries, as all may be
  // read.
  if (portList) {
    for (int i = 0; i < 10; ++i)
      if (portList[i] == number) return number;
    return 0;
  }
  return strstr(description, "USB") ? number : 0;
}

// Replaces line feed, '$' and the escape byte 0xFE by pairs, so that inside a line these values
// occur only as framing. UnstuffByte must stay the exact inverse; out needs room for two bytes.
int StuffByte(uint8_t* out, uint8_t byte) {
  switch (byte) {
    case 0x0A: out[0] = 0xFE, out[1] = 0xF5; return 2;
    case 0x24: out[0] = 0xFE, out[1] = 0xDB; return 2;
    case 0xFE: out[0] = 0xFE, out[1] = 0x01; return 2;
    default: out[0] = byte; return 1;
  }
}

int UnstuffByte(uint8_t code) {
  switch (code) {
    case 0xF5: return 0x0A;
    case 0xDB: return 0x24;
    case 0x01: return 0xFE;
    default: return -1;
  }
}

// Builds payload, '$', check byte, CR, LF, or just payload and CR LF in plain mode. The sum is
// taken over the bytes before stuffing, as the receiver sums after unstuffing. For "RST" it is
// 249; with 59 that makes 308, or 52 in a byte, so the check byte is 204 and the line sums to 512,
// which is zero in eight bits.
int VxlFrameLine(const uint8_t* text, int count, int plain, uint8_t* out) {
  int length = 0;
  uint8_t sum = 0;
  for (int i = 0; i < count && length < kMaxStuffed; ++i) {
    sum = static_cast<uint8_t>(sum + text[i]);
    length += StuffByte(out + length, text[i]);
  }
  if (!plain) {
    out[length++] = '$';
    // 59 is '$' + CR + LF: the whole line then sums to zero.
    length += StuffByte(out + length, static_cast<uint8_t>(-(sum + 59)));
  }
  out[length++] = '\r';
  out[length++] = '\n';
  return length;
}

// A positive argument is a bus address; zero or a negative one is a table index with its sign
// turned, so -2 means entry 2. Returns the model index, or -1 if there is no such entry or the
// meter does not confirm its address. In that last case the entry stays selected.
int OpenPortSel(int a) {
  VxlLinkState& link = VxlLink();
  int index = -1;
  if (a <= 0) {
    if (-a < link.DeviceCount) index = -a;
  } else {
    for (int i = 0; i < link.DeviceCount; ++i)
      if (link.Devices[i].Address == a) {
        index = i;
        break;
      }
  }
  if (index < 0) return -1;
  link.Selected = index;
  VxlTrace("OpenPortSel=%d(a=%d)\r\n", index, a);
  const VxlDevice& device = link.Devices[index];
  // The scan gives these two models address 1 without asking them, so there is no answer to
  // compare and the selection stands unconfirmed.
  if (device.Model == 8 || device.Model == 9) return device.Model;
  char reply[32];
  int address = -1;
  if (VXL_Question("ADDR?", reply, sizeof reply) != 0) return -1;
  if (sscanf(reply, "%d", &address) != 1 || address != device.Address) return -1;
  return device.Model;
}

int VXL_SendLine(const char* format, ...) {
  VxlDevice* device = SelectedDevice();
  if (!device) return 0;
  char text[1001];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  int count = static_cast<int>(strlen(text));
  if (count == 0) return 0;
  VxlLinkState& link = VxlLink();
  // Sets how long the next VXL_GetLine waits for the first byte, so a request and its reply have
  // to follow each other directly.
  link.FirstByteLimit = (EqualNoCase(text, "IDN?") || EqualNoCase(text, "ADDR?")) ? kShortLimit : kLongLimit;
  uint8_t framed[kLineRoom + 8];
  int length = VxlFrameLine(reinterpret_cast<const uint8_t*>(text), count, device->PlainMode, framed);
  int ok = WriteFramed(device, framed, length);
  VxlTrace("[t%ld] VXL_SendLine: <", static_cast<long>(PlatformTickCount()));
  for (int i = 0; i < count; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 32 && c < 127)
      VxlTrace("%c", c);
    else
      VxlTrace("[0x%02X]", c);
  }
  TraceSentBytes(framed, length);
  if (!ok) VxlTrace(" -error");
  return ok;
}

// Success is 0 here, unlike VXL_SendLine, which returns 1.
int VXL_OutBytes(const uint8_t* bytes, int count) {
  VxlDevice* device = SelectedDevice();
  if (!device) return -4;
  VxlLink().FirstByteLimit = kShortLimit;
  uint8_t framed[kLineRoom + 8];
  int length = VxlFrameLine(bytes, count, 0, framed);  // binary requests always carry the check byte
  VxlTrace("VXL_OutBytes: <");
  for (int i = 0; i < count; ++i) VxlTrace("%02X ", bytes[i]);
  TraceSentBytes(framed, length);
  return WriteFramed(device, framed, length) ? 0 : -1;
}

// A positive n asks for exactly n binary bytes; a negative one asks for a text line into a buffer
// of -n bytes. Returns 0, or -1 for a wrong sum, -2 for an "Err" reply, -3 for a bad line end, -4
// for no device or an n out of range, -5 for silence, -6 for a read error, -7 for a wrong length
// and -8 for an unknown escape. The buffer is written only when the result is 0.
int VXL_GetLine(char* buffer, int n) {
  VxlLinkState& link = VxlLink();
  link.LastError[0] = 0;
  VxlDevice* device = SelectedDevice();
  if (!device || n == 0 || n <= -1997 || n >= 1997) return -4;
  VxlTrace("VXL_GetLine (%d): '", n);
  // Room for the payload plus the four framing bytes. A text buffer of 100 holds 99 characters and
  // a zero, so 103 bytes may arrive. The limits on n keep this at 2000 or less, within the line
  // array.
  const int maxCount = n > 0 ? n + 4 : 3 - n;
  uint8_t line[kLineRoom + 8];
  int count = 0;
  bool escape = false;
  const uint32_t start = PlatformTickCount();
  uint32_t limit = link.FirstByteLimit;
  for (;;) {
    uint32_t now = PlatformTickCount();
    // Time counts from the start of the call, not from the last byte. If something has arrived by
    // then, the loop just ends and the frame checks below judge the fragment.
    if (now - start > limit) {
      if (count == 0 && !escape) {
        VxlTrace("'\r\n -time out err [t%ld]\r\n", static_cast<long>(now));
        return -5;
      }
      break;
    }
    uint8_t byte;
    int got = device->Port->Read(&byte, 1);
    if (got < 0) {
      VxlTrace("'\r\n -read error (res=%d) [t%ld]\r\n", got, static_cast<long>(now));
      return -6;
    }
    if (got == 0) {
      device->Port->Idle();
      continue;
    }
    g_system->Lamp(2);
    // Once the meter has begun to answer, the whole line gets the long limit, even after a short
    // request.
    limit = kLongLimit;
    bool data = false;  // an unstuffed escape is data, never the line end
    if (escape) {
      escape = false;
      int value = UnstuffByte(byte);
      if (value < 0) {
        VxlTrace("'\r\n -incorrect subst err [t%ld]\r\n", static_cast<long>(now));
        return -8;
      }
      byte = static_cast<uint8_t>(value);
      data = true;
    } else if (byte == 0xFE) {
      escape = true;
      continue;
    }
    // Tested before storing, which keeps the write inside the array and ends the read when the
    // meter sends more than was asked for.
    if (count >= maxCount) {
      VxlTrace("'\r\n -incoming line length err [t%ld]\r\n", static_cast<long>(now));
      return -7;
    }
    line[count++] = byte;
    VxlTrace(byte >= 32 && byte < 127 ? "%c" : "[%02X]", byte);
    if (byte == 0x0A && !data) break;
  }
  const uint32_t now = PlatformTickCount();
  // Looked for before the frame checks, so an error message counts even if its line end or check
  // byte is damaged. Its text up to '$' or the line end is kept in LastError, with 12 bytes held
  // back for the suffix and the zero.
  if (count >= 3 && memcmp(line, "Err", 3) == 0) {
    VxlTrace("'\r\nerror returned [t%ld]\r\n", static_cast<long>(now));
    int end = 0;
    while (end < count && end < kVxlLastErrorSize - 12 && line[end] != '$' && line[end] != '\r' &&
           line[end] != '\n')
      ++end;
    memcpy(link.LastError, line, end);
    snprintf(link.LastError + end, kVxlLastErrorSize - end, " [e=%d]", -2);
    return -2;
  }
  const bool endsCrLf = count >= 2 && line[count - 2] == '\r' && line[count - 1] == '\n';
  if (device->PlainMode) {
    if (count <= 2 || !endsCrLf) {
      VxlTrace("'\r\n -no CRLF err [t%ld]\r\n", static_cast<long>(now));
      return -3;
    }
    count -= 2;
  } else {
    // With check byte, CR and LF behind it, the '$' must be fourth from the end. An empty payload
    // passes here, whereas a plain line needs at least one character.
    if (count <= 3 || !endsCrLf || count < 4 || line[count - 4] != '$') {
      VxlTrace("'\r\n -no CRLF err [t%ld]\r\n", static_cast<long>(now));
      return -3;
    }
    uint8_t sum = 0;
    // The sum runs over the entire unstuffed line, framing included, since the sender chose the
    // check byte to bring that total to zero.
    for (int i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + line[i]);
    if (sum != 0) {
      VxlTrace("'\r\n -illegal CHK err [t%ld]\r\n", static_cast<long>(now));
      return -1;
    }
    count -= 4;
  }
  if (n > 0) {
    // A binary reply carries exactly the bytes asked for. A shorter line is
    // whole and its check byte right, but it is not the block: taking it
    // would pass zeros on as data.
    if (count < n) {
      VxlTrace("'\r\n -incoming line length err [t%ld]\r\n", static_cast<long>(now));
      return -7;
    }
    memcpy(buffer, line, n);
  } else {
    // A text line: at most the caller's size - 1 characters and a zero.
    int size = -n;
    int copy = count < size - 1 ? count : size - 1;
    memcpy(buffer, line, copy);
    buffer[copy] = 0;
  }
  VxlTrace("'\r\nOK [t%ld]\r\n", static_cast<long>(now));
  return 0;
}

// Makes up to five attempts and returns 0 once a reply starts with "OK". Each attempt sends the
// line again, even if only the reply was lost, so the meter may receive a command more than once.
int VXL_Sendparam(const char* text) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt) VxlTrace("RETRY VXL_Sendparam %d\r\n", attempt);
    char reply[1000];
    // The text is passed as an argument, not as the format, so a '%' in it is sent unchanged.
    if (VXL_SendLine("%s", text) && VXL_GetLine(reply, -999) == 0 && HasLeadingText(reply, "OK")) return 0;
  }
  VxlTrace("ERR VXL_Sendparam!\r\n");
  return -1;
}

int VXL_Question(const char* text, char* buffer, int size) {
  if (!buffer || size < 1) return -1;
  const bool idn = strcmp(text, "IDN?") == 0;
  const int tries = idn ? 3 : 5;
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (attempt) VxlTrace(idn ? "retry IDN %d\r\n" : "RETRY VXL_Question %d\r\n", attempt);
    if (!VXL_SendLine("%s", text)) continue;
    char reply[1000];
    if (size > 998) {
      // A large buffer is filled directly. The size is capped at 1996 because VXL_GetLine refuses
      // anything from 1997 up.
      if (VXL_GetLine(buffer, -(size < 1996 ? size : 1996)) != 0) continue;
      if (HasLeadingText(buffer, "Err")) continue;
      return 0;
    }
    // For smaller buffers the reply is read into the local one and then cut. Passing the small
    // size on would turn a longer reply into a length error.
    if (VXL_GetLine(reply, -999) != 0 || HasLeadingText(reply, "Err")) continue;
    memcpy(buffer, reply, size);
    buffer[size - 1] = 0;
    return 0;
  }
  VxlTrace(idn ? "err VXL_Question IDN\r\n" : "ERR VXL_Question!\r\n");
  return -1;
}

// The buffer needs replyLength bytes, from 1 to 1996, and gets no closing zero. Its contents count
// only when the result is 0.
int VXL_QueryBytes(const uint8_t* request, int requestLength, uint8_t* buffer, int replyLength) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt) VxlTrace("RETRY VXL_QueryBytes %d\r\n", attempt);
    if (VXL_OutBytes(request, requestLength) != 0) continue;
    if (VXL_GetLine(reinterpret_cast<char*>(buffer), replyLength) != 0) continue;
    if (replyLength >= 3 && memcmp(buffer, "Err", 3) == 0) continue;
    return 0;
  }
  VxlTrace("ERR VXL_QueryBytes!\r\n");
  return -1;
}

// ---------------------------------------------------------------------------
// Ports and the scan

namespace {

bool OpenDevicePort(int index, int comNumber, int baud) {
  VxlDevice& device = VxlLink().Devices[index];
  VxlTrace("Open COM [\\\\.\\COM%d]\r\n", comNumber);
  device.Port = g_system->Open(comNumber, baud);
  device.ComNumber = comNumber;
  VxlTrace(device.Port ? "Open COM OK\r\n" : "Open COM err\r\n");
  return device.Port != nullptr;
}

// Clearing the pointer makes a second call harmless and lets SelectedDevice treat the entry as
// closed. The scan relies on this after a failed second open.
void ClosePort(VxlDevice& device) {
  if (!device.Port) return;
  device.Port->Purge();
  g_system->Close(device.Port);
  device.Port = nullptr;
  VxlTrace("Close COM%d\r\n", device.ComNumber);
}

// Step 5 of the scan for one device: 1 when it identified itself.
bool IdentifyDevice(int index) {
  VxlLinkState& link = VxlLink();
  VxlDevice& device = link.Devices[index];
  // VXL_Question talks to the selected device, so the selection has to move before the first
  // question.
  link.Selected = index;
  char reply[1000];
  if (VXL_Question("IDN?", reply, sizeof reply) != 0) return false;
  int model = VxlModelOfIdentity(reply);
  if (model < 0) return false;
  link.Model11Option = model == 11 && strstr(reply, "SW: 2") ? 1 : 0;
  if (!VxlNameOfIdentity(reply, device.Name, sizeof device.Name)) return false;
  device.Model = model;
  device.Version = VxlVersionOfIdentity(reply);
  if (model == 8 || model == 9) {
    device.Address = 1;
    return true;
  }
  char address[32];
  int value = 0;
  if (VXL_Question("ADDR?", address, sizeof address) != 0) return false;
  // Bus addresses run from 1 to 15; a reply without a number or outside that range means the
  // device is not accepted.
  if (sscanf(address, "%d", &value) != 1 || value < 1 || value > 15) return false;
  device.Address = value;
  return true;
}

// Closes no port, so the caller must do that first or the handle is lost when the entry is
// overwritten. Devices and Candidates shift together because the scan uses one index for both.
void DropDevice(int index) {
  VxlLinkState& link = VxlLink();
  for (int i = index; i + 1 < link.DeviceCount; ++i) {
    link.Devices[i] = link.Devices[i + 1];
    link.Candidates[i] = link.Candidates[i + 1];
  }
  link.Devices[link.DeviceCount - 1] = VxlDevice();
  --link.DeviceCount;
}

}  // namespace

// An index of -1 closes every port and empties the list; any other closes one port but leaves its
// entry in the table. A negative PortCode stands for demonstration mode, which has no ports to
// close.
void CloseDevicePorts(int index) {
  VxlLinkState& link = VxlLink();
  if (index == -1) g_system->Lamp(-1);
  if (link.PortCode < 0) {
    if (index == -1) link.DeviceCount = 0;
    return;
  }
  for (int i = 0; i < kVxlMaxDevices; ++i)
    if (index == -1 || index == i) ClosePort(link.Devices[i]);
  if (index == -1) link.DeviceCount = 0;
}

void ScanDevicePorts() {
  VxlLinkState& link = VxlLink();
  if (link.PortCode < 0) {
    static const char* const kNames[3] = {"VXLa", "P-DAT", "ISO"};
    static const int kAddresses[3] = {3, 7, 9};
    for (int i = 0; i < kVxlMaxDevices; ++i) link.Devices[i] = VxlDevice();
    for (int i = 0; i < 3; ++i) {
      link.Devices[i].Model = i;
      link.Devices[i].Address = kAddresses[i];
      CopyBounded(link.Devices[i].Name, kNames[i], kVxlNameSize);
    }
    link.DeviceCount = 3;
    return;
  }
  // Must come before the table is cleared, as the entries hold the only pointers through which the
  // old ports are closed here.
  CloseDevicePorts(-1);
  for (int i = 0; i < kVxlMaxDevices; ++i) link.Devices[i] = VxlDevice();
  link.Selected = -1;
  VxlTrace("FindUsbComPorts CurrentPortMode=%d\r\n", link.PortCode);
  link.CandidateCount =
      g_system->FindCandidates(link.HavePortList ? link.PortList : nullptr, link.Candidates, kVxlMaxCandidates);
  if (link.CandidateCount > kVxlMaxCandidates) link.CandidateCount = kVxlMaxCandidates;
  if (link.CandidateCount < 0) link.CandidateCount = 0;

  // Wake-up pass: every meter gets "ADDR?" once, so that one that slept has
  // woken by the time it is asked who it is.
  for (int c = 0; c < link.CandidateCount && link.DeviceCount < kVxlMaxDevices;) {
    int index = link.DeviceCount;
    VxlTrace("OpenPortSel=%d(COM%d)\r\n", index, link.Candidates[c]);
    bool ok = OpenDevicePort(index, link.Candidates[c], 38400);
    if (ok) {
      link.Selected = index;
      ok = VXL_SendLine("ADDR?") == 1;
      if (!ok) ClosePort(link.Devices[index]);
    }
    if (!ok) {
      // A port that fails is taken out of the list and c stays put, since the next candidate has
      // moved into its place. Thus c and DeviceCount advance together, and entry i of both arrays
      // means the same port.
      for (int k = c; k + 1 < link.CandidateCount; ++k) link.Candidates[k] = link.Candidates[k + 1];
      --link.CandidateCount;
      continue;
    }
    link.Candidates[index] = link.Candidates[c];
    ++link.DeviceCount;
    ++c;
  }
  if (link.DeviceCount == 0) {
    g_system->Lamp(0);
    return;
  }
  // The answers to the wake-up request are not read; the purge before the next write discards
  // them.
  VxlWait(2000);

  for (int index = 0; index < link.DeviceCount;) {
    if (IdentifyDevice(index)) {
      ++index;
      continue;
    }
    VxlDevice& device = link.Devices[index];
    ClosePort(device);
    bool found = false;
    // The second try happens only once per device. PlainMode has to be set before it, because
    // framing and reply checks both depend on it.
    if (!device.PlainMode) {
      // A meter that stays silent at 38400 baud may be one in plain mode.
      device.PlainMode = 1;
      if (OpenDevicePort(index, link.Candidates[index], 9600)) found = IdentifyDevice(index);
      if (!found) ClosePort(device);
    }
    if (found)
      ++index;
    else
      DropDevice(index);
  }

  // Sorted by bus address; entries move whole.
  for (int i = 1; i < link.DeviceCount;) {
    if (i > 0 && link.Devices[i].Address < link.Devices[i - 1].Address) {
      VxlDevice swap = link.Devices[i];
      link.Devices[i] = link.Devices[i - 1];
      link.Devices[i - 1] = swap;
      int c = link.Candidates[i];
      link.Candidates[i] = link.Candidates[i - 1];
      link.Candidates[i - 1] = c;
      if (i > 1) --i;
    } else {
      ++i;
    }
  }
  // Sorting may have moved the entries, so no earlier index is kept; a device must be chosen with
  // OpenPortSel before the next exchange.
  link.Selected = -1;
  g_system->Lamp(0);
}
