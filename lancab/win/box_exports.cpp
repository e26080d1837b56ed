// The box's HTTP requests: lock and unlock, files, scripts, passwords and
// the time-out. Each request opens its own TCP connection and closes it.
#include <cstdio>
#include <cstring>

#include "lancab/box_request.h"
#include "lancab/win/tunnel_session.h"

using namespace lancab;

namespace {

struct Answer {
  char text[kAnswerSize + 1] = {};
  int count = 0;
  bool closed = false;
  int Status() const { return AnswerStatus(text, count); }
  // An answer cut off before the end of its header is a communication error.
  int CheckHeaderEnd() const {
    if (strstr(text, "\r\n\r\n")) return OK;
    LancabLog("answer without the end of its header\r\n");
    return ERR_COMM;
  }
};

// Closes the request socket on every way out of an export.
struct RequestSocketGuard {
  ~RequestSocketGuard() { CloseRequestSocket(); }
};

// Sends one request (header, then body) and reads the answer's header.
// Returns OK or the code of the failing step; the socket stays open so that
// the caller can read more of the answer.
int Exchange(const std::string& header, const char* body, int bodyLength, Answer* answer) {
  LancabLogText("request: " + header);
  int result = ConnectAndSendHeader(&header);
  if (result != OK) return result;
  if (body && bodyLength > 0) {
    result = SendAll(g_lancab.sock, body, bodyLength);
    if (result != OK) return result;
  }
  result = ReceiveData(answer->text, kAnswerSize, true, &answer->count, &answer->closed, 0);
  return result == OK ? answer->CheckHeaderEnd() : result;
}

std::string ContentLength(size_t length) {
  char line[48];
  std::snprintf(line, sizeof line, "Content-Length: %u\r\n", static_cast<unsigned>(length));
  return line;
}

int RequestWithoutBody(const char* name, const char* path, int* status) {
  if (g_lancab.tunnelMode) return ERR_CANT_CONNECT;
  RequestSocketGuard guard;
  Answer answer;
  std::string header = RequestLine("GET", path, g_lancab.viaProxy, g_lancab.boxHost) + "\r\n";
  int result = Exchange(header, nullptr, 0, &answer);
  *status = answer.Status();
  return result;
}

int PostData(const std::string& path, const char* data, int length, int* status) {
  RequestSocketGuard guard;
  Answer answer;
  std::string header = RequestLine("POST", path, g_lancab.viaProxy, g_lancab.boxHost) +
                       "Content-Type: application/octet-stream\r\n" + ContentLength(length) + "\r\n";
  int result = Exchange(header, data, length, &answer);
  *status = answer.Status();
  return result;
}

}  // namespace

extern "C" int WINAPI ConnectLancab(const char* url, int lock, const char* password, const char* proxy) {
  if (ReaderStuck()) return ERR_COMM;
  // The password itself is not written to the log, only its length.
  LancabLog("ConnectLancab url=<%s> lock=%d password=%d chars proxy=<%s>\r\n", url ? url : "(null)", lock,
            password ? static_cast<int>(strlen(password)) : -1, proxy ? proxy : "(null)");
  // Back to HTTP mode. An open tunnel is closed first. Left open, nothing
  // would end it any more: CloseConnection in HTTP mode only unlocks, and
  // the reader's own reference keeps the library loaded after the frame
  // lets it go, so thread, socket and the box's tunnel would stay for the
  // life of the process.
  bool tunnelClosed = CloseTunnel();
  g_lancab.tunnelMode = false;
  if (!tunnelClosed) return LogResult("ConnectLancab", ERR_COMM);
  if (!url || strlen(url) > kMaxAddressLength || (proxy && strlen(proxy) > kMaxAddressLength) ||
      (password && strlen(password) > kMaxPasswordLength)) {
    return LogResult("ConnectLancab", ERR_INVALID_URL);
  }
  int result = ParseBoxTarget(url, proxy);
  if (result != OK) return LogResult("ConnectLancab", result);

  int lockKind = lock & 0xFF;
  std::string header = RequestLine("GET", "/lock.cgi", g_lancab.viaProxy, g_lancab.boxHost);
  if (lockKind != 0) {
    header += "Authorization: Basic " + LockCredentials(lockKind, password) + "\r\n";
  }
  header += "\r\n";
  RequestSocketGuard guard;
  Answer answer;
  if (Exchange(header, nullptr, 0, &answer) != OK) return LogResult("ConnectLancab", ERR_COMM);
  int status = answer.Status();
  if (lockKind == 0) {
    // A probe: the box answers 404 there.
    if (status != 404) return LogResult("ConnectLancab", ERR_CANT_CONNECT);
    g_lancab.connected = false;
    return LogResult("ConnectLancab", OK);
  }
  switch (status) {
    case 200:
      g_lancab.connected = true;
      result = OK;
      break;
    case 401:
      g_lancab.connected = false;
      result = ERR_WRONGPASSW;
      break;
    case 403: result = ERR_BUSY; break;
    default: result = ERR_CANT_CONNECT; break;
  }
  return LogResult("ConnectLancab", result);
}

