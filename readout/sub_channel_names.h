// Sub-channels of a device's recording: one sample of a power recording
// carries watts, volts and amperes, a family R logger record a value and its
// frequency, nine power values or 32 harmonic values. The first usable
// sample of a device decides how many sub-channels its recording has, what
// they are called and which function code each one's work stream carries.
#pragma once

#include <cstdint>

#include "core/model/reading_types.h"

enum : int { kMaxSubChannels = 32, kSubChannelNameSize = 16, kSubChannelNameMax = 15 };

// What the naming looks at: the device's decoder, the text image's model and
// the function code of the first usable sample.
struct SubChannelSource {
  int32_t subtype;      // kSubtypeBusMeter, kSubtypeScanner, kSubtypeTextImage
  int32_t model;        // model of a text image's recording (13 energy logger, 14 second logger)
  int32_t code;         // function code 0..77
  int32_t scannerMask;  // scanner: channels 1..4 recorded (bit n = channel n + 1)
  int32_t scannerCodes[4];  // scanner: function code of each channel
};

struct SubChannelSet {
  int count = 0;
  char names[kMaxSubChannels][kSubChannelNameSize] = {};
  int16_t codes[kMaxSubChannels] = {};
  // The 16-value mode's names of the even and the odd harmonic series.
  char pairNames[2][kSubChannelNameSize] = {};
};

// The unit text of a function code: the Unit of its row in the family's
// function table, "" when the code or the row lies outside the table.
const char* FunctionCodeUnit(int code, const FunctionEntry* functions, int functionCount);
// Its default coupling letter ('A', 'C', 'D' or ' ').
char FunctionCodeCoupling(int code, const FunctionEntry* functions, int functionCount);

// Names the sub-channels. `functions` is the selected family's function
// table (rows 0..functionCount), from which unit texts and coupling letters
// come.
void NameSubChannels(const SubChannelSource& source, const FunctionEntry* functions, int functionCount,
                     SubChannelSet* out);
