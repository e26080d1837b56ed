// Texts of the network box's HTTP/1.0 requests, built without any socket:
// Basic authorisation, the form encoding of script parameters, the parts of
// a box or proxy address and the status line of an answer.
#pragma once

#include <cstddef>
#include <string>

namespace lancab {

// Longest box address or proxy text the library accepts.
constexpr size_t kMaxAddressLength = 260;
// Longest password the library accepts.
constexpr size_t kMaxPasswordLength = 93;
// A request answer is read into this many bytes (plus a terminating zero).
constexpr int kAnswerSize = 499;

// Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks).
std::string EncodeBase64(const std::string& text);

// The host and port part of a box address or proxy text.
struct TargetText {
    std::string host;  // without scheme, path and port
    int port = 0;
    bool valid = false;  // false: empty host or a port outside 1..65535
};

// Strips a leading "http://" (any case) and cuts at the first '/'. What is
// left is the box host as it goes into an absolute request line through a
// proxy (a ":port" stays in it).
std::string BoxHostOf(const std::string& url);

// Host and port of an address text; defaultPort applies when the text has
// no ":port" (8080 for a proxy, 80 for the box itself).
TargetText ParseTargetText(const std::string& text, int defaultPort);

// First line of a request: the path alone, or the box named absolutely
// ("http://" + box host + path) when the request goes through a proxy.
std::string RequestLine(const char* method, const std::string& path, bool viaProxy,
                        const std::string& boxHost);

// "Authorization: Basic ..." value for the lock: "user:" for lock 1,
// "admin:" for every other non-zero lock (only the low byte counts).
std::string LockCredentials(int lock, const char* password);

// Form body of a script run: count pairs of zero-terminated texts (name,
// value) from block. Each byte is masked to 7 bits in the block itself;
// characters outside the safe set go as "%XX". Pairs are joined with '&'
// and the body ends in "\r\n".
std::string EncodeScriptParams(char* block, int count);

// Body of the password request: one Base64 line per given password and an
// empty line at the end.
std::string PasswordBody(const char* userPassword, const char* adminPassword);

// Status code of an answer from its first 12 characters: 200, 400, 401,
// 403, 404 or 500; 0 for anything else.
int AnswerStatus(const char* answer, size_t length);

// Baud code of the box's serial form: the first rate of 2400 .. 115200 that
// is at least the requested one (3 .. 9); above 115200 the last code.
int BaudCode(int baudRate);

// The form request that sets the box's serial port and its tunnel port.
std::string TunnelFormRequest(bool viaProxy, const std::string& boxHost, int listenPort,
                              int baudRate, int parity);

// Host part of the box address for the raw tunnel connection: without
// scheme, cut at the first '/' and at ':'.
std::string TunnelHostOf(const std::string& url);

// Appends bytes to a log text: printable bytes as they are, others as "<XX>".
void AppendPrintable(std::string& out, const char* data, size_t length);

// Appends bytes as "XX " groups.
void AppendHexGroups(std::string& out, const char* data, size_t length);

}  // namespace lancab