extern "C" int WINAPI CloseConnection() {
  // With a reader left running, the tunnel is already closed and no lock is held.
  if (ReaderStuck()) return OK;
  LancabLog("CloseConnection\r\n");
  if (g_lancab.tunnelMode) {
    // A connected flag left from an HTTP lock is only cleared: no unlock.
    CloseTunnel();
    g_lancab.connected = false;
    return LogResult("CloseConnection", OK);
  }
  if (!g_lancab.connected) return LogResult("CloseConnection", OK);
  RequestSocketGuard guard;
  Answer answer;
  std::string header = RequestLine("GET", "/unlock.cgi", g_lancab.viaProxy, g_lancab.boxHost) + "\r\n";
  LancabLogText("request: " + header);
  if (ConnectAndSendHeader(&header) != OK) return LogResult("CloseConnection", ERR_COMM);
  int result = ReceiveData(answer.text, kAnswerSize, true, &answer.count, &answer.closed, 0);
  if (result == OK) result = answer.CheckHeaderEnd();
  if (result != OK) return LogResult("CloseConnection", result);
  switch (answer.Status()) {
    case 200:
      g_lancab.connected = false;
      result = OK;
      break;
    case 403: result = ERR_BUSY; break;
    default: result = ERR_CANT_CONNECT; break;
  }
  return LogResult("CloseConnection", result);
}

extern "C" int WINAPI UploadFile(const char* data, const char* name, int length, int slot) {
  if (ReaderStuck()) return ERR_CANT_CONNECT;
  LancabLog("UploadFile name=<%s> length=%d slot=%d\r\n", name ? name : "(null)", length, slot);
  if (g_lancab.tunnelMode) return LogResult("UploadFile", ERR_CANT_CONNECT);
  if (!name || slot < 0 || slot > 9 || length < 0 || (length > 0 && !data)) {
    return LogResult("UploadFile", ERR_INVALID_URL);
  }
  std::string path = "/fupld_";
  path += static_cast<char>('0' + slot);
  path += "_";
  path += name;
  path += ".cgi";
  int status = 0;
  int result = PostData(path, data, length, &status);
  if (result != OK) return LogResult("UploadFile", result);
  switch (status) {
    case 200: result = OK; break;
    case 403: result = ERR_BUSY; break;
    case 400: result = ERR_COMM; break;
    case 500: result = ERR_FULL; break;
    default: result = ERR_CANT_CONNECT; break;
  }
  return LogResult("UploadFile", result);
}

extern "C" int WINAPI DeleteAllFiles() {
  if (ReaderStuck()) return ERR_CANT_CONNECT;
  LancabLog("DeleteAllFiles\r\n");
  int status = 0;
  int result = RequestWithoutBody("DeleteAllFiles", "/delfiles.cgi", &status);
  if (result != OK) return LogResult("DeleteAllFiles", result);
  result = status == 200 ? OK : status == 403 ? ERR_BUSY : ERR_CANT_CONNECT;
  return LogResult("DeleteAllFiles", result);
}

extern "C" int WINAPI UploadScript(const char* data, int kind, int size) {
  if (ReaderStuck()) return ERR_CANT_CONNECT;
  LancabLog("UploadScript kind=%d size=%d\r\n", kind, size);
  if (g_lancab.tunnelMode) return LogResult("UploadScript", ERR_CANT_CONNECT);
  if (size < 0 || (size > 0 && !data)) return LogResult("UploadScript", ERR_INVALID_URL);
  std::string path = kind != 0 ? "/upldtscript.cgi" : "/upldrscript.cgi";
  int status = 0;
  int result = PostData(path, data, size, &status);
  if (result != OK) return LogResult("UploadScript", result);
  result = status == 200 ? OK : status == 403 ? ERR_BUSY : status == 400 ? ERR_COMM : ERR_CANT_CONNECT;
  return LogResult("UploadScript", result);
}

namespace {

// Copies the script answer's body into out (outSize bytes plus the zero).
// A body longer than outSize is cut to outSize - 1 bytes.
class ScriptReply {
 public:
  ScriptReply(char* out, unsigned outSize) : out_(out), size_(outSize) {
    if (out_) out_[0] = 0;
  }
  // Returns false when the body did not fit and was cut.
  bool Append(const char* data, int length) {
    if (!out_) return true;
    if (stored_ + static_cast<unsigned>(length) > size_) {
      unsigned keep = size_ > 0 ? size_ - 1 : 0;
      if (stored_ < keep) memcpy(out_ + stored_, data, keep - stored_);
      stored_ = keep;
      out_[stored_] = 0;
      return false;
    }
    memcpy(out_ + stored_, data, length);
    stored_ += length;
    out_[stored_] = 0;
    return true;
  }

