// Which sub-channels of the read-out devices become work streams. The
// conversion names every device's sub-channels; family I takes the first ten
// of them, family R lets the user pick at most ten lines in dialog 6071
// (single sub-channels, or in the 16-value mode one line per harmonic device
// that stands for its pair of harmonic series). The rules of that dialog
// live here; its window procedure only moves them to and from the controls.
#pragma once

#include <cstdint>
#include <vector>

#include "readout/readout_state.h"
#include "readout/sub_channel_names.h"

enum : int { kMaxStreams = 10, kSixteenValueLineLimit = 5 };

struct SubChannelTables {
  // Per device slot: names of at most 15 characters; an empty name means
  // the sub-channel does not exist.
  char Names[kSourceSlots][kMaxSubChannels][kSubChannelNameSize];
  char PairNames[kSourceSlots][2][kSubChannelNameSize];
  int32_t HarmonicUnitFlag[kSourceSlots];  // 1: the text memory holds harmonic records
  uint8_t StreamSelection[kSourceSlots][kMaxSubChannels];  // 1: write a stream
  int32_t SixteenValueMode;  // harmonic pairs as 16 values per channel (file type 40)
};
SubChannelTables& SubChannels();

// Named sub-channels of one device, and of all devices.
int NamedSubChannels(int device);
int NamedSubChannelsInAll();
bool AnyHarmonicDevice();

// Family I: selects the named sub-channels in device and sub-channel order
// until ten are selected. At the first named sub-channel beyond ten the walk
// ends after that device: the names of its further sub-channels are cleared
// and later devices stay unselected. true when sub-channels were dropped.
bool SelectFirstTen();
// Selects every named sub-channel.
void SelectAllNamed();
// Family R: whether the user has to choose in dialog 6071.
bool SelectionDialogNeeded();
// Sub-channels selected for one device.
int SelectedSubChannels(int device);

// One line of the dialog's list.
struct SelectionLine {
  int device;
  int subChannel;
  char text[64];
};

// The list of the chosen mode: clears the selection and sets the 16-value
// mode. `prefix` is text 7485.
std::vector<SelectionLine> BuildSelectionLines(bool sixteenValueMode, const char* prefix);
// At most this many lines may be selected in a mode.
int SelectionLineLimit(bool sixteenValueMode);
// Deselects every selected line beyond the mode's limit, in line order;
// returns the lines left selected.
int LimitSelectedLines(std::vector<bool>& selected, bool sixteenValueMode);
// Streams that the selected lines make (two per line in the 16-value mode).
int StreamsOfLines(int selectedLines, bool sixteenValueMode);
// OK: stores each line's selection for its device and sub-channel, in the
// 16-value mode also for the following sub-channel.
void StoreSelectedLines(const std::vector<SelectionLine>& lines, const std::vector<bool>& selected);
