// The number texts of the scale dialogs and the recorders' axis labels:
// a scale end typed by the user turned into thousandths of the display unit,
// a field with an SI prefix letter turned into an exponent, and the axis
// label texts. No drawing, no dialogs: the dialog procedures read and write
// their fields and pass the texts through here.
#pragma once

#include <cstdint>

enum : int {
  kScaleFieldChars = 13,  // a prefixed field is read up to this many characters
  kPrefixTextSize = 14,   // the out text of PrefixFieldToText
  kScaleLabelSize = 24,   // room for any FormatScaleLabel / FormatScaleValue text
};

// The SI prefix letters "pnµmkMGTu" (µ as the byte 0xB5, u also micro) and
// their powers of ten. Returns 1 and the power for a prefix letter, else 0.
int ScalePrefixPower(char letter, int* power);

// The thousandths of a scale text for a scale whose ends may lie within
// -largest..largest thousandths. The text holds one number (',' as '.') and
// nothing but blanks after it; it must lie within -largest/1000..largest/1000,
// is rounded to thousandths (halves toward zero) and cut to its first four
// significant digits. Returns 1 and the value, or 0 for an empty text, other
// text after the number, a value that is not finite or one out of bounds.
int ParseScaleMilli(const char* text, int32_t largest, int32_t* milli);

// A text's value in thousandths: ',' read as '.', an exponent ignored; a text
// that is no number or whose value exceeds 10000 in magnitude gives the
// default (already thousandths). Rounded half away from zero.
int32_t TextToMilli(const char* text, int32_t defaultMilli);

// The text of a field that may end in an SI prefix letter, with the letter
// turned into an exponent: "2.2k" -> "2.2E3", "470 n" -> "470E-9", "10" ->
// "10". At most kScaleFieldChars characters of the field are read; a prefix
// after more than 9 copied characters is dropped. out holds kPrefixTextSize.
void PrefixFieldToText(const char* field, char* out);

// Axis label of the recorders: mantissa b with the exponent 3a, padded so
// that the exponent field always takes four characters.
void FormatScaleLabel(char* out, int size, int a, long b);
// A value with 4 significant digits, padded like FormatScaleLabel for its
// power of a thousand.
void FormatScaleValue(char* out, int size, double value);

// Dialog 3104 applies a set of rows: every row is checked before any row is
// stored, so that a refused row leaves all scales as they were. check returns
// 0 for an accepted row; store is called for each row only after all passed.
// Returns -1 when all rows were stored, else the index of the first refused
// row (nothing stored).
struct ScaleRowSetOps {
  int (*check)(int row, void* context);
  void (*store)(int row, void* context);
  void* context;
};
int ApplyScaleRowSet(int rowCount, const ScaleRowSetOps& ops);
