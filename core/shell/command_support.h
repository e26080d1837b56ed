// Which commands the program carries out. A menu item, toolbar button or key
// is only enabled when choosing it does something: commands whose feature is
// not built yet are listed in kCommandsNotBuilt and the menu state keeps them
// grey. Building a feature means adding its handler, naming its id in
// WindowHandlesCommand (or the state machine's list) and taking the id out of
// kCommandsNotBuilt; the menu rules then enable it as usual.
#pragma once

// Commands that are offered in the menus or the toolbar but whose feature is
// not built: the bar display's waveform window (1514).
extern const int kCommandsNotBuilt[];
extern const int kCommandsNotBuiltCount;
bool CommandNotBuilt(int command);

// The commands that the main window's own handler carries out beside the
// state machine's (DispatcherHandles): dialogs, layout, languages, manuals,
// the demonstration show's commands and the deferred warnings. The window's
// dispatcher passes only these to its handler.
bool WindowHandlesCommand(int command);

// The command that instrument set-up (1502) runs for a family: 1407, 1408,
// 1411 or 1413 for the families with their own set-up, 1020 (adapter set-up)
// for family 0 outside demonstration mode, else 0 (nothing).
int InstrumentSetupCommand(int family, int demo);

// The read-memory commands (1003, 1061) have a read-out dialog for the
// family.
bool ReadMemoryBuilt(int family);

// Choosing the command does something: the state machine or the window
// handles it and its feature is built. Instrument set-up is asked for the
// family's set-up command; reading memory has none in demonstration mode.
bool CommandHasHandler(int command, int family, int demo);
