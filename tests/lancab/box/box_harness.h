// Test side of the simulated box: LANCAB.DLL loaded by file name with its
// exports bound by name (as the driver frame does), and the box's control
// port (tools/netbox/netbox.py).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct LancabDll {
  HMODULE module = nullptr;
  int(WINAPI* ConnectLancab)(const char*, int, const char*, const char*) = nullptr;
  int(WINAPI* CloseConnection)() = nullptr;
  int(WINAPI* UploadFile)(const char*, const char*, int, int) = nullptr;
  int(WINAPI* DeleteAllFiles)() = nullptr;
  int(WINAPI* UploadScript)(const char*, int, int) = nullptr;
  int(WINAPI* RunScript)(int, char*, unsigned, char*, int) = nullptr;
  int(WINAPI* SetPassword)(const char*, const char*) = nullptr;
  int(WINAPI* SetTimeout)(int) = nullptr;
  int(WINAPI* GetTimeout)() = nullptr;
  int(WINAPI* LC2_ConnectLancab)(const char*, int, int, int, const char*) = nullptr;
  int(WINAPI* LC2_SendBytes)(const char*, int) = nullptr;
  int(WINAPI* LC2_ReadBytes)(char*, int) = nullptr;

  // Loads the library (LANCAB.DLL, or its test build) and binds every
  // export; false when anything is missing.
  bool Load(const char* fileName = "LANCAB.DLL");
};

class BoxControl {
 public:
  explicit BoxControl(int port) : port_(port) {}
  std::string Command(const std::string& line) const;
  void Clear() const { Command("clear"); }
  void Fault(const std::string& name) const { Command("fault " + name); }
  void Reply(const std::string& body) const;
  std::vector<std::string> Requests() const;
  bool TunnelSend(const std::string& bytes) const;
  std::string TunnelReceived() const;
  std::string TunnelState() const { return Command("tunnel-state"); }
  int TunnelCount() const { return std::stoi(Command("tunnel-count")); }

 private:
  int port_;
};

// Port from an environment variable set by tools/netbox/run_with_netbox.sh; 0 when absent.
int EnvPort(const char* name);
std::string ToHex(const std::string& bytes);
std::string FromHex(const std::string& hex);
// Polls condition every 20 ms for at most timeoutMs; returns its last value.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 5000);
