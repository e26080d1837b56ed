// What the view windows' library takes from the program itself and this
// test program does not need.
#include <windows.h>

void EnsureMinWindowSize(HWND) {}
void PlaceStatusLineControls() {}
