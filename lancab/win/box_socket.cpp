// One request to the box: target, connection, sending and receiving. Every
// wait is bounded by the time-out.
#include <cstring>
#include <new>

#include "lancab/box_request.h"
#include "lancab/win/lancab_module.h"

namespace lancab {

DWORD TimeoutMs() { return static_cast<DWORD>(g_lancab.timeoutSeconds) * 1000u; }

bool ResolveHost(const std::string& host, in_addr* address) {
  if (host.empty()) return false;
  unsigned long dotted = inet_addr(host.c_str());
  if (dotted != INADDR_NONE) {
    address->s_addr = dotted;
    return true;
  }
  hostent* entry = gethostbyname(host.c_str());
  if (!entry || entry->h_addrtype != AF_INET || !entry->h_addr_list || !entry->h_addr_list[0]) {
    return false;
  }
  memcpy(address, entry->h_addr_list[0], sizeof(in_addr));
  return true;
}

int ParseBoxTarget(const char* url, const char* proxy) {
  g_lancab.viaProxy = false;
  g_lancab.boxHost.clear();
  bool viaProxy = proxy && proxy[0];
  TargetText text = ParseTargetText(viaProxy ? proxy : url, viaProxy ? 8080 : 80);
  if (!text.valid) return ERR_INVALID_URL;
  in_addr address;
  if (!ResolveHost(text.host, &address)) return ERR_INVALID_URL;
  if (viaProxy) {
    try {
      g_lancab.boxHost = BoxHostOf(url);
    } catch (const std::bad_alloc&) {
      return ERR_FULL;
    }
    g_lancab.viaProxy = true;
  }
  memset(&g_lancab.target, 0, sizeof g_lancab.target);
  g_lancab.target.sin_family = AF_INET;
  g_lancab.target.sin_port = htons(static_cast<u_short>(text.port));
  g_lancab.target.sin_addr = address;
  return OK;
}

void CloseRequestSocket() {
  if (g_lancab.sock != INVALID_SOCKET) {
    closesocket(g_lancab.sock);
    g_lancab.sock = INVALID_SOCKET;
  }
}

// Waits for the outcome of a non-blocking connect: twice up to half the
// time-out, with a second connect call in between as the box sometimes
// needs. Returns OK, ERR_CANT_CONNECT (no outcome within the two waits) or
// ERR_COMM (the connection was refused or failed).
static int AwaitConnection(SOCKET s, WSAEVENT event) {
  DWORD halfTimeout = static_cast<DWORD>(g_lancab.timeoutSeconds) * 500u;
  if (WaitForSingleObject(event, halfTimeout) != WAIT_OBJECT_0) {
    connect(s, reinterpret_cast<const sockaddr*>(&g_lancab.target), sizeof g_lancab.target);
    if (WaitForSingleObject(event, halfTimeout) != WAIT_OBJECT_0) {
      LancabLog("connect: no answer\r\n");
      return ERR_CANT_CONNECT;
    }
  }
  // A refused connection is told here, not left to the first send or
  // receive: it is the same socket error those would meet (and the answer
  // wait would only run into the time-out), so it is reported as one.
  WSANETWORKEVENTS events;
  if (WSAEnumNetworkEvents(s, event, &events) == 0 && (events.lNetworkEvents & FD_CONNECT) &&
      events.iErrorCode[FD_CONNECT_BIT] != 0) {
    LancabLog("connect: error %d\r\n", events.iErrorCode[FD_CONNECT_BIT]);
    return ERR_COMM;
  }
  return OK;
}

int ConnectAndSendHeader(const std::string* header) {
  CloseRequestSocket();
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return ERR_CANT_CONNECT;
  g_lancab.sock = s;
  WSAEVENT event = WSACreateEvent();
  if (event == WSA_INVALID_EVENT) {
    CloseRequestSocket();
    return ERR_CANT_CONNECT;
  }
  // The socket is non-blocking from here on.
  WSAEventSelect(s, event, FD_CONNECT);
  int result = OK;
  if (connect(s, reinterpret_cast<const sockaddr*>(&g_lancab.target), sizeof g_lancab.target) != 0) {
    int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) {
      result = AwaitConnection(s, event);
    } else {
      LancabLog("connect: error %d\r\n", error);
      result = ERR_COMM;
    }
  }
  WSAEventSelect(s, event, 0);
  WSACloseEvent(event);
  if (result == OK && header) {
    result = SendAll(s, header->data(), static_cast<int>(header->size()));
  }
  if (result != OK) CloseRequestSocket();
  return result;
}

