// Serial tunnel through the box: the form request that sets the box's
// serial port, the raw TCP connection and its reader thread.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "lancab/box_request.h"
#include "lancab/win/tunnel_session.h"

namespace lancab {

namespace {

constexpr int kFormAnswerSize = 19999;
constexpr int kReadChunk = 999;
constexpr DWORD kStopWaitMs = 10000;

void ReleaseSession(TunnelSession* session) {
  if (InterlockedDecrement(&session->references) != 0) return;
  if (session->sock != INVALID_SOCKET) closesocket(session->sock);
  DeleteCriticalSection(&session->ringLock);
  delete session;
}

void LogBytes(const char* prefix, const char* data, int count) {
  std::string text = prefix;
  AppendHexGroups(text, data, count);
  LancabLogText(text);
}

DWORD WINAPI LC2_ReadBytesThread(void* parameter) {
  TunnelSession* session = static_cast<TunnelSession*>(parameter);
  WSAEVENT event = WSACreateEvent();
  WSAEventSelect(session->sock, event, FD_READ | FD_CLOSE);
  char chunk[kReadChunk];
  while (!session->stopRequest) {
    if (WaitForSingleObject(event, 100) != WAIT_OBJECT_0) continue;
    WSAResetEvent(event);
    // Read again at once while bytes come; every round looks at the stop request.
    while (!session->stopRequest) {
      int n = recv(session->sock, chunk, kReadChunk, 0);
      if (n > 0) {
        LogBytes("tunnel in: ", chunk, n);
#ifdef LANCAB_TEST_HOOKS
        TestHookReaderReceived();
#endif
        EnterCriticalSection(&session->ringLock);
        session->ring.Write(chunk, n);
        LeaveCriticalSection(&session->ringLock);
        continue;
      }
      int error = n == 0 ? 0 : WSAGetLastError();
      if (n == 0 || error == WSAEWOULDBLOCK) {
        Sleep(100);
      } else {
        LancabLog("SOCKET_ERROR %d\r\n", error);
        session->stopRequest = 1;
      }
      break;
    }
  }
  WSAEventSelect(session->sock, event, 0);
  WSACloseEvent(event);
  session->running = 0;
  ReleaseSession(session);
  // The thread holds its own reference to the library (taken before it was
  // started), so the library cannot be unloaded under its feet.
  FreeLibraryAndExitThread(g_lancab.instance, 0);
  return 0;
}

// Starts the reader thread on the tunnel socket (taken over from the request
// socket). Returns OK or ERR_COMM.
int StartReadBytesThread() {
  TunnelSession* session = new (std::nothrow) TunnelSession;
  if (!session) return ERR_COMM;
  InitializeCriticalSection(&session->ringLock);
  session->sock = g_lancab.sock;
  g_lancab.sock = INVALID_SOCKET;
  session->ring.Clear();
  session->stopRequest = 0;
  session->running = 1;
  session->references = 2;  // the caller's side and the thread
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCSTR>(&LC2_ReadBytesThread), &self)) {
    self = nullptr;
  }
  DWORD id = 0;
  session->thread = self ? CreateThread(nullptr, 50000, LC2_ReadBytesThread, session,
                                        STACK_SIZE_PARAM_IS_A_RESERVATION, &id)
                         : nullptr;
  if (!session->thread) {
    LancabLog("reader thread cannot be created\r\n");
    if (self) FreeLibrary(self);
    session->references = 1;
    ReleaseSession(session);
    return ERR_COMM;
  }
  g_lancab.tunnel = session;
  return OK;
}

}  // namespace

bool CloseTunnel() {
  TunnelSession* session = g_lancab.tunnel;
  if (!session) return true;
  g_lancab.tunnel = nullptr;
  g_lancab.connected = false;
  session->stopRequest = 1;
  // The reader waits at most 100 ms at a time and sees the request after
  // its current round. It is never terminated: killing it could leave the
  // ring lock, the log lock or the heap lock held for ever. One that does
  // not stop in time keeps its reference to the session (socket and ring
  // stay valid for it) and is watched until it ends.
  bool stopped = WaitForSingleObject(session->thread, kStopWaitMs) == WAIT_OBJECT_0;
  if (stopped) {
    CloseHandle(session->thread);
  } else {
    g_lancab.stuckReader = session->thread;
    g_lancab.readerLeftRunning = 1;
    LancabLog("reader thread did not stop in time; calls fail until it has ended\r\n");
    // The box sees the tunnel end now, not when the thread does.
    shutdown(session->sock, SD_BOTH);
  }
  session->thread = nullptr;
  ReleaseSession(session);
  return stopped;
}

bool ReaderStuck() {
  if (!g_lancab.stuckReader) return false;
  if (WaitForSingleObject(g_lancab.stuckReader, 0) == WAIT_TIMEOUT) return true;
  CloseHandle(g_lancab.stuckReader);
  g_lancab.stuckReader = nullptr;
  g_lancab.readerLeftRunning = 0;
  LancabLog("the reader thread left running has ended\r\n");
  return false;
}

}  // namespace lancab

using namespace lancab;

