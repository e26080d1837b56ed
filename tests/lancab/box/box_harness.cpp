/*
 * Binds the exports of a DLL to typed function pointers and talks to the box through its control
 * port. A control command opens its own loopback connection, sends one line and takes what comes
 * back as the answer, so the port number is all that is kept between commands. Tunnel bytes travel
 * as hex, because commands are lines of text, while recorded requests come back raw with their
 * length in front. Winsock has to be started before the first command.
 */
#include "tests/lancab/box/box_harness.h"

#include <cstdio>
#include <cstdlib>

// F is deduced from the struct member, so the member's declaration alone decides the signature the
// export is called with.
template <typename F>
static bool Bind(HMODULE module, const char* name, F*& function) {
  function = reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return function != nullptr;
}

bool LancabDll::Load(const char* fileName) {
  module = LoadLibraryA(fileName);
  if (!module) return false;
  // Stops at the first missing export: the pointers after it stay unbound, while the module stays
  // loaded.
  return Bind(module, "ConnectLancab", ConnectLancab) && Bind(module, "CloseConnection", CloseConnection) &&
         Bind(module, "UploadFile", UploadFile) && Bind(module, "DeleteAllFiles", DeleteAllFiles) &&
         Bind(module, "UploadScript", UploadScript) && Bind(module, "RunScript", RunScript) &&
         Bind(module, "SetPassword", SetPassword) && Bind(module, "SetTimeout", SetTimeout) &&
         Bind(module, "GetTimeout", GetTimeout) && Bind(module, "LC2_ConnectLancab", LC2_ConnectLancab) &&
         Bind(module, "LC2_SendBytes", LC2_SendBytes) && Bind(module, "LC2_ReadBytes", LC2_ReadBytes);
}

std::string BoxControl::Command(const std::string& line) const {
  std::string answer;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return answer;
  DWORD timeout = 10000;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port_));
  address.sin_addr.s_addr = inet_addr("127.0.0.1");
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    std::string text = line + "\n";
    send(s, text.data(), static_cast<int>(text.size()), 0);
    char buffer[65536];
    // The answer ends when the other side closes, on an error or after 10 s without data; what
    // came until then is returned.
    for (int rounds = 0; rounds < 100000; ++rounds) {
      int n = recv(s, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      answer.append(buffer, n);
    }
  }
  closesocket(s);
  return answer;
}

void BoxControl::Reply(const std::string& body) const { Command("reply " + ToHex(body)); }

std::vector<std::string> BoxControl::Requests() const {
  std::string all = Command("requests");
  std::vector<std::string> requests;
  size_t at = 0;
  while (at < all.size()) {
    size_t newline = all.find('\n', at);
    if (newline == std::string::npos) break;
    // The length finds the next record, as requests contain newlines themselves: "3\nabc2\nxy"
    // gives "abc" and "xy".
    size_t length = std::strtoul(all.substr(at, newline - at).c_str(), nullptr, 10);
    requests.push_back(all.substr(newline + 1, length));
    at = newline + 1 + length;
  }
  return requests;
}

bool BoxControl::TunnelSend(const std::string& bytes) const {
  return Command("tunnel-send " + ToHex(bytes)) == "ok";
}

std::string BoxControl::TunnelReceived() const { return FromHex(Command("tunnel-received")); }

int EnvPort(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : 0;
}

std::string ToHex(const std::string& bytes) {
  std::string hex;
  char pair[4];
  // Unsigned, so that byte 0xff gives "ff" and not a sign-extended number.
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  return hex;
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  // A last digit without a partner is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
  }
  return bytes;
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    // The unsigned difference stays right when the tick counter wraps. The condition gets one last
    // check, as it may have come true during the sleep.
    if (GetTickCount() - start >= timeoutMs) return condition();
    Sleep(20);
  }
}
