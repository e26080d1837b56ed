// The program's temporary data files once their data are done with. A
// recording's temporary file goes when the recording is saved or
// discarded; a conversion's output (a read-out converted into a temporary
// data file, which the program shows as saved data) goes when its data are
// saved under another name or closed.
//
// A file that cannot be deleted then (its drive turned read-only, say) is
// said once, with the system's reason, and noted in the settings file by
// its full path, its length, its time and the sum of its first bytes: it is
// no recording left behind by a run cut short, and a later start deletes it
// quietly instead of offering it. Only a file that the program itself makes
// is noted and deleted so: a recording's temporary name ("MUL" and a
// number, ".TMP"), in the folder where the program makes them, holding a
// recording's header. A note whose file is gone, whose name another file has
// taken since, or that names any other file is forgotten, and that file is
// left as it is.
#pragma once

#include <string>
#include <vector>

// Deletes the temporary file `path`, whose data were saved (`saved`) or
// discarded. When it cannot be deleted, notes it and says so (text 7226 or
// 7227, with the file and the system's reason); a file that cannot be
// noted (it cannot even be read, its drive away) stays, and the message
// says that instead (7228 or 7229). True when it is gone.
bool DeleteDoneTempFile(const char* path, bool saved);

// The open data are a conversion's output in the temporary file `path`.
void NoteConversionOutput(const char* path);
// After a save of the open data under a new name, whose file was `source`
// before: a conversion's output goes once the data are in their new file;
// when the save failed, the output is their only copy and stays when they
// are closed.
void ConversionOutputSaved(const char* source, bool failed);
// The user chose not to save the open data (No to the question before
// they are saved): a conversion's output goes at their close, also after a
// failed save.
void ConversionOutputDiscarded();
// The open data are closed: a conversion's output that they still come
// from goes, unless their last save failed and they were not discarded.
void CloseConversionOutput();

// The noted files: each one still there, unchanged and the program's own is
// deleted now; the notes of the others, and of those gone, are forgotten,
// and so is every settings line of the notes' keys that holds no note that
// can be read.
// The files that stay noted (still not deletable, or their drive away),
// which are no recordings to offer.
std::vector<std::string> SweepDoneTempFiles();
