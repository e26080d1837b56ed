// A settings file's text changed key by key in memory, as the profile
// writer changes the file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/ini_text.h"

namespace {

// One Put call. The names need not match the text's spelling: the cases below reach "[veltrano]"
// through "Veltrano" and "a" through "A".
struct Write {
  const char* section;
  const char* key;
  // An empty string is not a removal: writing "" to the bare line "flag" yields "flag=".
  const char* value;  // nullptr: removed
};

// The writes run in order on one text, and only the result after the last of them is compared with
// the expected text.
struct Case {
  const char* what;
  // A std::string rather than a char pointer, so that a text may hold a zero byte.
  std::string before;
  std::vector<Write> writes;
  std::string after;
};

TEST(IniText, KeysChangeInPlaceAndEverythingElseStays) {
  // The zero byte is added as a single char because a conversion from a literal would stop at it.
  // The text ends in CR LF, so the new section's head can follow it directly.
  const std::string kOddBytes = std::string("[Other]\r\nname=\xe4\xf6") + '\0' + "x\r\n";
  const Case cases[] = {
      {"an empty text gets the section", "", {{"Veltrano", "size", "10"}}, "[Veltrano]\r\nsize=10\r\n"},
      {"a key keeps its line and spelling, a new one follows the section's last line",
       "; settings of the bench PC\r\n[Other]\r\nx=1\r\n\r\n[Veltrano]\r\n; hand-made\r\nSize = 5\r\nchan1=A\r\n"
       "\r\n[Mult_Modem]\r\nCOMExt=0\r\n",
       {{"Veltrano", "size", "10"}, {"Veltrano", "rate", "1.00e+00"}},
       "; settings of the bench PC\r\n[Other]\r\nx=1\r\n\r\n[Veltrano]\r\n; hand-made\r\nSize=10\r\nchan1=A\r\n"
       "rate=1.00e+00\r\n\r\n[Mult_Modem]\r\nCOMExt=0\r\n"},
      {"a value that stays leaves its line as written", "[Veltrano]\r\nchan1 = A \r\n",
       {{"Veltrano", "chan1", "A"}}, "[Veltrano]\r\nchan1 = A \r\n"},
      {"the first section of the name, in any case, and its first key",
       "[veltrano]\r\na=1\r\na=2\r\n[Veltrano]\r\nb=1\r\n", {{"Veltrano", "A", "3"}, {"VELTRANO", "b", "2"}},
       "[veltrano]\r\na=3\r\na=2\r\nb=2\r\n[Veltrano]\r\nb=1\r\n"},
      {"keys outside the section are other keys", "a=1\r\n[Other]\r\na=1\r\n;a=1\r\n",
       {{"Veltrano", "a", "2"}}, "a=1\r\n[Other]\r\na=1\r\n;a=1\r\n[Veltrano]\r\na=2\r\n"},
      {"a comment is no key of its text, a bare name is one without a value",
       "[Veltrano]\r\n;a=1\r\nflag\r\n", {{"Veltrano", "a", "2"}, {"Veltrano", "flag", ""}},
       "[Veltrano]\r\n;a=1\r\nflag=\r\na=2\r\n"},
      {"a section of blank lines takes its first key under its head", "[Veltrano]\r\n\r\n\r\n[Next]\r\n",
       {{"Veltrano", "a", "1"}}, "[Veltrano]\r\na=1\r\n\r\n\r\n[Next]\r\n"},
      {"removing takes the line; a missing key or section is left missing",
       "[Veltrano]\r\na=1\r\nb=2\r\n",
       {{"Veltrano", "a", nullptr}, {"Veltrano", "c", nullptr}, {"Other", "a", nullptr}},
       "[Veltrano]\r\nb=2\r\n"},
      {"LF lines and a last line without its end come back in CR LF", "[Veltrano]\na=1\nb=2",
       {{"Veltrano", "b", "3"}}, "[Veltrano]\r\na=1\r\nb=3\r\n"},
      {"a text without LF is cut at CR", "[Veltrano]\ra=1\r", {{"Veltrano", "a", "2"}}, "[Veltrano]\r\na=2\r\n"},
      {"bytes of any value stay", kOddBytes, {{"Veltrano", "a", "1"}}, kOddBytes + "[Veltrano]\r\na=1\r\n"},
      {"a head keeps what follows its bracket", "[Veltrano] ; ours\r\na=1\r\n", {{"Veltrano", "a", "2"}},
       "[Veltrano] ; ours\r\na=2\r\n"},
      {"blanks inside the brackets belong to no name", "[ Veltrano ]\r\na=1\r\n[\tOther\x1a]\r\n",
       {{"Veltrano", "a", "2"}, {"Other", "b", "3"}}, "[ Veltrano ]\r\na=2\r\n[\tOther\x1a]\r\nb=3\r\n"},
      {"a bracket inside the name is part of it", "[Veltrano] ]\r\na=1\r\n", {{"Veltrano", "a", "2"}},
       "[Veltrano] ]\r\na=1\r\n[Veltrano]\r\na=2\r\n"},
      {"a lone CR ends a line also where others end in LF", "[Veltrano]\ra=1\r\nb=1\n",
       {{"Veltrano", "a", "2"}}, "[Veltrano]\r\na=2\r\nb=1\r\n"},
      {"a UTF-8 file keeps its mark and gets its values in UTF-8",
       "\xEF\xBB\xBF[Veltrano]\r\nchan1=\xC3\xA4\r\nchan2=x\r\n[Other]\r\nx=\xE2\x82\xAC\r\n",
       {{"Veltrano", "chan1", "\xE4"}, {"Veltrano", "chan2", "\xD6l \x80"}},
       "\xEF\xBB\xBF[Veltrano]\r\nchan1=\xC3\xA4\r\nchan2=\xC3\x96l \xE2\x82\xAC\r\n[Other]\r\nx=\xE2\x82\xAC\r\n"},
      {"a mark alone gets the section", "\xEF\xBB\xBF", {{"Veltrano", "a", "1"}},
       "\xEF\xBB\xBF[Veltrano]\r\na=1\r\n"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh IniText, so no case depends on another's writes.
    IniText text(c.before);
    // Later writes meet the lines that earlier ones left: in the "[veltrano]" case A=3 first turns
    // a=1 into a=3, then b=2 goes behind a=2, although a second section already has a b.
    for (const Write& w : c.writes) text.Put(w.section, w.key, w.value);
    // The comparison covers the full length, zero bytes included. A mismatch does not end the
    // loop, so the name of the case is needed to tell which one failed.
    EXPECT_EQ(text.Text(), c.after) << c.what;
  }
}

// UTF-16 files, as Notepad saves them "Unicode": both byte orders, the
// program's values in the file's encoding, the rest (a character beyond
// 16 bits, a lone surrogate half) byte for byte.
TEST(IniText, Utf16FilesKeepTheirEncoding) {
  // Builds the bytes of a whole file: the byte-order mark, then two bytes for each 16-bit unit.
  // U+20AC becomes 20 AC in big-endian order and AC 20 in little-endian.
  auto utf16 = [](const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
      const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      // The braces make a string of exactly two chars. 'A' is 00 41, and a C string would end at
      // that zero.
      bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
  };
  for (bool bigEndian : {false, true}) {
    // U+1F600 takes two units, D83D and DE00; the D800 behind it has no second half, so a decode
    // and re-encode of the text could lose it.
    const std::u16string others = u"[Other]\r\nx=\U0001F600\xD800\r\n";
    IniText text(utf16(u"[Veltrano]\r\nchan1=A\r\n" + others, bigEndian));
    // The value comes in as one byte per character: E4 is expected as U+00E4 and 80 as the euro
    // sign, U+20AC.
    text.Put("Veltrano", "chan1", "\xE4\x80");
    // The section has no such key yet, so its line must be inserted before "[Other]", in two-byte
    // units as well.
    text.Put("Veltrano", "size", "5");
    EXPECT_EQ(text.Text(), utf16(u"[Veltrano]\r\nchan1=\xE4\x20AC\r\nsize=5\r\n" + others, bigEndian))
        << (bigEndian ? "big-endian" : "little-endian");
  }
}

}  // namespace