 private:
  char* out_;
  unsigned size_;
  unsigned stored_ = 0;
};

}  // namespace

extern "C" int WINAPI RunScript(int number, char* out, unsigned outSize, char* block, int count) {
  if (out) out[0] = 0;
  if (ReaderStuck()) return ERR_CANT_CONNECT;
  LancabLog("RunScript number=%d outSize=%u count=%d\r\n", number, outSize, count);
  if (g_lancab.tunnelMode) return LogResult("RunScript", ERR_CANT_CONNECT);
  if (block && count <= 0) return LogResult("RunScript", ERR_INVALID_URL);

  char path[32];
  std::snprintf(path, sizeof path, "/script%02d.cgi", number);
  std::string header;
  std::string body;
  if (block) {
    const char* p = block;
    for (int i = 0; i < count; ++i) {
      const char* name = p;
      const char* value = name + strlen(name) + 1;
      LancabLog("  %s=<%s>\r\n", name, value);
      p = value + strlen(value) + 1;
    }
    body = EncodeScriptParams(block, count);
    header = RequestLine("POST", path, g_lancab.viaProxy, g_lancab.boxHost) +
             "Content-Type: application/x-www-form-urlencoded\r\n" + ContentLength(body.size()) + "\r\n";
  } else {
    header = RequestLine("GET", path, g_lancab.viaProxy, g_lancab.boxHost) + "\r\n";
  }

  RequestSocketGuard guard;
  Answer answer;
  DWORD deadline = GetTickCount() + TimeoutMs();
  int result = Exchange(header, body.data(), static_cast<int>(body.size()), &answer);
  if (result != OK) return LogResult("RunScript", result);
  switch (answer.Status()) {
    case 200: break;
    case 403: return LogResult("RunScript", ERR_BUSY);
    case 404: return LogResult("RunScript", ERR_NOTAVAL);
    default: return LogResult("RunScript", ERR_CANT_CONNECT);
  }
  const char* headerEnd = strstr(answer.text, "\r\n\r\n");
  if (!headerEnd) return LogResult("RunScript", ERR_COMM);
  const char* bodyStart = headerEnd + 4;
  ScriptReply reply(out, outSize);
  if (!reply.Append(bodyStart, answer.count - static_cast<int>(bodyStart - answer.text))) {
    return LogResult("RunScript", OK);
  }
  // The rest of the body, until the box closes. One deadline covers all
  // parts, so a box that trickles bytes cannot hold the call for long.
  bool closed = answer.closed;
  while (!closed) {
    char part[kAnswerSize + 1];
    int got = 0;
    result = ReceiveData(part, kAnswerSize, false, &got, &closed, deadline + TimeoutMs());
    if (result != OK) return LogResult("RunScript", result);
    if (!reply.Append(part, got)) break;
  }
  return LogResult("RunScript", OK);
}

extern "C" int WINAPI SetPassword(const char* userPassword, const char* adminPassword) {
  if (ReaderStuck()) return ERR_CANT_CONNECT;
  LancabLog("SetPassword user=%s admin=%s\r\n", userPassword ? "given" : "(null)",
            adminPassword ? "given" : "(null)");
  if (g_lancab.tunnelMode) return LogResult("SetPassword", ERR_CANT_CONNECT);
  if (!userPassword && !adminPassword) return LogResult("SetPassword", OK);
  if ((userPassword && strlen(userPassword) > kMaxPasswordLength) ||
      (adminPassword && strlen(adminPassword) > kMaxPasswordLength)) {
    return LogResult("SetPassword", ERR_INVALID_URL);
  }
  // Sized for the longest passwords allowed (two lines of 132 characters).
  std::string body = PasswordBody(userPassword, adminPassword);
  std::string header = RequestLine("POST", "/passw.cgi", g_lancab.viaProxy, g_lancab.boxHost) +
                       ContentLength(body.size()) + "\r\n";
  RequestSocketGuard guard;
  Answer answer;
  int result = Exchange(header, body.data(), static_cast<int>(body.size()), &answer);
  if (result != OK) return LogResult("SetPassword", result);
  int status = answer.Status();
  result = status == 200 ? OK : status == 403 ? ERR_BUSY : ERR_CANT_CONNECT;
  return LogResult("SetPassword", result);
}

// Waits are computed in milliseconds in 32 bits; a day is far beyond any
// box answer and keeps them from overflowing.
static constexpr int kLongestTimeout = 86400;

extern "C" int WINAPI SetTimeout(int seconds) {
  if (seconds < 1) seconds = 1;
  if (seconds > kLongestTimeout) seconds = kLongestTimeout;
  g_lancab.timeoutSeconds = seconds;
  if (!ReaderStuck()) LancabLog("SetTimeout %d\r\n", seconds);
  return seconds;
}

extern "C" int WINAPI GetTimeout() { return g_lancab.timeoutSeconds; }
