/*
 * Loads the dealer and price file into a DealerData. LoadLocaleAndCnf sets the locale, clears the
 * data and calls ReadCnfFile, and clears again if that fails. ReadCnfFile checks tag, length and
 * both check bytes over the whole file before it takes any field, then reads the fields in file
 * order. The item texts come last and are found through a table of offsets. Texts that a language
 * lacks are copied from the file's default language.
 */
#include "drivers/frame/core/dealer_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/le_bytes.h"

namespace {

constexpr long kChunk = 2000;

// Closes the file on every path out of the reader.
struct CnfFile {
  FILE* f = nullptr;
  ~CnfFile() {
    if (f) fclose(f);
  }
};

bool ReadBytes(FILE* f, void* out, size_t n) { return fread(out, 1, n, f) == n; }

bool ReadInt32(FILE* f, int32_t* value) {
  uint8_t b[4];
  if (!ReadBytes(f, b, 4)) return false;
  *value = static_cast<int32_t>(GetLE32(b));
  return true;
}

bool ReadDouble(FILE* f, double* value) {
  uint8_t b[8];
  if (!ReadBytes(f, b, 8)) return false;
  *value = GetDoubleLE(b);
  return true;
}

// The two check bytes at offsets 4 and 5 count as 0 in both sums.
bool ChecksumsMatch(FILE* f, long length) {
  if (fseek(f, 0, SEEK_SET) != 0) return false;
  // Both sums are kept in 8 bits and wrap: 200 + 100 leaves 44. The casts below keep that
  // explicit.
  uint8_t sum = 0, x = 0, keptSum = 0, keptXor = 0;
  uint8_t piece[kChunk];
  long at = 0;
  while (at < length) {
    // The last piece may be short: 4500 bytes are read as 2000, 2000 and 500. The offset counts
    // from the start of the file, so the check bytes are met in the first piece only.
    long n = length - at < kChunk ? length - at : kChunk;
    if (!ReadBytes(f, piece, static_cast<size_t>(n))) return false;
    for (long i = 0; i < n; ++i) {
      long offset = at + i;
      uint8_t b = piece[i];
      if (offset == 4) {
        keptSum = b;
        b = 0;
      } else if (offset == 5) {
        keptXor = b;
        b = 0;
      }
      sum = static_cast<uint8_t>(sum + b);
      x = static_cast<uint8_t>(x ^ b);
    }
    at += n;
  }
  return sum == keptSum && x == keptXor;
}

// Strictly later: two equal dates give false, so prices dated today already count as expired in
// ReadCnfFile.
bool DateAfter(const CnfDate& a, const CnfDate& b) {
  if (a.year != b.year) return a.year > b.year;
  if (a.month != b.month) return a.month > b.month;
  return a.day > b.day;
}

// Offsets count from the start of the file, so the strings may lie in any order. A negative one
// means that the language has no such text; it is flagged for the caller to fill in. A failed seek
// or string read refuses the file.
int ReadItemStrings(FILE* f, DealerData& data, const int32_t (*offsets)[kCnfMaxItems][2],
                    bool (*emptyByOffset)[kCnfMaxItems][2]) {
  for (int lang = 0; lang < kCnfLanguages; ++lang)
    for (int item = 0; item < data.itemCount; ++item)
      for (int which = 0; which < 2; ++which) {
        int32_t at = offsets[lang][item][which];
        emptyByOffset[lang][item][which] = at < 0;
        if (at < 0) continue;
        CnfItemTexts& t = data.items[lang][item];
        if (fseek(f, at, SEEK_SET) != 0) return 0;
        int ok = which == 0 ? ReadCnfString(f, t.name, kCnfItemNameMax) : ReadCnfString(f, t.text, kCnfItemTextMax);
        if (ok != 1) return 0;
      }
  return 1;
}

}  // namespace

CnfLocale LocaleFromProfile(const char* sDecimal, const char* sThousand, const char* iCurrDigits) {
  CnfLocale l;
  // The first character alone counts, taken as unsigned so that characters above 127 pass the
  // test. A missing text, a blank or a control character gives '.' here and no thousands separator
  // below.
  unsigned char c = sDecimal ? static_cast<unsigned char>(sDecimal[0]) : 0;
  l.decimal = c > 32 ? static_cast<char>(c) : '.';
  c = sThousand ? static_cast<unsigned char>(sThousand[0]) : 0;
  l.thousand = c > 32 ? static_cast<char>(c) : 0;
  long digits = iCurrDigits ? strtol(iCurrDigits, nullptr, 10) : 0;
  // Held to 0 to 2, the range the price format can show: "3" gives 2, and "-1" or a missing text
  // gives 0.
  l.currencyDigits = digits < 0 ? 0 : digits > 2 ? 2 : static_cast<int>(digits);
  return l;
}

