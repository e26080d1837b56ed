/*
 * Trims, splits, compares, copies and parses zero-terminated texts, mostly in the caller's
 * buffers. Control characters count as blanks throughout. The bounded copy and append refuse a
 * size of 4 or less with a message box, returning 0 and leaving the destination untouched;
 * otherwise they cut the text to fit and terminate it.
 */
#include "common/text_helpers.h"

#include <cstring>

#include "common/platform.h"

namespace {

// Bounds of a text without its leading and trailing blanks.
void TrimmedSpan(const char* text, const char** begin, int* length) {
  while (*text && IsBlank(*text)) ++text;
  int n = static_cast<int>(strlen(text));
  while (n > 0 && IsBlank(text[n - 1])) --n;
  *begin = text;
  *length = n;
}

// Buffers of 4 bytes or less are a programming fault in the caller.
bool BufferTooSmall(int size) {
  if (size > 4) return false;
  PlatformMessageBox("Internal error x0001", "ZVis10-ZV50", kMbOk);
  return true;
}

struct TextHelperState {
  char oneChar[2];
};
TextHelperState g_text;

}  // namespace

int ReadBoundedInteger(const char* text, int length) {
  int i = 0;
  const bool negative = i < length && text[i] == '-';
  if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
  int value = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Testing before multiplying prevents overflow: 99999 followed by 9 gives 999999, while 100000
    // followed by 0 exceeds 99999 and becomes the limit, which further digits keep.
    value = value > (kBoundedIntegerLimit - digit) / 10 ? kBoundedIntegerLimit : value * 10 + digit;
  }
  return negative ? -value : value;
}

char* TrimBlanks(char* text) {
  const char* begin;
  int n;
  TrimmedSpan(text, &begin, &n);
  memmove(text, begin, static_cast<size_t>(n));
  text[n] = 0;
  return text;
}

char* TrimRight(char* text) {
  int n = static_cast<int>(strlen(text));
  while (n > 0 && IsBlank(text[n - 1])) --n;
  text[n] = 0;
  return text;
}

int KeepFirstWord(char* text) {
  const char* p = text;
  while (*p && IsBlank(*p)) ++p;
  int n = 0;
  while (p[n] && !IsBlank(p[n])) ++n;
  memmove(text, p, static_cast<size_t>(n));
  text[n] = 0;
  return n;
}

// Returns the offset in source just past the token, so a caller can go on from there; 0 means only
// blanks, or a token longer than limit, with dest left empty. dest needs limit + 1 bytes. For "
// ab cd" the result is 4, or 7 with rest set, which keeps inner blanks.
int GetToken(const char* source, char* dest, int limit, int rest) {
  dest[0] = 0;
  int i = 0;
  while (source[i] && IsBlank(source[i])) ++i;
  if (!source[i]) return 0;
  int end = i;
  if (rest) {
    end = i + static_cast<int>(strlen(source + i));
    while (end > i && IsBlank(source[end - 1])) --end;
  } else {
    while (source[end] && !IsBlank(source[end])) ++end;
  }
  int len = end - i;
  if (len > limit) return 0;
  memcpy(dest, source + i, static_cast<size_t>(len));
  dest[len] = 0;
  return end;
}

// Tells equality, not order: different lengths give 1 whichever text sorts first.
int CompareTrimmed(const char* a, const char* b) {
  const char *pa, *pb;
  int na, nb;
  TrimmedSpan(a, &pa, &na);
  TrimmedSpan(b, &pb, &nb);
  if (na != nb) return 1;
  if (na == 0) return 0;
  return memcmp(pa, pb, static_cast<size_t>(na));
}

int CopyBounded(char* dest, const char* source, int size) {
  if (BufferTooSmall(size)) return 0;
  int len = static_cast<int>(strlen(source));
  int n = len < size - 1 ? len : size - 1;
  memcpy(dest, source, static_cast<size_t>(n));
  dest[n] = 0;
  // Written even after a short text, so size must not exceed the real buffer.
  dest[size - 1] = 0;
  return len < size ? 1 : 0;
}

int AppendBounded(char* dest, const char* source, int size) {
  if (BufferTooSmall(size)) return 0;
  int used = static_cast<int>(strlen(dest));
  int room = size - 1 - used;
  int len = static_cast<int>(strlen(source));
  if (room > 0) {
    int n = len < room ? len : room;
    memcpy(dest + used, source, static_cast<size_t>(n));
    dest[used + n] = 0;
  }
  dest[size - 1] = 0;
  return len < room ? 1 : 0;
}

void CopyN(char* dest, const char* source, int n) {
  if (n <= 0) return;
  // strncpy pads a short source with zeros, so all n + 1 bytes of dest are written.
  strncpy(dest, source, static_cast<size_t>(n));
  dest[n] = 0;
}

int StartsWith(const char* text, const char* prefix) {
  size_t n = strlen(prefix);
  return strncmp(text, prefix, n) == 0 ? 1 : 0;
}

// The result lives in one static buffer that the next call overwrites.
char* CharToText(int code) {
  g_text.oneChar[0] = static_cast<char>(code);
  g_text.oneChar[1] = 0;
  return g_text.oneChar;
}
