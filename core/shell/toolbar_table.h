// The toolbar's buttons: the commands in toolbar order with their images.
// Image i has the tool tip text 6700 + i.
#pragma once

struct ToolButtonDef {
  int command;  // 0 for a separator
  int image;
};
constexpr int kToolTipBase = 6700;
constexpr int kMaxToolButtons = 50;

// The 34 entries: separators around seven groups.
int ToolButtonTable(const ToolButtonDef** table);
// Tool tip text id of a command's button; 0 when the command has no button.
int ToolTipTextId(int command);

// The status-bar hint of a channel (0..9 input, 10..19 calculated): the word
// "Channel" and the channel's label, then its unit in brackets; for an input
// channel the unit of its current range (or its linearisation table's name)
// and the coupling of its published reading.
void GetChannelHintText(int channel, char* out, int size);
