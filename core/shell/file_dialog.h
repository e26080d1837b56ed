// The portable half of the program's open and save dialogs: the start path,
// the filter list with its default extensions, fitting a file name's
// extension to the chosen filter, the comment texts of recorded-data files
// and of the drivers' set-up files, and the drivers' extension lists.
#pragma once

#include <cstddef>

enum : int {
  kDialogPath = 260,  // file buffer of the dialogs
  kMaxFilters = 20,
  kDefaultExtEntries = 19,
  kDefaultExtLength = 19,  // characters of one default extension
  kDialogComment = 200,    // the current comment
  kFilterNameLength = 49,
};

// The default extension of each filter of the dialog being shown; an empty
// entry ends the table.
struct DefaultExtTable {
  char entries[kDefaultExtEntries + 1][kDefaultExtLength + 1];
};

// One filter: a text id (0 none), a literal name (nullptr none) and the
// extension pattern without '*' (".MDF").
struct FilterEntry {
  int textId;
  const char* name;
  const char* extension;
};

// The folder and name to start a dialog from. folderHasFiles tells whether
// any file matches the pattern (folder plus "*.*"); without one the dialog
// starts in the current folder with the old name.
void NormaliseStartPath(const char* lastPath, bool (*folderHasFiles)(const char* pattern), char* out,
                        int size);

// The filters of one dialog: per extension the caller's text id, or when it
// gives none (0, negative, or no ids at all) the name of the extension's file
// type; then "All files" ("*.*"), which keeps any typed name. Returns the
// number of entries (at most kDefaultExtEntries).
int DialogFilters(const char (*extensions)[8], int count, const int* ids, FilterEntry* out);

// The text id that names the files of an extension (".MDF", or "vxl" as a
// driver hands it): the program's own types and the family R meters' set-up
// files by name, any other extension as an instrument set-up file.
int FileTypeTextId(const char* extension);

// Builds the filter string (pairs of zero-terminated texts, a second zero at
// the end) and the default extension table. lookup gives the text of an id.
// Returns the string's length including both final zeros.
int BuildFilterString(const FilterEntry* filters, int count, void (*lookup)(int id, char* out, int size),
                      char* out, int size, DefaultExtTable* table);

// Fits the extension of path (at most kDialogPath - 1 characters) to filter i
// of the table: an extension the filter names stays, another one (or none) is
// replaced by the filter's first. A path without a file name (empty, or a
// folder ending in '\') stays as it is: the name field starts empty.
void FitExtension(char* path, const DefaultExtTable& table, int i);

// The comment typed in the save dialog as the settings keep it: blanks
// trimmed, line feeds as tabs, carriage returns dropped, at most 200
// characters.
void StoreTypedComment(const char* typed, char* out);

// The stored comment for a multi-line control: tabs as CR LF, at most
// size - 1 characters.
void CommentForDisplay(const char* comment, char* out, int size);

// The comment at the head of a recorded-data file (its first bytes): 1 and
// the comment (at most 200 characters) when the text begins with "comment".
int CommentOfDataFile(const char* head, int length, char* comment);

// Joins the comment lines of a driver's set-up file (five lines, keys
// CommentLine1..5): line 1 always, then up to the last non-empty one of 2..5,
// separated by CR LF.
void JoinCommentLines(const char lines[5][401], char* out, int size);

// Splits a driver's '|'-separated list into at most 20 extensions ("." and at
// most three characters). 0 when an item is empty.
int ParseExtensionList(const char* list, char out[kMaxFilters][8]);
