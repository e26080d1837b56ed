// Windows half of the dBASE writer: the system's ANSI to OEM conversion.
#include <windows.h>

#include "common/dbase_table.h"

void DbfAnsiToOem(char* text, int length) {
  if (length > 0) CharToOemBuffA(text, text, static_cast<DWORD>(length));
}