void ClearDealerData(DealerData& d) {
  d.distributor[0] = 0;
  d.currency[0] = 0;
  // Taken from the locale, which therefore has to be set before this call. In the constructor the
  // default of 2 applies.
  d.currencyDecimals = d.locale.currencyDigits;
  d.priceDate = CnfDate();
  d.defaultLanguage = 0;
  memset(d.distributorText, 0, sizeof d.distributorText);
  d.dealerCount = 0;
  memset(d.dealers, 0, sizeof d.dealers);
  d.itemCount = 0;
  memset(d.prices, 0, sizeof d.prices);
  memset(d.positionOfItem, 0, sizeof d.positionOfItem);
  // 0 is a valid item index, so an empty position needs -1, which memset to 0 would not give.
  for (int& p : d.itemAtPosition) p = -1;
}

void FreeCnfItemBlocks(DealerData& d) {
  for (auto& block : d.items) block.reset();
}

int ReadCnfString(FILE* file, char* buffer, int max) {
  uint8_t b[2];
  if (!ReadBytes(file, b, 2)) return -1;
  int count = GetLE16(b);
  // Tested before anything is read into the buffer. A count equal to max still fits, because the
  // closing 0 goes into the extra byte.
  if (count > max) return -1;
  if (count > 0 && !ReadBytes(file, buffer, static_cast<size_t>(count))) return -1;
  buffer[count] = 0;
  return 1;
}

void ParseCurrency(DealerData& d) {
  char* comma = strchr(d.currency, ',');
  if (!comma) {
    d.currencyDecimals = d.locale.currencyDigits;
    return;
  }
  // "EUR,00" becomes "EUR" with 2 decimals, and "EUR,-" becomes "EUR" with 0, since counting stops
  // at the first character that is not '0'.
  int zeros = 0;
  for (const char* p = comma + 1; *p == '0'; ++p) ++zeros;
  d.currencyDecimals = zeros > 2 ? 2 : zeros;
  *comma = 0;
}

void SplitCnfText(const char* text, char* lines, int lineCount, int lineMax) {
  // Zeroing all rows first ends every line with a 0, including the unused ones; the loop writes no
  // terminators.
  memset(lines, 0, static_cast<size_t>(lineCount) * (lineMax + 1));
  int line = 0, column = 0;
  for (const char* p = text; *p && line < lineCount; ++p) {
    if (*p == '\r') {
      // Just an LF behind a CR is skipped. An LF on its own is kept as a character of the line.
      if (p[1] == '\n') ++p;
      ++line;
      column = 0;
      continue;
    }
    // A line that runs past its room keeps what fits and ends the text.
    if (column == lineMax) return;
    // Rows are lineMax + 1 apart: with lineMax 40, row 2, column 3 is at 2 * 41 + 3 = 85. A line
    // of exactly lineMax characters is still whole, as the limit is tested when one more arrives.
    lines[line * (lineMax + 1) + column++] = *p;
  }
}

