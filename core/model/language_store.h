// The language store: the texts of one language file ("MULTI???.DLS") held in
// memory and looked up by text id, the list of the eight languages, and the
// message sink of the automatic mode.
#pragma once

#include <cstdint>
#include <vector>

#include "common/file_helpers.h"

constexpr int kLanguageCount = 8;
constexpr int kDlsMaxEntries = 5000;
constexpr int kDlsMaxText = 250;      // with the zero byte
constexpr int kLanguageNameBase = 6200;  // text id of language i's name: 6200 + i

struct DlsEntry {
  int32_t id;
  uint32_t offset;   // in the file, from the first text byte
  uint32_t position; // of the text in the store's block
};

struct LanguageStoreState {
  unsigned char header[20] = {};
  std::vector<DlsEntry> entries;
  char* block = nullptr;        // the texts one after another, each with its zero byte
  size_t blockSize = 0;
  char path[262] = {};          // the loaded file, empty when none
  int current = 0;              // index of the current language
  int startup = 0;              // index of the language found at start-up
  int available[kLanguageCount] = {};
  char folder[kMaxPath + 1] = {};  // where the language files are looked for
};
extern LanguageStoreState LanguageStore;

// "MULTIENG" .. "MULTISLK" for i = 0..7, else nullptr.
const char* LanguageFileName(int i);
// "ENG" .. "SLK", the code the settings key "language" stores; nullptr when out of range.
const char* LanguageCode(int i);
// Index of a language code (any case), -1 when unknown.
int LanguageIndexOfCode(const char* code);

// out = folder, and the name appended when both fit in 260 characters.
void MakePath(char* out, const char* folder, const char* name);
// Path of language i's file in the language folder.
void LanguagePath(char* out, int i);

// Loads a language file; nullptr frees the store. 1 or 0 (reported in a box).
int LoadDlsFile(const char* path);
// Copies the text of id, at most size - 1 characters, always terminated. An id
// the file does not hold gives ""; id 0 or no file loaded gives "#" (cut to
// the buffer). A size of 0 or less writes nothing.
void LoadStringX(int id, char* buffer, int size);
// The same as an exported callback for the driver libraries: 1 when the text
// is not empty.
#ifdef _WIN32
extern "C" int __stdcall LoadStringXfar(int id, char* buffer, int size);
#endif

// Reads bytes up to and including a zero byte from data[pos..end); stores at
// most size - 1 of them; returns the number read including the zero byte, -1
// when that exceeds size, 0 at the end of the data.
int ReadZString(const unsigned char* data, size_t pos, size_t end, char* buffer, int size);

// Records which language files exist; returns i when language i exists, else
// the first existing, -1 when none.
int ScanLanguageFiles(int i);
// Loads the first language file of the list that exists and loads. 1 or 0;
// when none loads, a box says so unless silent is set.
int LoadFirstLanguage(int silent);
constexpr char kNoLanguageFileText[] = "No MULTI???.DLS found!";
