// The dealer and price file "VELTRANO.CNF": who sells the system, in which
// currency, and what its parts cost. No program of the system writes it; the
// demonstration pages show its data when the file is present and sound, and
// show nothing of it otherwise.
#pragma once

#include <cstdio>
#include <memory>

constexpr int kCnfLanguages = 8;
constexpr int kCnfMaxDealers = 30;
constexpr int kCnfMaxItems = 100;
// Display positions run from 1 to 99; a position table entry is -1 for none.
constexpr int kCnfPositions = 99;
constexpr int kCnfNameMax = 30;
constexpr int kCnfCurrencyMax = 7;
constexpr int kCnfLongTextMax = 1999;
constexpr int kCnfDealerNameMax = 40;
constexpr int kCnfItemNameMax = 20;
constexpr int kCnfItemTextMax = 50;
constexpr int kCnfDistributorLines = 2;
constexpr int kCnfDistributorLineMax = 150;
constexpr int kCnfDealerLines = 7;
constexpr int kCnfDealerLineMax = 40;

// The local number conventions the prices are shown with.
struct CnfLocale {
  char decimal = '.';
  char thousand = 0;  // 0: no thousands separator
  int currencyDigits = 2;
};

// Builds the conventions from the profile's "sDecimal", "sThousand" and
// "iCurrDigits" texts (any of them may be missing).
CnfLocale LocaleFromProfile(const char* sDecimal, const char* sThousand, const char* iCurrDigits);

struct CnfDate {
  int year = 0;  // 0: no valid price date
  int month = 0;
  int day = 0;
};

struct DealerRecord {
  char name[kCnfDealerNameMax + 1];
  char lines[kCnfDealerLines][kCnfDealerLineMax + 1];
};

struct CnfItemTexts {
  char name[kCnfItemNameMax + 1];
  char text[kCnfItemTextMax + 1];
};

struct DealerData;
// Empties every field (the item blocks stay as they are).
void ClearDealerData(DealerData& data);

struct DealerData {
  DealerData() { ClearDealerData(*this); }
  CnfLocale locale;
  char distributor[kCnfNameMax + 1];
  char currency[kCnfCurrencyMax + 1];  // the symbol, after ParseCurrency
  int currencyDecimals;
  CnfDate priceDate;
  int defaultLanguage;
  char distributorText[kCnfLanguages][kCnfDistributorLines][kCnfDistributorLineMax + 1];
  int dealerCount;
  DealerRecord dealers[kCnfMaxDealers];
  int itemCount;
  double prices[kCnfMaxItems];
  int positionOfItem[kCnfMaxItems];     // 0 none, else 1 to 99
  int itemAtPosition[kCnfPositions + 1];  // index 1 to 99; -1 none
  // Item names and texts per language, one zeroed block per language, made
  // by the reader and released by FreeCnfItemBlocks.
  std::unique_ptr<CnfItemTexts[]> items[kCnfLanguages];
};

void FreeCnfItemBlocks(DealerData& data);

// Reads a string field: a 16-bit count, then that many characters. 1 read;
// -1 on a short read or a count above max. buffer holds max + 1 characters.
int ReadCnfString(FILE* file, char* buffer, int max);
// Cuts the currency text at its comma; the '0' characters after the comma
// give the currency decimals (at most 2); without a comma the decimals keep
// the locale's currency digits.
void ParseCurrency(DealerData& data);
// Splits a text into at most lineCount lines at CR (CR LF counts once). A
// line that runs past lineMax characters keeps its first lineMax and ends the
// text; lines beyond lineCount are dropped. lines is lineCount rows of
// lineMax + 1 characters.
void SplitCnfText(const char* text, char* lines, int lineCount, int lineMax);

// Reads folder + "VELTRANO.CNF" (folder ends with its separator). 1 read,
// 0 missing or refused. A price date that is not after today is cleared.
int ReadCnfFile(const char* folder, const CnfDate& today, DealerData& data);
// Takes the locale, then reads the file; on failure the distributor name,
// the currency, the item and dealer counts and the distributor texts are
// cleared, so the pages show none of it.
int LoadLocaleAndCnf(const char* folder, const CnfLocale& locale, const CnfDate& today, DealerData& data);