int ReadCnfFile(const char* folder, const CnfDate& today, DealerData& d) {
  // ClearDealerData leaves the item blocks alone, so this is where the texts of an earlier read
  // are wiped. It happens before the file is opened, so the blocks exist even if the file is
  // missing.
  for (auto& block : d.items) {
    if (!block) block.reset(new (std::nothrow) CnfItemTexts[kCnfMaxItems]);
    if (!block) return 0;
    memset(block.get(), 0, sizeof(CnfItemTexts) * kCnfMaxItems);
  }
  if (!folder) return 0;
  std::string path = std::string(folder) + "VELTRANO.CNF";
  CnfFile file;
  file.f = fopen(path.c_str(), "rb");
  FILE* f = file.f;
  if (!f) return 0;

  uint8_t head[10];
  // The head is 10 bytes: the tag at 0, the check bytes at 4 and 5, and the file length at 6.
  if (!ReadBytes(f, head, sizeof head) || memcmp(head, "C305", 4) != 0) return 0;
  if (fseek(f, 0, SEEK_END) != 0) return 0;
  long length = ftell(f);
  if (length < 0 || static_cast<int32_t>(GetLE32(head + 6)) != length) return 0;
  if (!ChecksumsMatch(f, length)) return 0;
  // The checksum pass has left the file at its end; the fields start right behind the head.
  if (fseek(f, 10, SEEK_SET) != 0) return 0;

  int32_t language;
  if (!ReadInt32(f, &language) || language < 0 || language >= kCnfLanguages) return 0;
  d.defaultLanguage = language;
  if (ReadCnfString(f, d.distributor, kCnfNameMax) != 1) return 0;
  if (ReadCnfString(f, d.currency, kCnfCurrencyMax) != 1) return 0;
  ParseCurrency(d);
  // Read just to step over its 8 bytes; the value is not used.
  double unused;
  uint8_t date[4];
  if (!ReadDouble(f, &unused) || !ReadBytes(f, date, 4)) return 0;
  d.priceDate.year = GetLE16(date);
  // The day comes before the month in the file.
  d.priceDate.day = date[2];
  d.priceDate.month = date[3];
  // The year 0 of the cleared date is what makes ComposeDemoText withhold every price.
  if (!DateAfter(d.priceDate, today)) d.priceDate = CnfDate();

  char text[kCnfLongTextMax + 1];
  for (int lang = 0; lang < kCnfLanguages; ++lang) {
    if (ReadCnfString(f, text, kCnfLongTextMax) != 1) return 0;
    SplitCnfText(text, &d.distributorText[lang][0][0], kCnfDistributorLines, kCnfDistributorLineMax);
  }
  for (int lang = 0; lang < kCnfLanguages; ++lang)
    if (!d.distributorText[lang][0][0] && !d.distributorText[lang][1][0])
      memcpy(d.distributorText[lang], d.distributorText[language], sizeof d.distributorText[lang]);

  int32_t dealers;
  if (!ReadInt32(f, &dealers) || dealers < 1 || dealers > kCnfMaxDealers) return 0;
  d.dealerCount = dealers;
  for (int i = 0; i < dealers; ++i) {
    if (ReadCnfString(f, d.dealers[i].name, kCnfDealerNameMax) != 1) return 0;
    if (ReadCnfString(f, text, kCnfLongTextMax) != 1) return 0;
    SplitCnfText(text, &d.dealers[i].lines[0][0], kCnfDealerLines, kCnfDealerLineMax);
  }

  int32_t items;
  if (!ReadInt32(f, &items) || items < 1 || items > kCnfMaxItems) return 0;
  d.itemCount = items;
  for (int i = 0; i < items; ++i)
    if (!ReadDouble(f, &d.prices[i])) return 0;

  // The display order: each listed item takes its place in the list as its
  // position. Only positions 1 to 99 exist; places beyond them are read past.
  int32_t order;
  if (!ReadInt32(f, &order) || order < 0) return 0;
  for (int32_t place = 0; place < order; ++place) {
    uint8_t b[2];
    if (!ReadBytes(f, b, 2)) return 0;
    int index = static_cast<int16_t>(GetLE16(b));
    // An index outside the items uses up its place without filling it. An item listed twice keeps
    // its last place: for the list 5, 2, 5, item 5 gets 3 and item 2 gets 2.
    if (index >= 0 && index < items && place < kCnfPositions) d.positionOfItem[index] = place + 1;
  }
  // Built from the final positions, so both tables agree. In the list 5, 2, 5, position 1 stays at
  // -1.
  for (int i = 0; i < items; ++i)
    if (d.positionOfItem[i] > 0) d.itemAtPosition[d.positionOfItem[i]] = i;

  std::unique_ptr<int32_t[][kCnfMaxItems][2]> offsets(new (std::nothrow) int32_t[kCnfLanguages][kCnfMaxItems][2]);
  std::unique_ptr<bool[][kCnfMaxItems][2]> empty(new (std::nothrow) bool[kCnfLanguages][kCnfMaxItems][2]);
  if (!offsets || !empty) return 0;
  // All offsets are read before the first string, because ReadItemStrings seeks away from the
  // table.
  for (int lang = 0; lang < kCnfLanguages; ++lang)
    for (int i = 0; i < items; ++i)
      for (int which = 0; which < 2; ++which)
        if (!ReadInt32(f, &offsets[lang][i][which])) return 0;
  if (!ReadItemStrings(f, d, offsets.get(), empty.get())) return 0;
  // This has to wait until all strings are in: the default language may come after the language
  // that borrows from it.
  for (int lang = 0; lang < kCnfLanguages; ++lang)
    for (int i = 0; i < items; ++i) {
      if (empty[lang][i][0]) memcpy(d.items[lang][i].name, d.items[language][i].name, kCnfItemNameMax + 1);
      if (empty[lang][i][1]) memcpy(d.items[lang][i].text, d.items[language][i].text, kCnfItemTextMax + 1);
    }
  return 1;
}

int LoadLocaleAndCnf(const char* folder, const CnfLocale& locale, const CnfDate& today, DealerData& d) {
  d.locale = locale;
  // Must follow the line above, as the currency decimals are reset from the new locale.
  ClearDealerData(d);
  if (ReadCnfFile(folder, today, d)) return 1;
  // Nothing of a refused file is shown: no distributor, currency, dealers,
  // items or texts.
  ClearDealerData(d);
  return 0;
}
