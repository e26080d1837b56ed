#include "core/update/win/update_download.h"

#include <wininet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/text_ids.h"
#include "common/win/system_procs.h"
#include "core/update/update_rules.h"
#include "core/shell/win/ui_win.h"

namespace {

// WinInet is found at the first download (the update check and the update
// itself), not at the program's start. Without it, or without any of these
// functions, a download fails as when no session opens.
SystemProc<decltype(&InternetOpenA)> g_internetOpen{"wininet.dll", "InternetOpenA"};
SystemProc<decltype(&InternetCloseHandle)> g_internetCloseHandle{"wininet.dll", "InternetCloseHandle"};
SystemProc<decltype(&InternetSetOptionA)> g_internetSetOption{"wininet.dll", "InternetSetOptionA"};
SystemProc<decltype(&InternetCrackUrlA)> g_internetCrackUrl{"wininet.dll", "InternetCrackUrlA"};
SystemProc<decltype(&InternetConnectA)> g_internetConnect{"wininet.dll", "InternetConnectA"};
SystemProc<decltype(&HttpOpenRequestA)> g_httpOpenRequest{"wininet.dll", "HttpOpenRequestA"};
SystemProc<decltype(&HttpSendRequestA)> g_httpSendRequest{"wininet.dll", "HttpSendRequestA"};
SystemProc<decltype(&HttpQueryInfoA)> g_httpQueryInfo{"wininet.dll", "HttpQueryInfoA"};
SystemProc<decltype(&InternetReadFile)> g_internetReadFile{"wininet.dll", "InternetReadFile"};

// Every function the download calls; after a true answer each Get() below
// gives the function.
bool WinInetFound() {
  return g_internetOpen.Get() && g_internetCloseHandle.Get() && g_internetSetOption.Get() &&
         g_internetCrackUrl.Get() && g_internetConnect.Get() && g_httpOpenRequest.Get() &&
         g_httpSendRequest.Get() && g_httpQueryInfo.Get() && g_internetReadFile.Get();
}

constexpr DWORD kPieceSize = 8000;
// Every wait on the server is bounded: a server that stalls fails the
// download after this long without data.
constexpr DWORD kNetTimeoutMs = 15000;

struct DownloadState {
  int active = 0;  // the download flag; the progress dialog's Cancel clears it
};
DownloadState g_download;

class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET h = nullptr) : h_(h) {}
  ~InternetHandle() {
    if (h_) g_internetCloseHandle.Get()(h_);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET Get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_;
};

// Where the received bytes go: a file created on the first bytes, or a block
// of memory that grows.
class DownloadSink {
 public:
  DownloadSink(HWND owner, const char* path) : owner_(owner), path_(path) {}
  ~DownloadSink() { Fail(); }

  bool Put(const char* data, long n) {
    if (n <= 0) return true;
    if (path_) {
      if (!file_) file_ = fopen(path_, "wb");
      if (!file_ || fwrite(data, 1, static_cast<size_t>(n), file_) != static_cast<size_t>(n)) {
        MsgBoxId(owner_, MB_OK | MB_ICONWARNING, text_id::kMsgWriteError, path_);
        return false;
      }
    } else {
      char* grown = static_cast<char*>(realloc(block_, static_cast<size_t>(size_ + n)));
      if (!grown) {
        MsgBoxId(owner_, MB_OK | MB_ICONWARNING, text_id::kNoMemory);
        return false;
      }
      block_ = grown;
      memcpy(block_ + size_, data, static_cast<size_t>(n));
    }
    size_ += n;
    return true;
  }

  // Success: the file closed (its path) or the block (the caller's now).
  void* Finish() {
    if (path_) {
      // A file is created even for an empty body of an accepted kind.
      if (!file_) file_ = fopen(path_, "wb");
      const bool ok = file_ && fclose(file_) == 0;
      file_ = nullptr;
      if (!ok) {
        remove(path_);
        MsgBoxId(owner_, MB_OK | MB_ICONWARNING, text_id::kMsgWriteError, path_);
        return nullptr;
      }
      return const_cast<char*>(path_);
    }
    void* block = block_ ? block_ : malloc(1);
    block_ = nullptr;
    return block;
  }

  // Failure: the block freed, a partly written file closed and deleted.
  void Fail() {
    free(block_);
    block_ = nullptr;
    if (file_) {
      fclose(file_);
      file_ = nullptr;
      remove(path_);
    }
  }

  long Size() const { return size_; }

 private:
  HWND owner_;
  const char* path_;
  FILE* file_ = nullptr;
  char* block_ = nullptr;
  long size_ = 0;
};

