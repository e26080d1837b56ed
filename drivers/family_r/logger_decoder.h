// The decoders of the two logger models' memory images (the energy logger,
// model 11, and the second logger, model 12): records {type, length, body}
// become a text of time-stamped value lines behind the image's header.
// Portable; the text is built in memory and written in one go.
#pragma once

#include <cstdint>
#include <string>

// Seconds since 1970 (UTC) and a fraction in units of 0.0001 s.
struct DecoderTime {
  int64_t Seconds = 0;
  int Fraction = 0;
  bool IsSet() const { return Seconds > 0; }
};
DecoderTime AddSeconds(DecoderTime time, double seconds);
int CompareTimes(const DecoderTime& a, const DecoderTime& b);
// Seconds since 1970 of a calendar time; fields out of range carry over.
int64_t SecondsOfCivil(int year, int month, int day, int hour, int minute, int second);
// "dd.mm.yy hh:mm:ss,ffff".
std::string TimeText(const DecoderTime& time);
// The value text of a value line: "---", "0", or "0.123450E+01".
std::string LoggerValueText(double value, bool threeDigits);

enum class LoggerKind { Energy, Ultra };

// The text that follows the header for the memory data.
std::string DecodeLoggerData(LoggerKind kind, const uint8_t* data, int length);
// DECODE_ENERGY / DECODE_ULTRA: 1 decoded, 0 nothing decoded, -1 the file
// could not be created, -2 the header could not be written, -3 the file
// could not be completed (then it is deleted).
int DecodeLoggerImage(LoggerKind kind, const char* path, const uint8_t* image, int headerLength, int totalLength);
// ENERGY_FINDRATE / ULTRA_FINDRATE: the interval of a rate name, 0.0 when
// there is none of that name.
double LoggerFindRate(const char* name);
