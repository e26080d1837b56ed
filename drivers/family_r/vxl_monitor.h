// Family R live reading: the measuring-function table, the range rules, the
// value strings that carry a reading to the main program, and the bodies of
// MONITOR, MONITORFFT and DETECT over the line protocol of vxl_link.h.
#pragma once

#include <cstdint>

struct MeasFunction {
  const char* Token;
  const char* Text;
  int Code;
  int ExpOffset;
  int RangeLow, RangeHigh;
  int LimitLow, LimitHigh;
};
enum : int { kMeasFunctionCount = 41, kValueStringSize = 20, kVxlSubChannels = 32 };
const MeasFunction& MeasFunctionAt(int index);
// The first entry whose token is a prefix of the reply, -1 when none.
int FindMeasFunction(const char* reply);

// 0.61 for the models with the wider ranges, else 0.31.
double RangeThreshold(int model);
// The range of a reply text, 1000 when unreadable.
int GetRange(const char* text, int model);
// "12.5" -> "0.125000E2"; an unparsable field stays as it is.
void NormalizeField(char* field, int size);
// The value string of a field: mantissa, corrected exponent, '#' and the three
// code letters; empty when none is formed. out has kValueStringSize bytes.
void FormValueString(const char* field, int code, int range, int model, const MeasFunction& entry, char* out);

// The main program's view of MONITOR (arrays as in the export).
int MonitorDevices(int count, const int32_t* devices, const int32_t* subChannels, char* values,
                   int32_t* available, int32_t* codes, char* names, double* numbers, int32_t* kinds);
int MonitorFft(int device, double* numbers, int32_t* kinds);
int DetectDevices(uint8_t* out);
