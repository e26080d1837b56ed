/*
 * Answers whether a command does anything for a given instrument family, in or outside
 * demonstration mode. CommandHasHandler combines the other tests: it first rules out commands that
 * are not built, then those that the family or the demonstration leaves without effect, and last
 * asks whether the dispatcher or the main window takes the command. The window's commands are a
 * list kept by hand, so a command missing there and unknown to the dispatcher counts as having no
 * handler.
 */
#include "core/shell/command_support.h"

#include "core/model/language_store.h"
#include "core/shell/dispatcher.h"
#include "core/shell/menu_commands.h"

const int kCommandsNotBuilt[] = {
    // Carried out by the bar display's waveform window, which no enabled
    // family opens.
    cmd::kBarScope,
};
// Computed from the array, so a new entry needs no second change.
const int kCommandsNotBuiltCount = static_cast<int>(sizeof kCommandsNotBuilt / sizeof kCommandsNotBuilt[0]);

bool CommandNotBuilt(int command) {
  for (int id : kCommandsNotBuilt)
    if (id == command) return true;
  return false;
}

namespace {

// The cases of the main window's handler.
const int kWindowCommands[] = {
    cmd::kPrinterSetup,
    cmd::kPrintList,
    cmd::kPrintSelection,
    cmd::kContPrint,
    cmd::kAbout,
    cmd::kRecordingSize,
    cmd::kChannels,
    cmd::kDisplaySetup,
    cmd::kChannelAssignment,
    cmd::kTrigger,
    cmd::kAdapterSetup,
    cmd::kSaveSettingsAs,
    cmd::kLabelsFirst,
    cmd::kLabelsFirst + 1,
    cmd::kLabelsFirst + 2,
    cmd::kLabelsLast,
    cmd::kClockTime,
    cmd::kDurations,
    cmd::kManual,
    cmd::kFamilyManual,
    cmd::kSupportPage,
    cmd::kUndoZoom,
    cmd::kZoomIn,
    cmd::kWholeFileZoom,
    cmd::kRightHalf,
    cmd::kLeftHalf,
    cmd::kZoomOut,
    cmd::kScrollLeft,
    cmd::kScrollRight,
    cmd::kScrollToEnd,
    cmd::kTimeShift,
    cmd::kCopy,
    cmd::kCopyTable,
    cmd::kExportText,
    cmd::kFamilyISetup,
    cmd::kUnattendedRun,
    cmd::kFamilyOSetup,
    cmd::kFamilyRSetup,
    cmd::kInstrumentSetup,
    cmd::kLoadSettings,
    cmd::kUpdate,
    cmd::kUpdateReminder,
    cmd::kLeftoverRecordings,
    cmd::kCalcChannels,
    cmd::kFullSize,
    cmd::kToolbar,
    cmd::kBarScope,
    cmd::kMouseZoom,
    cmd::kMouseCursor,
    cmd::kMouseLabels,
    cmd::kRightMenuSetup,
    cmd::kDemoShow,
    cmd::kDemoNext,
    cmd::kDemoBack,
    cmd::kDemoStop,
    cmd::kDemoKey,
    cmd::kDemoText,
    cmd::kDemoCommand,
    cmd::kDemoCommand2,
    cmd::kDemoQuery,
    cmd::kDemoQueryPoint,
    cmd::kOneTrace,
    cmd::kWarnRecordingWrite,
    cmd::kWarnUnitChange,
    cmd::kWarnNoData,
    cmd::kWarnDataLoss,
};

}  // namespace

bool WindowHandlesCommand(int command) {
  for (int id : kWindowCommands)
    if (id == command) return true;
  // Language commands form one block with an id per language. The end is exclusive: three
  // languages would take the base to base + 2.
  return command >= cmd::kLanguageBase && command < cmd::kLanguageBase + kLanguageCount;
}

// 0 means that the family has no set-up command; only family 0 depends on the demonstration mode.
int InstrumentSetupCommand(int family, int demo) {
  switch (family) {
    case 0: return demo ? 0 : cmd::kAdapterSetup;
    case 8: return cmd::kFamilyISetup;
    case 10: return cmd::kUnattendedRun;
    case 14: return cmd::kFamilyOSetup;
    case 17: return cmd::kFamilyRSetup;
    default: return 0;
  }
}

// Kept apart from the families in InstrumentSetupCommand, though both name the same five; a new
// family has to be considered in each.
bool ReadMemoryBuilt(int family) {
  return family == 0 || family == 8 || family == 10 || family == 14 || family == 17;
}

bool CommandHasHandler(int command, int family, int demo) {
  // Must come first: kBarScope is also in kWindowCommands and would otherwise count as handled.
  if (CommandNotBuilt(command)) return false;
  // Reading memory needs a read-out dialog for the family and an instrument:
  // the demonstration has none, and the command does nothing there.
  if ((command == cmd::kReadMemory || command == cmd::kReadMemory2) && (demo || !ReadMemoryBuilt(family)))
    return false;
  // A show starts only outside demonstration mode (a running show is one).
  if (command == cmd::kDemoShow && demo) return false;
  // The general command stands for the family's own, which goes through the same tests. Without
  // this branch kWindowCommands would report it as handled even for family 0 in a demonstration,
  // where no set-up exists.
  if (command == cmd::kInstrumentSetup) {
    const int setup = InstrumentSetupCommand(family, demo);
    return setup != 0 && CommandHasHandler(setup, family, demo);
  }
  return DispatcherHandles(command) || WindowHandlesCommand(command);
}
