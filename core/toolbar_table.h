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