namespace {

// Checks and stores the tunnel settings in the order the stored values are
// kept: url, proxy, listen port, then parity and baud rate.
int StoreTunnelSettings(const char* url, int listenPort, int baudRate, int parity, const char* proxy) {
  if (!url || !url[0] || strlen(url) > kMaxAddressLength) return ERR_INVALID_URL;
  if (url != g_lancab.storedUrl) strcpy(g_lancab.storedUrl, url);
  if (proxy && strlen(proxy) > kMaxAddressLength) return ERR_INVALID_URL;
  if (proxy != g_lancab.storedProxy) strcpy(g_lancab.storedProxy, proxy ? proxy : "");
  if (listenPort < 1000 || listenPort > 50000) return ERR_INVALID_URL;
  g_lancab.listenPort = listenPort;
  if (parity < 0 || parity > 2) return ERR_INVALID_URL;
  g_lancab.parity = parity;
  g_lancab.baudRate = baudRate;
  return OK;
}

// Sends the serial form to the box and checks its answer.
int SetBoxSerialForm(int baudRate, int parity) {
  std::string request =
      TunnelFormRequest(g_lancab.viaProxy, g_lancab.boxHost, g_lancab.listenPort, baudRate, parity);
  LancabLogText("request: " + request);
  if (ConnectAndSendHeader(&request) != OK) {
    CloseRequestSocket();
    return ERR_COMM;
  }
  std::vector<char> answer(kFormAnswerSize + 1);
  int count = 0;
  bool closed = false;
  int received = ReceiveData(answer.data(), kFormAnswerSize, false, &count, &closed, 0);
  CloseRequestSocket();
  if (received != OK) return ERR_COMM;
  int status = AnswerStatus(answer.data(), count);
  if (status != 200) return status == 403 ? ERR_BUSY : ERR_CANT_CONNECT;
  static const char kOk[] = "I/OK";
  if (std::search(answer.begin(), answer.begin() + count, kOk, kOk + 4) == answer.begin() + count) {
    return ERR_CANT_CONNECT;
  }
  return OK;
}

int OpenTunnel(const char* url, const char* proxy, int baudRate, int parity) {
  // Also a connected flag left from an HTTP lock ends here; no unlock is sent.
  if (!CloseTunnel()) return ERR_COMM;
  g_lancab.connected = false;
  int result = ParseBoxTarget(url, proxy);
  if (result != OK) return result;
  result = SetBoxSerialForm(baudRate, parity);
  if (result != OK) return result;
  // The raw connection goes straight to the box, also when the form went
  // through a proxy.
  in_addr address;
  if (!ResolveHost(TunnelHostOf(url), &address)) return ERR_INVALID_URL;
  memset(&g_lancab.target, 0, sizeof g_lancab.target);
  g_lancab.target.sin_family = AF_INET;
  g_lancab.target.sin_port = htons(static_cast<u_short>(g_lancab.listenPort));
  g_lancab.target.sin_addr = address;
  if (ConnectAndSendHeader(nullptr) != OK) {
    CloseRequestSocket();
    return ERR_COMM;
  }
  g_lancab.connected = true;
  if (StartReadBytesThread() != OK) {
    g_lancab.connected = false;
    CloseRequestSocket();
    return ERR_COMM;
  }
  return OK;
}

}  // namespace

extern "C" int WINAPI LC2_ConnectLancab(const char* url, int listenPort, int baudRate, int parity,
                                        const char* proxy) {
  if (ReaderStuck()) return ERR_COMM;
  LancabLog("LC2_ConnectLancab url=<%s> port=%d baud=%d parity=%d proxy=<%s>\r\n", url ? url : "(null)",
            listenPort, baudRate, parity, proxy ? proxy : "(null)");
  g_lancab.tunnelMode = true;
  // Copies: the stored texts are overwritten while they are checked.
  char urlCopy[261];
  char proxyCopy[261];
  if (!url) {
    // New serial settings for the stored connection. Unchanged settings
    // leave everything as it is, an open tunnel as well as a closed one:
    // the frame re-applies the line settings each time it reuses the
    // link, and a closed tunnel shows itself at the next send or read.
    if (baudRate == g_lancab.baudRate && parity == g_lancab.parity) {
      return LogResult("LC2_ConnectLancab", OK);
    }
    strcpy(urlCopy, g_lancab.storedUrl);
    strcpy(proxyCopy, g_lancab.storedProxy);
    url = urlCopy;
    proxy = proxyCopy[0] ? proxyCopy : nullptr;
    listenPort = g_lancab.listenPort;
  }
  int result = StoreTunnelSettings(url, listenPort, baudRate, parity, proxy);
  if (result == OK) {
    result = OpenTunnel(url, proxy && proxy[0] ? proxy : nullptr, baudRate, parity);
  }
  return LogResult("LC2_ConnectLancab", result);
}

extern "C" int WINAPI LC2_SendBytes(const char* bytes, int count) {
  if (ReaderStuck()) return 3;
  if (bytes && count > 0) LogBytes("LC2_SendBytes: ", bytes, count);
  if (!g_lancab.tunnelMode || !g_lancab.tunnel) return 3;
  if (count < 0 || (count > 0 && !bytes)) return 0;
  if (count == 0) return 1;
  // One send: the caller's instrument protocol does its own waiting.
  int sent = send(g_lancab.tunnel->sock, bytes, count, 0);
  if (sent == SOCKET_ERROR) {
    LancabLog("LC2_SendBytes: error %d\r\n", WSAGetLastError());
    return 0;
  }
  if (sent != count) {
    LancabLog("sent %d of %d\r\n", sent, count);
    return 0;
  }
  LancabLog("LC2_SendBytes ret=1\r\n");
  return 1;
}

extern "C" int WINAPI LC2_ReadBytes(char* buffer, int maximum) {
  if (ReaderStuck()) return -1;
  if (!g_lancab.tunnelMode || !g_lancab.tunnel) return -1;
  if (!buffer || maximum <= 0) return 0;
  TunnelSession* session = g_lancab.tunnel;
  EnterCriticalSection(&session->ringLock);
  int count = session->ring.Read(buffer, maximum);
  LeaveCriticalSection(&session->ringLock);
  return count;
}
