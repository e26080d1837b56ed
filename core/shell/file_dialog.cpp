// Start paths, filters, extensions and comments of the program's file dialogs.
#include "core/shell/file_dialog.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/text_helpers.h"
#include "common/text_ids.h"

namespace {

void UpperCase(char* text) {
  for (; *text; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

}  // namespace

// Splits lastPath at its last backslash, keeps the folder only when folderHasFiles finds something
// in it, and joins the parts again. A null folderHasFiles counts as nothing found, so just the
// name is left.
void NormaliseStartPath(const char* lastPath, bool (*folderHasFiles)(const char* pattern), char* out,
                        int size) {
  char folder[kDialogPath + 8] = "";
  char name[kDialogPath + 8] = "";
  const char* cut = std::strrchr(lastPath, '\\');
  if (cut) {
    int n = static_cast<int>(cut - lastPath);
    if (n > 254) n = 254;
    std::memcpy(folder, lastPath, n);
    folder[n] = 0;
    CopyBounded(name, cut + 1, sizeof name);
  } else {
    CopyBounded(name, lastPath, sizeof name);
  }
  if (folder[0]) std::strcat(folder, "\\");
  if (folder[0]) {
    char pattern[kDialogPath + 16];
    std::snprintf(pattern, sizeof pattern, "%s*.*", folder);
    if (!folderHasFiles || !folderHasFiles(pattern)) folder[0] = 0;
  }
  // Folder, name and zero byte must fit the dialogs' 260-character buffer; a longer pair gives up
  // the name for "*.*".
  if (std::strlen(folder) + std::strlen(name) > 258)
    std::snprintf(out, size, "%s*.*", folder);
  else
    std::snprintf(out, size, "%s%s", folder, name);
}

// Compares in upper case, with or without the leading dot: "vxl" and ".VXL" both give
// kFilterSetupRV210. Null or an unlisted extension gives kFilterSetupFiles.
int FileTypeTextId(const char* extension) {
  struct Type {
    const char* extension;
    int textId;
  };
  static const Type kTypes[] = {
      {"MDF", text_id::kFilterDataFiles},
      {"INI", text_id::kFilterSettings},
      {"MDC", text_id::kFilterCalcChannels},
      {"MDL", text_id::kFilterLutTables},
      {"MDB", text_id::kFilterHarmonicLimits},
      {"TXT", text_id::kFilterTextFiles},
      {"MDK", text_id::kFilterAdapterSetup},
      {"MDA", text_id::kFilterMemoryFiles},
      {"MDM", text_id::kFilterMemoryFiles},
      {"MDV", text_id::kFilterMemoryFiles},
      {"MDN", text_id::kFilterMemoryFiles},
      {"HUE", text_id::kFilterEventTexts},
      {"DBF", text_id::kFilterDbfTables},
      // The family R meters' set-up files: the extension names the model.
      {"VXL", text_id::kFilterSetupRV210},
      {"QFA", text_id::kFilterSetupRV220},
      {"QFB", text_id::kFilterSetupRV230RV240},
      {"QFC", text_id::kFilterSetupRV230RV240},
      {"QFD", text_id::kFilterSetupRV310},
      {"QFE", text_id::kFilterSetupRV320},
      {"QFF", text_id::kFilterSetupRV330},
      {"QFG", text_id::kFilterSetupRV340},
      {"VQK", text_id::kFilterSetupRV510},
      {"VMV", text_id::kFilterSetupRV610},
      {"VMP", text_id::kFilterSetupRV620},
      {"VQL", text_id::kFilterSetupRV350},
  };
  const char* name = extension && extension[0] == '.' ? extension + 1 : (extension ? extension : "");
  char upper[8];
  CopyBounded(upper, name, sizeof upper);
  UpperCase(upper);
  for (const Type& t : kTypes)
    if (std::strcmp(upper, t.extension) == 0) return t.textId;
  return text_id::kFilterSetupFiles;
}

// The entries point into extensions instead of copying it, so that array must outlive out, which
// needs room for count + 1 entries, at most 19.
int DialogFilters(const char (*extensions)[8], int count, const int* ids, FilterEntry* out) {
  // One entry stays free for "All files".
  if (count > kDefaultExtEntries - 1) count = kDefaultExtEntries - 1;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    // A negative first id switches off the whole ids array; otherwise a later id of 0 or less
    // falls back to the file type for that entry alone.
    const int given = ids && ids[0] >= 0 ? ids[i] : 0;
    out[n++] = {given > 0 ? given : FileTypeTextId(extensions[i]), nullptr, extensions[i]};
  }
  out[n++] = {text_id::kFilterAllFiles, nullptr, ".*"};
  return n;
}

// Each filter yields two texts, label and pattern: the name "Data" with ".MDF" gives "Data, *.MDF"
// and "*.MDF", and ".MDF" goes to the same index of the table. Without a name the label is the
// pattern alone.
int BuildFilterString(const FilterEntry* filters, int count, void (*lookup)(int id, char* out, int size),
                      char* out, int size, DefaultExtTable* table) {
  std::memset(table, 0, sizeof *table);
  int used = 0;
  auto put = [&](const char* text) {
    int n = static_cast<int>(std::strlen(text));
    // Two bytes stay free for the closing zeros, so a text that does not fit is cut instead of
    // running past out.
    if (used + n + 2 > size) n = size - used - 2;
    if (n > 0) {
      std::memcpy(out + used, text, n);
      used += n;
    }
  };
  auto zero = [&]() {
    if (used < size) out[used++] = 0;
  };
  if (count > kDefaultExtEntries) count = kDefaultExtEntries;
  for (int i = 0; i < count; ++i) {
    char name[kFilterNameLength + 1] = "";
    if (filters[i].textId > 0 && lookup)
      lookup(filters[i].textId, name, sizeof name);
    else if (filters[i].name)
      CopyBounded(name, filters[i].name, sizeof name);
    const char* ext = filters[i].extension ? filters[i].extension : "";
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "*%s", ext);
    if (name[0]) {
      put(name);
      put(", ");
    }
    put(pattern);
    zero();
    put(pattern);
    zero();
    // An empty extension gives the pattern "*"; "." is stored for it because an empty entry would
    // end the table early for FitExtension.
    if (std::strlen(pattern) < 2)
      CopyBounded(table->entries[i], ".", kDefaultExtLength + 1);
    else
      CopyBounded(table->entries[i], pattern + 1, kDefaultExtLength + 1);
  }
  zero();
  if (used == 1) zero();  // an empty list still ends with two zeros
  return used;
}

