/*
 * Converts text between UTF-16 byte strings of either byte order and UTF-8, one character at a
 * time by way of its code number. Utf16ToUtf8 joins byte pairs into units and units into a code
 * for AppendUtf8; Utf8ToUtf16 takes codes from NextUtf8 and splits them again. Malformed input
 * never stops a conversion, and no state outlasts a call.
 */
#include "common/unicode_text.h"

namespace {

// Needs at + 1 inside bytes. The unsigned casts keep bytes from 0x80 up from being sign-extended
// into the result.
unsigned UnitAt(const std::string& bytes, size_t at, bool bigEndian) {
  const unsigned a = static_cast<unsigned char>(bytes[at]), b = static_cast<unsigned char>(bytes[at + 1]);
  return bigEndian ? (a << 8 | b) : (b << 8 | a);
}

void AppendUnit(std::string* out, unsigned unit, bool bigEndian) {
  const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
  out->push_back(bigEndian ? high : low);
  out->push_back(bigEndian ? low : high);
}

bool Continuation(const std::string& text, size_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

}  // namespace

void AppendUtf8(std::string* out, unsigned code) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | code >> 6));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | code >> 12));
    out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | code >> 18));
    out->push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

unsigned NextUtf8(const std::string& text, size_t at, size_t* length) {
  const unsigned lead = static_cast<unsigned char>(text[at]);
  // 0x80 to 0xC1 count as single bytes: continuation bytes, or leads that could only begin an
  // overlong form.
  size_t n = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 1;
  if (lead < 0x80 || lead >= 0xF5) n = 1;
  unsigned code = n == 4 ? lead & 0x07 : n == 3 ? lead & 0x0F : n == 2 ? lead & 0x1F : lead;
  for (size_t i = 1; i < n; ++i) {
    // Also catches a sequence cut off by the end of the text. Only the lead byte is used up, so
    // the bytes after it are read afresh.
    if (!Continuation(text, at + i)) {
      *length = 1;
      return lead;
    }
    code = code << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  // Overlong forms and codes beyond Unicode begin no character.
  if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF))) {
    *length = 1;
    return lead;
  }
  *length = n;
  return code;
}

std::string Utf16ToUtf8(const std::string& bytes, bool bigEndian) {
  std::string out;
  for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
    unsigned code = UnitAt(bytes, at, bigEndian);
    // A high half is joined only if a whole unit follows and is a low half; otherwise it goes out
    // alone.
    if (code >= 0xD800 && code < 0xDC00 && at + 3 < bytes.size()) {
      const unsigned next = UnitAt(bytes, at + 2, bigEndian);
      if (next >= 0xDC00 && next < 0xE000) {
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
        at += 2;
      }
    }
    AppendUtf8(&out, code);
  }
  return out;
}

std::string Utf8ToUtf16(const std::string& text, bool bigEndian) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t length = 1;
    const unsigned code = NextUtf8(text, at, &length);
    at += length;
    if (code >= 0x10000) {
      AppendUnit(&out, 0xD800 + ((code - 0x10000) >> 10), bigEndian);
      AppendUnit(&out, 0xDC00 + ((code - 0x10000) & 0x3FF), bigEndian);
    } else {
      AppendUnit(&out, code, bigEndian);
    }
  }
  return out;
}
