/*
 * Turns a fixture's fields into the byte image of a dealer file, with numbers in little-endian
 * order and a 16-bit length before each string. Each offset table entry is filled in as its string
 * lands behind the tables. Sealing comes last, because the length and check bytes cover everything
 * written before.
 */
#include "tests/drivers/frame/dealer_file_writer.h"

#include <cstring>

#include "common/le_bytes.h"

namespace {

void Put32(std::vector<uint8_t>& out, int32_t v) {
  uint8_t b[4];
  PutLE32(b, static_cast<uint32_t>(v));
  out.insert(out.end(), b, b + 4);
}

void Put16(std::vector<uint8_t>& out, int v) {
  uint8_t b[2];
  PutLE16(b, static_cast<uint16_t>(v));
  out.insert(out.end(), b, b + 2);
}

void PutDouble(std::vector<uint8_t>& out, double v) {
  uint64_t bits;
  memcpy(&bits, &v, 8);
  uint8_t b[8];
  PutLE64(b, bits);
  out.insert(out.end(), b, b + 8);
}

void PutString(std::vector<uint8_t>& out, const std::string& s) {
  Put16(out, static_cast<int>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

}  // namespace

void SealDealerFile(std::vector<uint8_t>& bytes) {
  // Needs at least 10 bytes. The length goes in first because the check bytes cover it too.
  PutLE32(bytes.data() + 6, static_cast<uint32_t>(bytes.size()));
  uint8_t sum = 0, x = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Both check bytes count as 0, so sealing a sealed file again gives the same result.
    uint8_t b = (i == 4 || i == 5) ? 0 : bytes[i];
    sum = static_cast<uint8_t>(sum + b);
    x = static_cast<uint8_t>(x ^ b);
  }
  bytes[4] = sum;
  bytes[5] = x;
}

std::vector<uint8_t> DealerFileFixture::Build() const {
  std::vector<uint8_t> out(magic.begin(), magic.end());
  // Bytes 4 to 9 stay 0 until sealing; this layout relies on a magic of four characters.
  out.resize(10, 0);
  Put32(out, language);
  PutString(out, distributor);
  PutString(out, currency);
  PutDouble(out, 1.0);
  Put16(out, year);
  out.push_back(static_cast<uint8_t>(day));
  out.push_back(static_cast<uint8_t>(month));
  for (const auto& text : distributorText) PutString(out, text);
  Put32(out, dealerCount != kUnset ? dealerCount : static_cast<int32_t>(dealers.size()));
  for (const auto& d : dealers) {
    PutString(out, d.name);
    PutString(out, d.text);
  }
  Put32(out, itemCount != kUnset ? itemCount : static_cast<int32_t>(prices.size()));
  for (double p : prices) PutDouble(out, p);
  Put32(out, orderCount != kUnset ? orderCount : static_cast<int32_t>(order.size()));
  for (int16_t i : order) Put16(out, i);
  // The offset tables come next; the strings follow them.
  const size_t items = prices.size();
  const size_t tableAt = out.size();
  // With 3 items the tables take 8 * 3 * 8 = 192 bytes.
  out.resize(tableAt + 8 * items * 8, 0);
  for (size_t lang = 0; lang < 8; ++lang)
    for (size_t item = 0; item < items; ++item)
      for (int which = 0; which < 2; ++which) {
        const auto& table = which == 0 ? names : texts;
        int32_t at = -1;
        if (lang < table.size() && item < table[lang].size()) {
          at = static_cast<int32_t>(out.size());
          PutString(out, table[lang][item]);
        }
        // PutString may move the buffer, so data() is taken afresh. Language 1, item 2, text lands
        // at (3 + 2) * 8 + 4 = 44.
        PutLE32(out.data() + tableAt + (lang * items + item) * 8 + which * 4, static_cast<uint32_t>(at));
      }
  SealDealerFile(out);
  return out;
}
