/*
 * Holds the fixed toolbar layout and derives tool tip text ids from it by a linear search over the
 * buttons.
 */
#include "core/toolbar_table.h"

namespace {
const ToolButtonDef kButtons[] = {
    {0, 0},
    {1001, 0}, {1005, 1}, {1004, 4},
    {0, 0},
    {1002, 2}, {1011, 16}, {1003, 3},
    {0, 0},
    {1012, 9}, {1013, 10}, {1014, 11}, {1015, 12}, {1016, 26},
    {0, 0},
    {1504, 24}, {1022, 17}, {1019, 13}, {1503, 23}, {1511, 25}, {1502, 22}, {1017, 18}, {1018, 19}, {1091, 20},
    {1092, 21},
    {0, 0},
    {1007, 7}, {1008, 8},
    {0, 0},
    {1207, 5}, {1205, 6},
    {0, 0},
    {1072, 15},
    {0, 0},
};
}  // namespace

int ToolButtonTable(const ToolButtonDef** table) {
  *table = kButtons;
  return static_cast<int>(sizeof kButtons / sizeof kButtons[0]);
}

int ToolTipTextId(int command) {
  // Separators are stored as command 0, so without this test command 0 would match one and return
  // 6700. Command 1004 has image 4 and gives 6704.
  if (command <= 0) return 0;
  for (const ToolButtonDef& b : kButtons)
    if (b.command == command) return kToolTipBase + b.image;
  return 0;
}
