/*
 * Holds the constant toolbar table and answers questions about its buttons: which tip text a
 * command has, whether the picture button fits and whether a demo command can run. These answers
 * depend only on their arguments and the table. GetChannelHintText instead reads the live channel
 * model, settings and language store to compose one line for a channel.
 */
#include "core/shell/toolbar_table.h"

#include <cstdio>

#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "core/formula/calc_channels.h"
#include "core/model/channel_model.h"
#include "core/model/language_store.h"
#include "core/settings/settings_state.h"

namespace {
// Pairs of command and image number. Rows with command 0 carry no command and may repeat.
const ToolButtonDef kButtons[] = {
    {0, 0},     {1001, 0},  {1005, 1},  {1004, 4},  {0, 0},     {1002, 2},  {1011, 16},
    {1003, 3},  {0, 0},     {1012, 9},  {1013, 10}, {1014, 11}, {1015, 12}, {1016, 26},
    {0, 0},     {1504, 24}, {1022, 17}, {1019, 13}, {1503, 23}, {1511, 25}, {1502, 22},
    {1017, 18}, {1018, 19}, {1091, 20}, {1092, 21}, {0, 0},     {1007, 7},  {1008, 8},
    {0, 0},     {1207, 5},  {1205, 6},  {0, 0},     {1072, 15}, {0, 0},
};
}  // namespace

int ToolButtonTable(const ToolButtonDef** table) {
  *table = kButtons;
  return static_cast<int>(sizeof kButtons / sizeof kButtons[0]);
}

int ToolTipTextId(int command) {
  // Without this test command 0 would match the first empty row and return kToolTipBase.
  if (command <= 0) return 0;
  // The image number also selects the tip: command 1004 has image 4 and gives kToolTipBase + 4.
  for (const ToolButtonDef& b : kButtons)
    if (b.command == command) return kToolTipBase + b.image;
  return 0;
}

bool PictureButtonShown(int toolbarWidth, int buttonsRight) {
  // An exact fit still counts as shown.
  return toolbarWidth - kPictureButtonWidth >= buttonsRight;
}

DemoCommandAnswer DemoCommandReady(int query, int hasButton, int buttonState, int menuItemExists,
                                   int menuItemEnabled) {
  // Without a button the menu item alone decides; with one, the menu is ignored and the disabled
  // bit decides.
  if (!hasButton) return {menuItemExists && menuItemEnabled ? 1 : 0, 0};
  if (buttonState & kToolButtonDisabled) return {0, 0};
  return {1, query == 1910 ? 1 : 0};
}

void GetChannelHintText(int channel, char* out, int size) {
  if (size <= 0) return;
  // Set before the range check, so an invalid channel leaves an empty text.
  out[0] = 0;
  if (channel < 0 || channel >= kChannelCount) return;
  char word[20];
  LoadStringX(text_id::kChannelWord, word, sizeof word);
  const bool calculated = channel >= kInputChannels;
  // Calculated channels follow the inputs in numbering, so their own index starts again at zero.
  const char* label = calculated ? CalcChannelLabel(channel - kInputChannels) : InputChannelLabel(channel, 1);
  char unit[64] = "";
  const char* coupling = "";
  if (calculated) {
    const CalcDefinition* def = CalcDefinitionAt(channel - kInputChannels);
    if (def) CopyBounded(unit, def->Unit, sizeof unit);
  } else {
    ChannelModelState& model = ChannelModel();
    SampleValue reading = {};
    if (model.Channels) reading = model.Channels->Published(channel).Slots[kSlotDisplay];
    // The last function entry has its unit in the channel's own table label; other ranges take it
    // from their function row.
    if (reading.Range == FunctionEntryCount() - 1) {
      CopyBounded(unit, Settings().Luts.Entries[channel].Label, sizeof unit);
    } else if (const FunctionEntry* row = FunctionRow(reading.Range)) {
      CopyBounded(unit, row->Unit, sizeof unit);
    }
    switch (reading.Coupling) {
      case 'A': coupling = " AC"; break;
      case 'C': coupling = " ACDC"; break;
      case 'D': coupling = " DC"; break;
      default: break;
    }
  }
  // Trimmed so that the coupling, which brings its own leading blank, follows directly: unit V
  // with code A gives "[V AC]".
  TrimBlanks(unit);
  snprintf(out, size, "%s %s  [%s%s]", word, label ? label : "", unit, coupling);
}
