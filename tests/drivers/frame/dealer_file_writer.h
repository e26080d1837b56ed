// Writes dealer and price files for the tests: no program of the system
// writes one, so the tests build their own from these fields.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

struct DealerFileFixture {
  std::string magic = "C305";
  int32_t language = 0;
  std::string distributor = "Northfield Instruments";
  std::string currency = "EUR,00";
  int year = 2099, day = 31, month = 12;
  std::string distributorText[8] = {"Line one\r\nLine two", "Zeile eins\rZeile zwei"};
  struct Dealer {
    std::string name, text;
  };
  std::vector<Dealer> dealers = {{"First Dealer", "Street 1\r\n12345 Town\r\nPhone 1"},
                                 {"Second Dealer", "Road 2"}};
  std::vector<double> prices = {1234.5, 99.0, 12.345};
  // The display order, as item indexes; count overrides its length when set.
  std::vector<int16_t> order = {2, 0};
  // Counts written in place of the lists' lengths, unless kUnset.
  static constexpr int32_t kUnset = INT32_MIN;
  int32_t orderCount = kUnset;
  int32_t dealerCount = kUnset;
  int32_t itemCount = kUnset;
  // names[language][item], texts[language][item]; a missing entry gets offset -1.
  std::vector<std::vector<std::string>> names = {{"Meter", "Cable", "Case"}};
  std::vector<std::vector<std::string>> texts = {{"A handheld meter", "", "A hard case"}};

  // The file's bytes with correct length and check bytes.
  std::vector<uint8_t> Build() const;
};

// Sets the length field and both check bytes of a file's bytes.
void SealDealerFile(std::vector<uint8_t>& bytes);