// Looks for the typed extension inside the filter's entry and writes the upper-case form into
// path. With the entry ".TXT;*.DBF", "a.dbf" becomes "a.DBF", while "a.foo" and "a" become
// "a.TXT".
void FitExtension(char* path, const DefaultExtTable& table, int i) {
  if (i < 0 || i >= kDefaultExtEntries) return;
  // An empty entry ends the table, so index i counts only when all entries up to it are filled.
  for (int k = 0; k <= i; ++k)
    if (!table.entries[k][0]) return;
  char entry[kDefaultExtLength + 1];
  CopyBounded(entry, table.entries[i], sizeof entry);
  UpperCase(entry);

  char* name = std::strrchr(path, '\\');
  name = name ? name + 1 : path;
  if (!name[0]) return;
  char* dot = std::strrchr(name, '.');
  const char* use = entry;
  if (dot && dot[1]) {
    char ext[kDialogPath];
    CopyBounded(ext, dot, sizeof ext);
    UpperCase(ext);
    const char* at = std::strstr(entry, ext);
    if (at) use = at;
  }
  char chosen[kDefaultExtLength + 1];
  CopyBounded(chosen, use, sizeof chosen);
  char* semicolon = std::strchr(chosen, ';');
  if (semicolon) *semicolon = 0;
  // A wildcard filter ("*.*") names no extension a file could take.
  if (std::strpbrk(chosen, "*?")) return;
  char* end = dot ? dot : name + std::strlen(name);
  // A result longer than 259 characters leaves path untouched, as strcpy does not check the buffer
  // itself.
  if ((end - path) + std::strlen(chosen) > kDialogPath - 1) return;
  std::strcpy(end, chosen);
}

// out needs 201 bytes. Carriage returns are skipped before counting, so "a", CR, LF, "b" is stored
// as three characters with a tab in the middle.
void StoreTypedComment(const char* typed, char* out) {
  char work[1024];
  CopyBounded(work, typed, sizeof work);
  TrimBlanks(work);
  int n = 0;
  for (const char* p = work; *p && n < kDialogComment; ++p) {
    if (*p == '\r') continue;
    out[n++] = *p == '\n' ? '\t' : *p;
  }
  out[n] = 0;
}

void CommentForDisplay(const char* comment, char* out, int size) {
  int n = 0;
  for (const char* p = comment; *p && n < size - 1; ++p) {
    if (*p == '\t') {
      // Both characters of a line break must fit, otherwise the text ends before the tab: with
      // size 4, "ab", tab, "c" becomes "ab".
      if (n + 2 > size - 1) break;
      out[n++] = '\r';
      out[n++] = '\n';
    } else {
      out[n++] = *p;
    }
  }
  out[n] = 0;
}

// Looks at no more than the first 299 bytes and takes the rest of the line after the lower-case
// word. On 0 the caller's comment is left unchanged; on 1 it needs room for 201 bytes.
int CommentOfDataFile(const char* head, int length, char* comment) {
  char text[300];
  if (length > 299) length = 299;
  if (length < 0) length = 0;
  std::memcpy(text, head, length);
  text[length] = 0;
  // A zero byte ends the text as it ends a C string.
  char* start = TrimBlanks(text);
  if (std::strncmp(start, "comment", 7) != 0) return 0;
  char* rest = start + 7;
  char* lf = std::strchr(rest, '\n');
  if (lf) *lf = 0;
  char* cr = std::strchr(rest, '\r');
  if (cr) *cr = 0;
  rest = TrimBlanks(rest);
  CopyBounded(comment, rest, kDialogComment + 1);
  return 1;
}

void JoinCommentLines(const char lines[5][401], char* out, int size) {
  int last = 0;
  for (int k = 4; k >= 1; --k)
    if (lines[k][0]) {
      last = k;
      break;
    }
  out[0] = 0;
  for (int k = 0; k <= last; ++k) {
    if (k > 0) AppendBounded(out, "\r\n", size);
    AppendBounded(out, lines[k], size);
  }
}

// Each item is read from behind its first dot, or whole without one: "*.vxl|qfa" gives ".vxl" and
// ".qfa". A null list or an empty item among the first twenty returns 0, though out may already
// hold earlier items.
int ParseExtensionList(const char* list, char out[kMaxFilters][8]) {
  int count = 0;
  const char* p = list ? list : "";
  for (;;) {
    const char* bar = std::strchr(p, '|');
    int n = bar ? static_cast<int>(bar - p) : static_cast<int>(std::strlen(p));
    if (n == 0) return 0;
    char item[kDialogPath];
    if (n > kDialogPath - 1) n = kDialogPath - 1;
    std::memcpy(item, p, n);
    item[n] = 0;
    const char* dot = std::strchr(item, '.');
    const char* ext = dot ? dot + 1 : item;
    std::snprintf(out[count], 8, ".%.3s", ext);
    ++count;
    if (!bar || count == kMaxFilters) break;
    p = bar + 1;
  }
  return count;
}
