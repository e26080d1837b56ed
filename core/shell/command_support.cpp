#include "core/shell/command_support.h"

#include "core/model/language_store.h"
#include "core/shell/dispatcher.h"
#include "core/shell/menu_commands.h"

const int kCommandsNotBuilt[] = {
    // Memory read-out (both read-memory items).
    cmd::kReadMemory, cmd::kReadMemory2,
    // Printing: set-up, picture, list, continuous print-out, selection, events.
    cmd::kPrinterSetup, cmd::kPrintPicture, cmd::kPrintList, cmd::kContPrint, 1522, cmd::kPrintEvents,
    // Channel set-up (three kinds) and the trigger dialog.
    cmd::kChannels, cmd::kDisplaySetup, 1535, 1536,
    // The update download and its reminder.
    cmd::kUpdate, cmd::kUpdateReminder,
    // The time shift dialog and the interface adapter's set-up dialog.
    1214, 1020,
    // Carried out by the view windows: labels, zoom, the logger's copy
    // commands, the recorder's mouse modes, the time display and the bar
    // display's scope window.
    1072, 1073, 1074, 1075,
    1204, 1205, 1207, 1208, 1209, 1210, 1211, 1212, 1213,
    1302, 1305,
    1531, 1532, 1534,
    cmd::kClockTime, cmd::kDurations,
    cmd::kBarScope,
};
const int kCommandsNotBuiltCount = static_cast<int>(sizeof kCommandsNotBuilt / sizeof kCommandsNotBuilt[0]);

bool CommandNotBuilt(int command) {
  for (int id : kCommandsNotBuilt)
    if (id == command) return true;
  return false;
}

namespace {

// The cases of the main window's handler.
const int kWindowCommands[] = {
    cmd::kPrinterSetup, cmd::kPrintPicture, cmd::kPrintList, 1522, cmd::kPrintEvents, cmd::kContPrint,
    cmd::kAbout, cmd::kRecordingSize, cmd::kChannels, cmd::kDisplaySetup, 1535, 1536, 1020,
    cmd::kSaveSettingsAs, 1072, 1073, 1074, 1075, cmd::kClockTime, cmd::kDurations,
    cmd::kManual, cmd::kFamilyManual, cmd::kSupportPage,
    1204, 1205, 1207, 1208, 1209, 1210, 1211, 1212, 1213, 1214,
    1301, 1302, 1305,
    1407, cmd::kUnattendedRun, 1411, 1413, cmd::kInstrumentSetup, cmd::kLoadSettings,
    cmd::kUpdate, cmd::kUpdateReminder, cmd::kCalcChannels, cmd::kFullSize, cmd::kToolbar, cmd::kBarScope,
    1531, 1532, 1534, cmd::kRightMenuSetup, cmd::kChooseLanguage,
    1903, 1905, 1906, 1909, 1910,
    6104, 6500, 6501, 6502, 6503,
};

}  // namespace

bool WindowHandlesCommand(int command) {
  for (int id : kWindowCommands)
    if (id == command) return true;
  return command >= cmd::kLanguageBase && command < cmd::kLanguageBase + kLanguageCount;
}

int InstrumentSetupCommand(int family, int demo) {
  switch (family) {
    case 0: return demo ? 0 : 1020;
    case 8: return 1407;
    case 10: return cmd::kUnattendedRun;
    case 14: return 1411;
    case 17: return 1413;
    default: return 0;
  }
}

bool CommandHasHandler(int command, int family, int demo) {
  if (CommandNotBuilt(command)) return false;
  if (command == cmd::kInstrumentSetup) {
    const int setup = InstrumentSetupCommand(family, demo);
    return setup != 0 && CommandHasHandler(setup, family, demo);
  }
  return DispatcherHandles(command) || WindowHandlesCommand(command);
}
