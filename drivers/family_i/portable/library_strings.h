// The family I library's own string table: key words and section names of
// the set-up files and the command, query and answer words of the
// text-speaking instruments. These texts do not change with the user's
// language; the library reads them from its resources, code that runs
// without the library from the same lists compiled in.
#pragma once

#include <string>

namespace family_i {

// Where LibraryString reads: the library's resources once it is loaded (the
// Windows half installs a reader), else the compiled lists. A reader
// returns "" for an id it does not hold.
using LibraryStringReader = std::string (*)(int id);
void SetLibraryStringReader(LibraryStringReader reader);

// The text of a string id of the library; "" for an id without a text.
std::string LibraryString(int id);
// The compiled lists alone.
const char* CompiledLibraryString(int id);

}  // namespace family_i
