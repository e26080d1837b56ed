// The program's temporary data files once their data are done with. A
// recording's temporary file goes when the recording is saved or
// discarded; a conversion's output (a read-out converted into a temporary
// data file, which the program shows as saved data) goes when its data are
// saved under another name or closed.
//
// A file that cannot be deleted then (its drive turned read-only, say) is
// said once, with the system's reason, and noted in the settings file with
// its length and the sum of its first bytes: it is no recording left behind
// by a run cut short, and a later start deletes it quietly instead of
// offering it. A note whose file is gone, or whose name another file has
// taken since, is forgotten.
#pragma once

#include <string>
#include <vector>

// Deletes the temporary file `path`, whose data were saved (`saved`) or
// discarded. When it cannot be deleted, says so (text 7226 or 7227, with
// the file and the system's reason) and notes it; a file that cannot even
// be read (its drive away) is not noted, and a discarded one is then left
// without a word to be offered at a later start. True when it is gone.
bool DeleteDoneTempFile(const char* path, bool saved);

// The open data are a conversion's output in the temporary file `path`.
void NoteConversionOutput(const char* path);
// After a save of the open data under a new name, whose file was `source`
// before: a conversion's output goes once the data are in their new file;
// when the save failed, the output is their only copy and stays when they
// are closed.
void ConversionOutputSaved(const char* source, bool failed);
// The open data are closed: a conversion's output that they still come
// from goes, unless their last save failed.
void CloseConversionOutput();

// The noted files: each one still there and unchanged is deleted now, and
// the notes of those gone are forgotten. The files that stay noted (still
// not deletable, or their drive away), which are no recordings to offer.
std::vector<std::string> SweepDoneTempFiles();