int SendAll(SOCKET s, const char* data, int length) {
  DWORD start = GetTickCount();
  int sent = 0;
  // A non-blocking socket takes what fits into its buffer; wait for room
  // in short steps until all is sent or the time-out has passed.
  while (sent < length) {
    int n = send(s, data + sent, length - sent, 0);
    if (n > 0) {
      sent += n;
      continue;
    }
    int error = WSAGetLastError();
    if (n == 0 || error != WSAEWOULDBLOCK) {
      LancabLog("send: error %d after %d of %d bytes\r\n", error, sent, length);
      return ERR_COMM;
    }
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= TimeoutMs()) {
      LancabLog("send: time-out after %d of %d bytes\r\n", sent, length);
      return ERR_TIMEOUT;
    }
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(s, &writable);
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(s, &failed);
    timeval step = {0, 100000};
    select(0, nullptr, &writable, &failed, &step);
  }
  return OK;
}

// Reads the answer on the request socket into buffer (size bytes; in header
// mode one more byte must be there for the terminating zero).
// headerMode: stop as soon as the header's empty line has arrived.
// Without header mode: read until the peer closes or the buffer is full.
// deadline: tick by which reading ends (0: now + time-out). Each wait lasts
// at most the time-out; a wait that sees nothing gives ERR_TIMEOUT. Passing
// the deadline while bytes still trickle in ends the read as if the peer had
// closed.
int ReceiveData(char* buffer, int size, bool headerMode, int* count, bool* closed, DWORD deadline) {
  *count = 0;
  *closed = false;
  if (deadline == 0) deadline = GetTickCount() + TimeoutMs();
  SOCKET s = g_lancab.sock;
  WSAEVENT event = WSACreateEvent();
  if (event == WSA_INVALID_EVENT) return ERR_COMM;
  WSAEventSelect(s, event, FD_READ | FD_CLOSE);
  int result = OK;
  bool peerClosing = false;  // FD_CLOSE seen: read what is left without waiting
  int closeError = 0;        // the peer reset the connection instead of closing it
  for (;;) {
    LONG remaining = static_cast<LONG>(deadline - GetTickCount());
    if (remaining <= 0) {
      *closed = true;
      break;
    }
    if (!peerClosing) {
      DWORD wait = TimeoutMs() < static_cast<DWORD>(remaining) ? TimeoutMs() : static_cast<DWORD>(remaining);
      if (WaitForSingleObject(event, wait) != WAIT_OBJECT_0) {
        result = ERR_TIMEOUT;
        break;
      }
      WSANETWORKEVENTS events;
      if (WSAEnumNetworkEvents(s, event, &events) == 0 && (events.lNetworkEvents & FD_CLOSE)) {
        peerClosing = true;
        closeError = events.iErrorCode[FD_CLOSE_BIT];
      }
    }
    int n = recv(s, buffer + *count, size - *count, 0);
    int error = n < 0 ? WSAGetLastError() : 0;
    if (n == 0 || (n < 0 && error == WSAEWOULDBLOCK && peerClosing)) {
      // All that came before the close is in. A reset connection is a
      // broken answer, not a complete one.
      if (closeError != 0) {
        LancabLog("recv: connection reset (%d)\r\n", closeError);
        result = ERR_COMM;
      }
      *closed = true;
      break;
    }
    if (n < 0) {
      if (error == WSAEWOULDBLOCK) continue;
      LancabLog("recv: error %d\r\n", error);
      result = ERR_COMM;
      break;
    }
    std::string text = "received: ";
    AppendPrintable(text, buffer + *count, n);
    LancabLogText(text);
    *count += n;
    if (headerMode) {
      buffer[*count] = 0;
      if (strstr(buffer, "\r\n\r\n")) break;
    }
    if (*count >= size) break;
  }
  WSAEventSelect(s, event, 0);
  WSACloseEvent(event);
  return result;
}

}  // namespace lancab
