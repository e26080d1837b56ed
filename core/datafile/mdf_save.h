// Saving and cutting data files: a finished recording (the temporary file of
// the writer) becomes a data file with the settings text in front and the
// records oldest first; an open data file, a part of it or its time-shifted
// form is written under a new name; records are cut off the front or back.
//
// Results follow the answers of the save question: 6 saved, 7 failed or
// discarded, 2 cancelled. A source is never deleted before its copy was
// written completely and read back unchanged.
#pragma once

#include <cstdint>

enum : int { kSaveDone = 6, kSaveFailed = 7, kSaveCancelled = 2 };

// mode 2: automatic name; mode 1: ask first (Yes saves, No discards); mode 0:
// save at once. owner is the window the dialogs belong to.
int SaveRecording(void* owner, int mode);
// The recording is not kept: its temporary file is deleted (or noted when it
// cannot be, see DeleteDoneTempFile) and forgotten.
void DiscardRecording();
// Writes records first .. first + count - 1 of the open data under a new name.
int SaveDataAs(void* owner, int ask, int32_t first, int32_t count);
// n < 0 drops the first -n records; n >= 0 keeps records 0 to n.
void CutRecords(int32_t n);
int AskSaveRecording();
