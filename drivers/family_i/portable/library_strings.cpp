/*
 * Resolves a string id to its text, through the one process-wide reader when one is installed,
 * otherwise by searching the compiled list from the front and, for an id missing there, asking
 * MdpWordText.
 */
#include "drivers/family_i/portable/library_strings.h"

#include "drivers/family_i/portable/mdp_keywords.h"

namespace family_i {

namespace {

struct StringEntry {
  int id;
  const char* text;
};
const StringEntry kStrings[] = {
#define LIB_STRING(id, text) {id, text},
#include "drivers/family_i/portable/library_strings.inc"
#undef LIB_STRING
};

LibraryStringReader g_reader = nullptr;

}  // namespace

void SetLibraryStringReader(LibraryStringReader reader) { g_reader = reader; }

const char* CompiledLibraryString(int id) {
  for (const StringEntry& s : kStrings)
    if (s.id == id) return s.text;
  return MdpWordText(id);
}

std::string LibraryString(int id) { return g_reader ? g_reader(id) : CompiledLibraryString(id); }

}  // namespace family_i