void PumpMessages(HWND progress) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Leave the quit for the program's own loop and stop the download.
      PostQuitMessage(static_cast<int>(msg.wParam));
      g_download.active = 0;
      return;
    }
    if (progress && IsWindow(progress) && IsDialogMessageA(progress, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void SetTimeouts(HINTERNET handle) {
  DWORD ms = kNetTimeoutMs;
  for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
    g_internetSetOption.Get()(handle, option, &ms, sizeof ms);
}

// Opens the address as a GET request, always from the server and without
// conversion. The request is made step by step rather than with
// InternetOpenUrl, whose wait for the server's answer keeps no time-out under
// Wine: the time-outs are set on the request itself.
HINTERNET OpenRequest(HINTERNET session, const char* address, HINTERNET* connection) {
  char host[256] = "", path[2048] = "";
  URL_COMPONENTSA parts = {};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  parts.dwHostNameLength = sizeof host;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = sizeof path;
  parts.dwExtraInfoLength = 1;  // the query stays part of the path
  if (!g_internetCrackUrl.Get()(address, 0, 0, &parts)) return nullptr;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return nullptr;
  if (parts.lpszExtraInfo && parts.dwExtraInfoLength)
    strncat(path, parts.lpszExtraInfo, sizeof path - strlen(path) - 1);
  *connection =
      g_internetConnect.Get()(session, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  if (!*connection) return nullptr;
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
  if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
  HINTERNET request =
      g_httpOpenRequest.Get()(*connection, "GET", path[0] ? path : "/", nullptr, nullptr, nullptr, flags, 0);
  if (!request) return nullptr;
  SetTimeouts(request);
  if (!g_httpSendRequest.Get()(request, nullptr, 0, nullptr, 0)) {
    g_internetCloseHandle.Get()(request);
    return nullptr;
  }
  return request;
}

// The server's answer is a success (2xx) and, when it names the body's
// length, that length.
bool ResponseOk(HINTERNET url, DWORD* announced) {
  DWORD status = 0, len = sizeof status, index = 0;
  *announced = 0;
  if (g_httpQueryInfo.Get()(url, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, &index) &&
      (status < 200 || status > 299))
    return false;
  DWORD length = 0;
  len = sizeof length;
  index = 0;
  if (g_httpQueryInfo.Get()(url, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &len, &index))
    *announced = length;
  return true;
}

// The transfer itself: true when all of the body arrived and was kept.
bool Transfer(HINTERNET url, HWND progress, int kind, DownloadSink& sink) {
  DWORD announced = 0;
  if (!ResponseOk(url, &announced)) return false;
  // The first bytes are held back until they were checked, so that a
  // package of the wrong kind leaves nothing written.
  char head[kDownloadHeadBytes];
  long held = 0;
  bool checked = kind == kDownloadAny;
  long received = 0;
  static char piece[kPieceSize];
  while (g_download.active) {
    if (progress && IsWindow(progress)) {
      SendMessageA(progress, WM_COMMAND, 0, received);
      PumpMessages(progress);
      if (!g_download.active) break;
    }
    DWORD got = 0;
    if (!g_internetReadFile.Get()(url, piece, kPieceSize, &got)) return false;
    if (got == 0) break;
    if (!DownloadPieceFits(received, static_cast<long>(got))) return false;
    received += static_cast<long>(got);
    const char* data = piece;
    long n = static_cast<long>(got);
    if (!checked) {
      const long take = n < kDownloadHeadBytes - held ? n : kDownloadHeadBytes - held;
      memcpy(head + held, data, static_cast<size_t>(take));
      held += take;
      data += take;
      n -= take;
      if (held < kDownloadHeadBytes) continue;
      if (!DownloadHeadAccepted(kind, reinterpret_cast<const uint8_t*>(head), held)) return false;
      checked = true;
      if (!sink.Put(head, held)) return false;
    }
    if (!sink.Put(data, n)) return false;
  }
  if (!g_download.active || received == 0) return false;
  if (announced && static_cast<DWORD>(received) < announced) return false;  // the server closed early
  if (!checked) {
    if (!DownloadHeadAccepted(kind, reinterpret_cast<const uint8_t*>(head), held)) return false;
    if (!sink.Put(head, held)) return false;
  }
  return true;
}

}  // namespace

void CancelDownload() { g_download.active = 0; }

void* DownloadUrl(HWND owner, const char* address, long* size, HWND progress, const char* path, int kind) {
  g_download.active = 1;
  if (size) *size = 0;
  if (!progress) SetWaitCursor(1);
  void* result = nullptr;
  {
    DownloadSink sink(owner, path);
    InternetHandle session(
        WinInetFound()
            ? g_internetOpen.Get()("ZVis_read_URL", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)
            : nullptr);
    if (session) {
      SetTimeouts(session.Get());
      HINTERNET connection = nullptr;
      HINTERNET request = OpenRequest(session.Get(), address, &connection);
      InternetHandle connectionHolder(connection);
      InternetHandle url(request);
      if (url && Transfer(url.Get(), progress, kind, sink)) {
        const long got = sink.Size();
        result = sink.Finish();
        if (result && size) *size = got;
      }
    }
  }
  g_download.active = 0;
  if (!progress) SetWaitCursor(0);
  return result;
}
