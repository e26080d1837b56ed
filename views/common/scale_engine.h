// A user scale for a channel window, built from the texts of a scale dialog
// or of the settings file: the ends and the limit band parsed and rounded,
// then the ticks, labels and over-range ticks of the channel's AnalogScale.
#pragma once

#include <cstdint>

#include "views/common/display_record.h"

// ApplyScaleText's results.
enum : int { kScaleApplied = 0, kScaleRefused = -1, kScaleLimitOutside = -2 };

// Message 6033 with the bounds in display units; set by the program. Without
// one, refusals are silent.
using ScaleLimitMessageHook = void (*)(long lower, long upper);
void SetScaleLimitMessageHook(ScaleLimitMessageHook hook);
// Shows message 6033 with lower / 1000 and upper / 1000; returns -1.
int ShowScaleLimitMsg(long lower, long upper);

// Builds the user scale of input channel `channel` into the working record w
// from the scale ends t1, t2, the limit band t3, t4 and the unit (prefix letter
// and unit, "mV", " V"). updateEnds lets the rounded ends replace the typed
// ones in the scale. Returns kScaleApplied, kScaleRefused (unknown unit, a
// text that is not one number within the range's bounds, no span) or
// kScaleLimitOutside (the limit band is not inside the scale). w's scale is
// only written when the texts were accepted.
int ApplyScaleText(int channel, ChannelDisplayRecord* w, const char* t1, const char* t2, const char* t3,
                   const char* t4, const char* unit, int updateEnds, int messages);

// Fills w's scale for the ends a and b (thousandths of the display unit) with
// phase digits da, db, prefix letter, factor f to the base unit, the factor g
// of the quantity's largest prefix and the over-range bounds (thousandths).
void BuildScaleTicks(int channel, ChannelDisplayRecord* w, const int32_t values[2], const int32_t phase[2],
                     char prefix, double f, double g, int32_t lower, int32_t upper, int flag);

// Message 6090 (a calculated-channel scale value unreadable); set by the program.
using CalcScaleMessageHook = void (*)();
void SetCalcScaleMessageHook(CalcScaleMessageHook hook);

// The user scale (mode 1) or the stored definition only (other modes) of
// calculated channel `channel` (10..19) from the texts of start, end and the
// limit band (empty limits take the ends). Values are kept to four
// significant digits and the ends rounded to the span's second digit. Stores
// the definition, the axis of the recorders and, for mode 1, the channel
// window's scale. Returns 1 (also for an input channel, left alone), or -1
// after message 6090 (only with messages) for a value that is unreadable or
// cannot be formatted; then nothing is stored.
int ApplyCalcScale(int messages, int channel, const char* t1, const char* t2, const char* t3, const char* t4,
                   int mode);

// A value as the calculated-channel scale fields show it: four significant
// digits, an exponent of an SI prefix turned into the prefix letter
// ("1.5E+03" -> "1.5k" while prefixes are on).
void FormatPrefixValue(double value, char* out, int size);

// 1 when ApplyCalcScale would accept the texts; stores nothing.
int CheckCalcScale(const char* t1, const char* t2, const char* t3, const char* t4);

struct ScaleTextResult;
// The settings file's side of ApplyScaleText (no messages): the scale is built
// on a record of its own and described in out (values in the order of the
// texts). CommitSettingsScale then makes it channel's user scale.
int ScaleTextForSettings(int channel, const char* t1, const char* t2, const char* t3, const char* t4,
                         const char* unit, int updateEnds, ScaleTextResult* out);
void CommitSettingsScale(int channel);

// Forgets the user scale of a channel (0..19) when the instrument family
// changes, as the new family's ranges make it meaningless: the recorders'
// user-scale words, the channel window's scale flags and the modes of the
// stored definition and of the recorders' axis. The texts stay for the next
// scale dialog. A channel outside 0..19 is ignored.
void ClearChannelScale(int channel);
