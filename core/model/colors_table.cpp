/*
 * Keeps the fixed palette and a changeable palette index per channel, and formats a channel's
 * sample label.
 */
#include "core/model/colors_table.h"

#include <cstdio>

const ColorRgb ColorTable[kColorCount] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {192, 192, 192},
};

namespace {
// Calculated channels repeat the inputs' indexes: channels 0 and 10 both start with 12, blue.
int g_channelColors[20] = {12, 9, 10, 13, 4, 1, 2, 5, 6, 3, 12, 9, 10, 13, 4, 1, 2, 5, 6, 3};
}  // namespace
ChannelColorsArray& ChannelColors() { return g_channelColors; }

// Index 15 is left out, being the same grey as 8.
const int kColorButtonOrder[15] = {12, 4, 14, 8, 9, 1, 6, 7, 13, 5, 11, 0, 10, 2, 3};

void ColorSampleText(char* out, int size, const char* channelWord, int slot) {
  // Slot 9 gives "10", slot 10 "#A"; the word is cut to 13 characters.
  if (slot < 10)
    snprintf(out, size, " %.13s %d ", channelWord, slot + 1);
  else
    snprintf(out, size, " %.13s #%c ", channelWord, 'A' + slot - 10);
}
