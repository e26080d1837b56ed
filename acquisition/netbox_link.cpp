// The network-box link: the driver library talks to the box; the program
// keeps an empty link record while the connection is up.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "acquisition/comm_port.h"
#include "acquisition/driver_host.h"
#include "acquisition/link_state.h"
#include "acquisition/remote_link.h"
#include "common/platform.h"
#include "core/settings/settings_state.h"

namespace {

using OpenIcFn = int(VT_STDCALL*)(const char* address, const char* password, int baud, int byteSize,
                                  int stopBits, int parity, int xonXoff, int binary, int port);
using SetIcFn = int(VT_STDCALL*)(int baud, int byteSize, int stopBits, int parity, int xonXoff, int binary);
using CloseIcFn = int(VT_STDCALL*)();

enum : int { kRadioScript0 = 3650, kRadioScript1 = 3651, kRadioTunnel = 3652 };
// ApplyNetBoxDialog returns one of these to name the field it rejected.
enum : int { kFieldAddress = 3410, kFieldPort = 3412 };

// Family K's line speed by its speed index (9600 baud, then 19200).
uint32_t FamilyKBaud() { return DevbdSpeeds()[1] == 0 ? 9600 : 19200; }

// Cuts to maxRead characters before stripping, so leading blanks count towards the limit. Null and
// text made of blanks give an empty string.
std::string Trimmed(const char* text, size_t maxRead) {
  std::string s(text ? text : "");
  if (s.size() > maxRead) s.resize(maxRead);
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

}  // namespace

// Splits "box1#80" into the address "box1" and the returned port 80. Without a digit behind the
// first '#' the text stays whole and -1 is returned. A number above 65535 gives 65536, which
// OpenNetworkLink treats like -1 by taking the port from the settings.
int SplitNetBoxAddress(const char* text, char* address, int size) {
  std::snprintf(address, static_cast<size_t>(size), "%s", text ? text : "");
  char* hash = std::strchr(address, '#');
  if (!hash || !std::isdigit(static_cast<unsigned char>(hash[1]))) return -1;
  long port = std::strtol(hash + 1, nullptr, 10);
  *hash = 0;
  return port > 65535 ? 65536 : static_cast<int>(port);
}

// 0 means success and has no message; codes without a text of their own share 10024.
int NetBoxOpenMessage(int result) {
  switch (result) {
    case 0: return 0;
    case 1: return 10028;
    case 2: return 10025;
    case 5:
    case 8: return 10027;
    case 6: return 10029;
    case 7: return 10030;
    default: return 10024;
  }
}

// With open 0 it only hands the line parameters to the driver again, and nullptr is then the
// normal result. Otherwise nullptr means that no link was opened, and a message appears only if
// the driver's open call failed. The returned record is the caller's until CloseNetworkLink
// deletes it.
ComPort* OpenNetworkLink(WindowRef owner, int open) {
  if (!DriverHost().Module || LinkFamily() != kLinkFamilyK) return nullptr;
  const int baud = static_cast<int>(FamilyKBaud());
  if (!open) {
    if (auto setIc = reinterpret_cast<SetIcFn>(DriverProc("SetIC"))) setIc(baud, 8, 0, 0, 0, 1);
    return nullptr;
  }
  const LinkSettings& s = Settings().Link;
  auto openIc = reinterpret_cast<OpenIcFn>(DriverProc("OpenIC"));
  if (!s.NetBoxAddress[0] || !openIc) return nullptr;
  char address[sizeof s.NetBoxAddress];
  int port = SplitNetBoxAddress(s.NetBoxAddress, address, sizeof address);
  if (port < 0 || port > 65535) port = s.NetBoxPort;
  // Tunnel mode takes the value 2 where script mode takes the password.
  const char* password =
      port >= 2 ? reinterpret_cast<const char*>(static_cast<intptr_t>(2)) : s.NetBoxPassword;
  RemoteLink().Tunnel = port >= 2;
  int result = openIc(address, password, baud, 8, 0, 0, 0, 1, port);
  if (result != 0) {
    LinkMessage(Links().FocusWindow(), kMbIconError, NetBoxOpenMessage(result), result);
    return nullptr;
  }
  ComPort* link = new ComPort();
  // No serial port lies behind this record; a non-null pointer is what marks the connection as up.
  link->Handle = InvalidPortHandle();
  return link;
}

void CloseNetworkLink(ComPort** place) {
  delete *place;
  *place = nullptr;
  RemoteLink().NetBox = 0;
  if (DriverHost().Module)
    if (auto closeIc = reinterpret_cast<CloseIcFn>(DriverProc("CloseIC"))) closeIc();
}

// Returns 0 after storing, or the rejected field with the settings unchanged. The script radios
// give port 0 or 1 and the tunnel needs 2 to 65535, so the port alone tells OpenNetworkLink the
// mode.
int ApplyNetBoxDialog(int radio, const char* portText, const char* addressText, const char* passwordText) {
  int port = radio == kRadioScript0 ? 0 : 1;
  if (radio == kRadioTunnel) {
    std::string t = Trimmed(portText, 15);
    char* end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    // The whole text must be a number: "80x" is rejected because end stops at the x.
    if (t.empty() || *end != 0 || v < 2 || v > 65535) return kFieldPort;
    port = static_cast<int>(v);
  }
  std::string address = Trimmed(addressText, 198);
  if (address.empty()) return kFieldAddress;
  size_t cut = 0;
  while (cut < address.size() && static_cast<unsigned char>(address[cut]) >= '!') ++cut;
  // The address ends at the first blank or control character: "box1 lab" is stored as "box1".
  address.resize(cut);
  LinkSettings& s = Settings().Link;
  s.NetBoxPort = port;
  std::snprintf(s.NetBoxAddress, sizeof s.NetBoxAddress, "%s", address.c_str());
  std::snprintf(s.NetBoxPassword, sizeof s.NetBoxPassword, "%s", Trimmed(passwordText, 30).c_str());
  return 0;
}
