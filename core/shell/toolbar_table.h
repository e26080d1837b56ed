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

// The picture button stands at the toolbar's right end, kPictureButtonWidth
// pixels wide, only where it covers no button: in a toolbar narrower than
// its buttons and the picture (toolbarWidth; buttonsRight, the right edge of
// its last button) it is left out, and the buttons show as they would
// without it.
constexpr int kPictureButtonWidth = 70;
bool PictureButtonShown(int toolbarWidth, int buttonsRight);

// Bits of a button's state as GetToolButtonState gives them (0 for a command
// without button or without toolbar).
constexpr int kToolButtonDisabled = 1;
constexpr int kToolButtonChecked = 2;

// The demonstration show asks whether a main-window command is ready to be
// shown (1909) or pointed at (1910). A command with a toolbar button is ready
// when the button is not disabled, and 1910 moves the pointer to the button;
// a command without button is ready when its menu item exists and is neither
// grey nor disabled.
struct DemoCommandAnswer {
  int ready;          // the command's result value: 1 ready, 0 not
  int pointAtButton;  // move the pointer to the button's centre
};
DemoCommandAnswer DemoCommandReady(int query, int hasButton, int buttonState, int menuItemExists,
                                   int menuItemEnabled);

// The status-bar hint of a channel (0..9 input, 10..19 calculated): the word
// "Channel" and the channel's label, then its unit in brackets; for an input
// channel the unit of its current range (or its linearisation table's name)
// and the coupling of its published reading.
void GetChannelHintText(int channel, char* out, int size);
