/*
 * Packs named parameters into a block of zero-terminated pairs and holds a ready connection back
 * for a while after a failure.
 */
#include "drivers/frame/core/ic_params.h"

#include <cstdio>
#include <cstring>

int BuildIcParamBlock(const IcParam* params, int n, IcParamBlock& block) {
  block.length = 0;
  block.count = 0;
  memset(block.bytes, 0, sizeof block.bytes);
  for (int i = 0; i < n && block.count < kIcMaxParams; ++i) {
    const IcParam& p = params[i];
    if (!p.name) break;
    size_t nameLength = strlen(p.name);
    if (nameLength > kIcMaxNameLength) break;
    char number[16];
    const char* value = p.isText ? (p.text ? p.text : "") : number;
    if (!p.isText) snprintf(number, sizeof number, "%d", p.value);
    size_t valueLength = strlen(value);
    size_t entry = nameLength + 1 + valueLength + 1;
    // The strict limit leaves at least one zero byte behind the last entry. Name "ab" with value 5
    // takes 3 + 2 = 5 bytes.
    if (block.length + entry >= static_cast<size_t>(kIcParamBlockSize)) break;
    memcpy(block.bytes + block.length, p.name, nameLength + 1);
    memcpy(block.bytes + block.length + nameLength + 1, value, valueLength + 1);
    block.length += static_cast<int>(entry);
    ++block.count;
  }
  return block.count;
}

void NoteIcFailure(IcState& ic, uint32_t now) { ic.failureTick = now ? now : 0xffffffffu; }

int CheckIcState(IcState& ic, uint32_t now, bool* lampOff) {
  if (lampOff) *lampOff = false;
  if (ic.state == 0) return 0;
  // State 1 counts as usable even when a failure is noted; only higher states are held back.
  if (ic.state == 1 || ic.failureTick == 0) return 1;
  if (ic.checkGuard) return 0;
  ic.checkGuard = 1;
  // The unsigned difference stays right when the tick count wraps.
  if (now - ic.failureTick < kIcFailureHoldMs) {
    ic.checkGuard = 0;
    return 0;
  }
  ic.failureTick = 0;
  if (lampOff) *lampOff = true;
  ic.checkGuard = 0;
  return 1;
}
