// State shared between the core dialogs and their callers.
#include "app/win/core_dialogs.h"

double RateDialogValue = -1.0;
int RateDialogFixedInterval = 0;
int RecordingSetupChanged = 0;
