/*
 * Builds the strings sent to the box over HTTP (request lines, credentials, form bodies) and picks
 * the status code out of its answer. Nothing here opens a connection or keeps state between calls.
 * Addresses are first cut down by BoxHostOf, which ParseTargetText and TunnelHostOf share.
 * RequestLine ends just its own line, so its caller adds the headers and blank line, as
 * TunnelFormRequest does.
 */
#include "lancab/box_request.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lancab {

namespace {

const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool StartsWithHttpScheme(const std::string& text) {
    static const char kScheme[] = "http://";
    if (text.size() < 7) return false;
    for (size_t i = 0; i < 7; ++i) {
        // The cast keeps bytes of 0x80 and above from reaching tolower as negative values, which
        // it does not accept.
        if (std::tolower(static_cast<unsigned char>(text[i])) != kScheme[i]) return false;
    }
    return true;
}

// Characters that the box's form parser would misread.
bool NeedsEscape(unsigned char c) {
    // Bytes of 0x80 and above would pass unescaped; EncodeScriptParams masks to seven bits before
    // asking.
    if (c < 0x20 || c == ' ' || c == 0x7F) return true;
    return std::strchr("\"\\`#%&+/:;<=>?@[^{|}~", c) != nullptr;
}

}  // namespace

std::string EncodeBase64(const std::string& text) {
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((text.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                     (static_cast<unsigned char>(text[i + 1]) << 8) |
                     static_cast<unsigned char>(text[i + 2]);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    size_t rest = text.size() - i;
    // The missing bytes count as zero bits and "=" fills the group: "M" gives "TQ==", "Ma" gives
    // "TWE=".
    if (rest == 1) {
        unsigned v = static_cast<unsigned char>(text[i]) << 16;
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                     (static_cast<unsigned char>(text[i + 1]) << 8);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string BoxHostOf(const std::string& url) {
    std::string text = StartsWithHttpScheme(url) ? url.substr(7) : url;
    size_t slash = text.find('/');
    if (slash != std::string::npos) text.resize(slash);
    return text;
}

TargetText ParseTargetText(const std::string& text, int defaultPort) {
    TargetText target;
    std::string host = BoxHostOf(text);
    target.port = defaultPort;
    size_t colon = host.find(':');
    if (colon != std::string::npos) {
        const char* digits = host.c_str() + colon + 1;
        char* end = nullptr;
        long port = std::strtol(digits, &end, 10);
        // Port 0 marks an unusable number and makes the target invalid. "box:" therefore fails
        // instead of falling back to defaultPort, which serves only texts without a colon.
        target.port = (end == digits || port < 1 || port > 65535) ? 0 : static_cast<int>(port);
        host.resize(colon);
    }
    target.host = host;
    target.valid = !host.empty() && target.port >= 1 && target.port <= 65535;
    return target;
}

// A proxy needs the absolute address, a direct connection only the path. No slash is inserted, so
// path must bring its own.
std::string RequestLine(const char* method, const std::string& path, bool viaProxy,
                        const std::string& boxHost) {
    std::string line = method;
    line += ' ';
    if (viaProxy) line += "http://" + boxHost;
    line += path;
    line += " HTTP/1.0\r\n";
    return line;
}

// Only the low byte of lock selects the name, so 0x101 still gives "user:". A null password leaves
// the name and colon alone.
std::string LockCredentials(int lock, const char* password) {
    std::string text = (lock & 0xFF) == 1 ? "user:" : "admin:";
    if (password) text += password;
    return EncodeBase64(text);
}

// The block must hold 2 * count zero-ended texts back to back, names and values in turn; it is
// masked to seven bits in place. One pair "P", "a b" gives "P=a%20b" and the line end.
std::string EncodeScriptParams(char* block, int count) {
    std::string body;
    char* p = block;
    for (int text = 0; text < 2 * count; ++text) {
        // The texts end at their original zero bytes. A byte that masks to
        // zero (0x80) is sent as "%00" but not written back: a zero inside
        // the block would cut the text short when the caller runs the same
        // block again.
        for (; *p != 0; ++p) {
            unsigned char c = static_cast<unsigned char>(*p) & 0x7F;
            if (c != 0) *p = static_cast<char>(c);
            if (NeedsEscape(c)) {
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", c);
                body += escaped;
            } else {
                body += static_cast<char>(c);
            }
        }
        ++p;
        body += (text % 2 == 0) ? '=' : '&';
    }
    // An "&" inside a text was escaped to "%26", so a final one is always the separator. With
    // count 0 the body is still empty here.
    if (!body.empty() && body.back() == '&') body.pop_back();
    body += "\r\n";
    return body;
}

// A null password leaves its line out, while an empty one still sends its name. The closing blank
// line is always added.
std::string PasswordBody(const char* userPassword, const char* adminPassword) {
    std::string body;
    if (userPassword) body += EncodeBase64(std::string("user:") + userPassword) + "\r\n";
    if (adminPassword) body += EncodeBase64(std::string("admin:") + adminPassword) + "\r\n";
    body += "\r\n";
    return body;
}

int AnswerStatus(const char* answer, size_t length) {
    static const int kCodes[] = {200, 401, 403, 404, 400, 500};
    // The compared prefix, such as "HTTP/1.0 200", is 12 characters; answer needs no terminating
    // zero.
    if (length < 12) return 0;
    for (int code : kCodes) {
        char line[16];
        std::snprintf(line, sizeof line, "HTTP/1.0 %d", code);
        if (std::memcmp(answer, line, 12) == 0) return code;
    }
    return 0;
}

// Rounds up to the next listed rate: 10000 takes 19200, code 6. Anything above 115200 gets its
// code, 9.
int BaudCode(int baudRate) {
    static const int kRates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
    for (int i = 0; i < 7; ++i) {
        if (kRates[i] >= baudRate) return 3 + i;
    }
    return 9;
}

// Parity outside 0 to 2 is sent as "N". For example, 9600 baud with parity 2 gives
// "SNSI=5,8,E,1,0".
std::string TunnelFormRequest(bool viaProxy, const std::string& boxHost, int listenPort,
                              int baudRate, int parity) {
    static const char kParityLetters[] = {'N', 'O', 'E'};
    char form[128];
    std::snprintf(form, sizeof form, "/iChiphtml/forms.htm?LPRT=%d&SNSI=%d,8,%c,1,0", listenPort,
                  BaudCode(baudRate), kParityLetters[(parity >= 0 && parity <= 2) ? parity : 0]);
    return RequestLine("GET", form, viaProxy, boxHost) + "\r\n";
}

std::string TunnelHostOf(const std::string& url) {
    std::string host = BoxHostOf(url);
    size_t colon = host.find(':');
    if (colon != std::string::npos) host.resize(colon);
    return host;
}

// A carriage return becomes "<0D>". A literal "<" passes unchanged, so the result cannot be
// reliably turned back into bytes.
void AppendPrintable(std::string& out, const char* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            out += hex;
        }
    }
}

// Each byte keeps its trailing space, so output of successive calls joins without running
// together.
void AppendHexGroups(std::string& out, const char* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(data[i]));
        out += hex;
    }
}

}  // namespace lancab
