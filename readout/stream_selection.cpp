/*
 * Keeps one shared set of sub-channel tables and decides which named entries become work streams.
 * The names have to be filled in before the counting and selecting functions give a result.
 * Selection then runs either directly, by taking the first ten or all, or through the dialog:
 * lines are built, their number is limited and the marked ones are stored back into the tables.
 */
#include "readout/stream_selection.h"

#include <cstdio>
#include <cstring>

namespace {
SubChannelTables g_subChannels;
}  // namespace

SubChannelTables& SubChannels() { return g_subChannels; }

int NamedSubChannels(int device) {
  int n = 0;
  // The first character alone marks existence; the device index is not checked and must lie below
  // kSourceSlots.
  for (int s = 0; s < kMaxSubChannels; ++s)
    if (g_subChannels.Names[device][s][0]) ++n;
  return n;
}

int NamedSubChannelsInAll() {
  int n = 0;
  for (int d = 0; d < kSourceSlots; ++d) n += NamedSubChannels(d);
  return n;
}

bool AnyHarmonicDevice() {
  for (int d = 0; d < kSourceSlots; ++d)
    if (g_subChannels.HarmonicUnitFlag[d]) return true;
  return false;
}

bool SelectFirstTen() {
  SubChannelTables& t = g_subChannels;
  std::memset(t.StreamSelection, 0, sizeof t.StreamSelection);
  int selected = 0;
  for (int d = 0; d < kSourceSlots; ++d) {
    bool beyond = false;
    for (int s = 0; s < kMaxSubChannels; ++s) {
      if (!t.Names[d][s][0]) continue;
      if (beyond || selected == kMaxStreams) {
        beyond = true;
        // Clearing the name removes the sub-channel from later counts too. With 8 and 4 names on
        // two devices, the second keeps two and loses two, and the result is true.
        t.Names[d][s][0] = 0;
        continue;
      }
      t.StreamSelection[d][s] = 1;
      ++selected;
    }
    if (beyond) return true;
  }
  return false;
}

void SelectAllNamed() {
  SubChannelTables& t = g_subChannels;
  for (int d = 0; d < kSourceSlots; ++d)
    for (int s = 0; s < kMaxSubChannels; ++s) t.StreamSelection[d][s] = t.Names[d][s][0] ? 1 : 0;
}

bool SelectionDialogNeeded() {
  // One named sub-channel on each of at most ten devices leaves nothing to choose.
  if (AnyHarmonicDevice() || NamedSubChannelsInAll() > kMaxStreams) return true;
  for (int d = 0; d < kSourceSlots; ++d)
    if (NamedSubChannels(d) >= 2) return true;
  return false;
}

int SelectedSubChannels(int device) {
  int n = 0;
  for (int s = 0; s < kMaxSubChannels; ++s) n += g_subChannels.StreamSelection[device][s] ? 1 : 0;
  return n;
}

std::vector<SelectionLine> BuildSelectionLines(bool sixteenValueMode, const char* prefix) {
  SubChannelTables& t = g_subChannels;
  std::memset(t.StreamSelection, 0, sizeof t.StreamSelection);
  t.SixteenValueMode = sixteenValueMode ? 1 : 0;
  std::vector<SelectionLine> lines;
  for (int d = 0; d < kSourceSlots; ++d) {
    if (sixteenValueMode) {
      // Devices without harmonic records have no pairs to offer.
      if (!t.HarmonicUnitFlag[d]) continue;
      // Sub-channel 0 stands for the pair; StoreSelectedLines marks its neighbour 1 as well.
      SelectionLine line{d, 0, {}};
      std::snprintf(line.text, sizeof line.text, "%s%d_%s", prefix, d + 1, t.PairNames[d][1]);
      lines.push_back(line);
      continue;
    }
    for (int s = 0; s < kMaxSubChannels; ++s) {
      if (!t.Names[d][s][0]) continue;
      SelectionLine line{d, s, {}};
      std::snprintf(line.text, sizeof line.text, "%s%d_%d-%s", prefix, d + 1, s + 1, t.Names[d][s]);
      lines.push_back(line);
    }
  }
  return lines;
}

int SelectionLineLimit(bool sixteenValueMode) { return sixteenValueMode ? kSixteenValueLineLimit : kMaxStreams; }

int LimitSelectedLines(std::vector<bool>& selected, bool sixteenValueMode) {
  const int limit = SelectionLineLimit(sixteenValueMode);
  int n = 0;
  for (size_t i = 0; i < selected.size(); ++i) {
    if (!selected[i]) continue;
    // With a limit of 5 and seven marked lines, the first five stay and the last two are unmarked.
    if (n == limit)
      selected[i] = false;
    else
      ++n;
  }
  return n;
}

int StreamsOfLines(int selectedLines, bool sixteenValueMode) {
  // Five lines in the 16-value mode give 10 streams, exactly kMaxStreams.
  return sixteenValueMode ? 2 * selectedLines : selectedLines;
}

void StoreSelectedLines(const std::vector<SelectionLine>& lines, const std::vector<bool>& selected) {
  SubChannelTables& t = g_subChannels;
  for (size_t i = 0; i < lines.size() && i < selected.size(); ++i) {
    const SelectionLine& line = lines[i];
    if (line.device < 0 || line.device >= kSourceSlots || line.subChannel < 0 ||
        line.subChannel >= kMaxSubChannels)
      continue;
    // Unmarked lines are stored as 0 too, so storing again after a changed choice withdraws the
    // earlier one.
    const uint8_t on = selected[i] ? 1 : 0;
    t.StreamSelection[line.device][line.subChannel] = on;
    if (t.SixteenValueMode && line.subChannel + 1 < kMaxSubChannels)
      t.StreamSelection[line.device][line.subChannel + 1] = on;
  }
}
