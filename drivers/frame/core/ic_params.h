// Portable rules of the interface connection through the network box: the
// parameter block a script run sends, and when a connection counts as
// usable after a failed run.
#pragma once

#include <cstdint>

// One parameter of a script run: a text, or an integer sent as "%d".
struct IcParam {
  const char* name;
  int isText;
  const char* text;
  int value;
};

constexpr int kIcMaxParams = 50;
constexpr int kIcMaxNameLength = 49;
constexpr int kIcParamBlockSize = 2000;

// Entries packed one after another: name, 0, value text, 0.
struct IcParamBlock {
  char bytes[kIcParamBlockSize];
  int length;
  int count;
};

// Packs params[0..n) (n may run past the real list: a NULL name ends it)
// until a name of 50 or more characters, the 51st parameter, or an entry
// that would bring the block to 2000 bytes or more. Returns the count.
int BuildIcParamBlock(const IcParam* params, int n, IcParamBlock& block);

// The connection state every library keeps.
struct IcState {
  int state = 0;        // 0 none, 1 box connected and script uploaded, 2 ready
  int tunnel = 0;       // opened in tunnel mode
  int boxPort = 0;      // lcPort of the last OpenIC
  uint32_t failureTick = 0;  // tick of the last failed run; 0 none
  int busy = 0;
  int checkGuard = 0;
};

// How long a failed script run keeps the connection unusable.
constexpr uint32_t kIcFailureHoldMs = 5000;

// Notes a failed run at tick now (a tick of 0 is kept as 0xffffffff, since
// 0 means none).
void NoteIcFailure(IcState& ic, uint32_t now);
// 1 when the connection is usable. After a failed run it answers 0 until
// 5000 ms have passed, then forgets the failure once and sets *lampOff.
int CheckIcState(IcState& ic, uint32_t now, bool* lampOff);
