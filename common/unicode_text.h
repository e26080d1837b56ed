// Unicode texts held as UTF-8. A settings file that an editor saved in
// UTF-16 is read into UTF-8 and written back from it byte for byte: a lone
// half of a surrogate pair goes through as its own three bytes, so that
// nothing of the file changes that the reader did not change.
#pragma once

#include <string>

// UTF-16 bytes (little-endian, or big-endian) as UTF-8; an odd last byte is
// left out.
std::string Utf16ToUtf8(const std::string& bytes, bool bigEndian);
// UTF-8 as UTF-16 bytes; a byte that begins no UTF-8 character stands for
// the character of its own value.
std::string Utf8ToUtf16(const std::string& text, bool bigEndian);
// Appends the UTF-8 bytes of one character.
void AppendUtf8(std::string* out, unsigned code);
// The character that begins at `at` and the count of its bytes; a byte that
// begins none gives its own value and 1.
unsigned NextUtf8(const std::string& text, size_t at, size_t* length);
