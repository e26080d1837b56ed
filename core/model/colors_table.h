// The program's 16 colours, the colour index of each channel and the order in
// which the colour dialog offers them.
#pragma once

#include <cstdint>

struct ColorRgb {
  uint8_t r, g, b;
};
constexpr int kColorCount = 16;
extern const ColorRgb ColorTable[kColorCount];
// One colour index per channel: 10 input channels, then the 10 calculated.
extern int ChannelColors[20];
// Colour indexes of the buttons 3010..3024 of the colour dialog.
extern const int kColorButtonOrder[15];
// Pen width of the colour pens for a device's vertical resolution.
inline int ColorPenWidth(int logPixelsY) { return logPixelsY / 200 + 1; }
// The sample text of a channel slot in the colour dialog: " <label> 3 " or " <label> #C ".
void ColorSampleText(char* out, int size, const char* channelWord, int slot);
