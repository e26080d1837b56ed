// Text helpers of the helper library. All work in place on terminated texts.
// A blank is any byte whose unsigned value is 32 or less; bytes of 128 and
// above are ordinary characters.
#pragma once

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// A written whole number begins the text: a digit, or a sign and a digit.
inline bool StartsWithNumber(const char* text) {
  const char* c = text + (text[0] == '+' || text[0] == '-' ? 1 : 0);
  return *c >= '0' && *c <= '9';
}

// The whole number at the start of a text (an optional sign, then digits; no
// blanks before it), read from at most `length` characters; 0 without
// digits. A magnitude beyond kBoundedIntegerLimit reads as that limit, so
// that a long run of digits (an exponent "E4294967296") reads the same in
// every build, where atoi wraps it on one and clamps it on another.
enum : int { kBoundedIntegerLimit = 999999 };
int ReadBoundedInteger(const char* text, int length);

char* TrimBlanks(char* text);
char* TrimRight(char* text);
int KeepFirstWord(char* text);
int GetToken(const char* source, char* dest, int limit, int rest);
int CompareTrimmed(const char* a, const char* b);
int CopyBounded(char* dest, const char* source, int size);
int AppendBounded(char* dest, const char* source, int size);
void CopyN(char* dest, const char* source, int n);
int StartsWith(const char* text, const char* prefix);
char* CharToText(int code);
