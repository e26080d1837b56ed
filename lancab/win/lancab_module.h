// State and shared machinery of LANCAB.DLL: result codes, the module state,
// the log and the request socket.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

namespace lancab {

// Results of the exports (the log names them by these words).
enum LancabResult {
  OK = 0,
  ERR_BUSY = 1,
  ERR_INVALID_URL = 2,
  ERR_CANT_CONNECT = 3,
  ERR_TIMEOUT = 4,
  ERR_COMM = 5,
  ERR_NOTAVAL = 6,
  ERR_WRONGPASSW = 7,
  ERR_FULL = 8,
};

const char* ResultName(int code);

struct TunnelSession;

struct LancabModule {
  HINSTANCE instance = nullptr;
  bool tunnelMode = false;
  // HTTP mode: the box is locked by this client; tunnel mode: the tunnel is open.
  bool connected = false;
  sockaddr_in target = {};
  // The box host as written into absolute request lines; used only while
  // a proxy is in use.
  bool viaProxy = false;
  std::string boxHost;
  // Socket of the current request. The tunnel keeps its own socket in its
  // session, so a request never reuses the socket the reader thread reads.
  SOCKET sock = INVALID_SOCKET;
  int timeoutSeconds = 15;
  HANDLE log = INVALID_HANDLE_VALUE;
  CRITICAL_SECTION logLock;

  // Tunnel: the last accepted settings and the open session, if any.
  char storedUrl[261] = {};
  char storedProxy[261] = {};
  int listenPort = 0;
  int baudRate = -1;  // nothing stored yet
  int parity = -1;
  TunnelSession* tunnel = nullptr;
  // A reader thread that did not stop when its tunnel closed, until it has
  // ended (see ReaderStuck). readerLeftRunning mirrors it for the log,
  // which every thread writes.
  HANDLE stuckReader = nullptr;
  volatile LONG readerLeftRunning = 0;
};

extern LancabModule g_lancab;

// Log: one entry per call, "<tick> <text>", at most 1024 characters.
void LancabLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs a long text as consecutive entries of at most 1000 characters.
void LancabLogText(const std::string& text);
int LogResult(const char* what, int code);

// Resolves the next TCP target from the url or, when given, the proxy, and
// keeps the box host for absolute request lines. Returns OK,
// ERR_INVALID_URL or ERR_FULL.
int ParseBoxTarget(const char* url, const char* proxy);
// Resolves a host name or dotted address; false when neither works.
bool ResolveHost(const std::string& host, in_addr* address);

// Opens the request socket to the target and sends the header (if any).
// Returns OK, ERR_CANT_CONNECT (no socket, or no connection within the two
// waits), ERR_COMM (the connection was refused or failed, or sending the
// header failed) or ERR_TIMEOUT (the header found no room in time). On
// failure the socket is closed.
int ConnectAndSendHeader(const std::string* header);
// Sends all bytes on the request socket within the time-out.
int SendAll(SOCKET s, const char* data, int length);
// Reads from the request socket; see the definition for the modes.
int ReceiveData(char* buffer, int size, bool headerMode, int* count, bool* closed, DWORD deadline);
void CloseRequestSocket();
DWORD TimeoutMs();

}  // namespace lancab
