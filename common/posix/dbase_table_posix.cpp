// Native half of the dBASE writer: Windows-1252 to code page 437, the OEM
// code page of an English Windows, for the characters that unit texts and
// names use; other characters of the upper half become '?'.
#include "common/dbase_table.h"

namespace {

unsigned char ToOem(unsigned char c) {
  switch (c) {
    case 0xB5: return 0xE6;  // micro sign
    case 0xB0: return 0xF8;  // degree sign
    case 0xB1: return 0xF1;  // plus-minus
    case 0xB2: return 0xFD;  // superscript two
    case 0xE4: return 0x84;
    case 0xF6: return 0x94;
    case 0xFC: return 0x81;
    case 0xC4: return 0x8E;
    case 0xD6: return 0x99;
    case 0xDC: return 0x9A;
    case 0xDF: return 0xE1;
    case 0xE9: return 0x82;
    case 0xE8: return 0x8A;
    case 0xE0: return 0x85;
    default: return c < 0x80 ? c : '?';
  }
}

}  // namespace

void DbfAnsiToOem(char* text, int length) {
  for (int i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80)
      text[i] = static_cast<char>(ToOem(static_cast<unsigned char>(text[i])));
}
