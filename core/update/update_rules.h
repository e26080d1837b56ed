// The update download's rules: where the release index and the support pages
// are, how the index page names the releases and which of them the program
// offers, what a downloaded package must begin with, the download's size
// limit and progress text, the reminder intervals and when the reminder is due.
// The dialogs and the internet client that use them are in win/.
#pragma once

#include <cstdint>

// The running program's version times 100 (6.22): an update is a later 6.xx
// release, an upgrade a release of 7.00 or later.
constexpr int kProgramVersion = 622;

// The page of text lines that names the releases, fetched through the
// system's internet settings (a plain HTTP proxy reaches it too).
extern const char kUpdateIndexAddress[];
// The support page for a language (index 1 is German, the others share the
// English page).
const char* SupportPageAddress(int language);

// UpdateMode: how the update dialog was opened, and what it did.
constexpr int kUpdateByReminder = -1;
constexpr int kUpdateByUser = 0;
constexpr int kUpdateInstallerStarted = 1;

struct UpdateCandidate {
  int version;         // times 100, 0 for none
  char address[460];   // the download address
  char archive[200];   // the package's file name
};
struct UpdateCandidates {
  UpdateCandidate update;   // a later 6.xx release
  UpdateCandidate upgrade;  // 7.00 or later
};
void ClearCandidates(UpdateCandidates* c);
bool AnyCandidate(const UpdateCandidates& c);
// The update when there is one and its button is checked, else the upgrade.
const UpdateCandidate& ChosenCandidate(const UpdateCandidates& c, bool updateChecked);

// Looks for the package name "ZV1S#.ZIP" ('#' a run of 1 to 19 digits,
// letters without regard to case) in a line, from each start position in
// turn. 1 when found: its start, length and version (-1 when the number has
// more than 4 digits and so is out of range); 0 when not.
int FindArchiveName(const char* line, int length, int* start, int* matchLength, int* version);
// Reads the index page (any bytes, zero bytes included) line by line and
// keeps the best update and upgrade that it names.
void ParseUpdateIndex(const char* page, long size, UpdateCandidates* out);
// "6.23" for 623.
void VersionText(int version, char* out, int size);

// The reminder intervals the dialog offers.
constexpr int kReminderEntries = 6;
// The seconds of an entry; an entry outside 0..5 counts as entry 0.
int32_t ReminderSeconds(int entry);
// The first entry whose seconds are at least the interval, else entry 0.
int ReminderEntryFor(int32_t interval);
// At start-up: an interval above 0 and below 31,708,800 s whose time since
// the last check has passed.
bool UpdateReminderDue(int32_t interval, int64_t lastCheck, int64_t now);

// Download kinds: any data, a program ("MZ"), an LHA package ("lh5" at
// offsets 3 to 5).
constexpr int kDownloadAny = 0;
constexpr int kDownloadProgram = 1;
constexpr int kDownloadPackage = 2;
// A download stays below this many bytes; a larger one fails.
constexpr long kDownloadLimit = 10000000;
// The first bytes a download of kind 1 or 2 is checked on.
constexpr int kDownloadHeadBytes = 100;
// The first bytes received, at least kDownloadHeadBytes of them for kinds 1
// and 2, are those of the kind.
bool DownloadHeadAccepted(int kind, const uint8_t* data, long n);
// One more piece keeps the download below the limit.
bool DownloadPieceFits(long received, long piece);
// The progress dialog's text for a byte count: "37%", "99%" from 2,600,000
// bytes on.
void DownloadProgressText(long received, char* out, int size);

// The set-up folder ("ZVisSetup" in the temporary folder) and the package's
// path there. 0 when the temporary folder is empty, longer than 160
// characters, or a path does not fit.
int UpdatePaths(const char* tempFolder, const char* archive, char* setupFolder, char* archivePath, int size);
