// The family I exports of the scanner link: search, memory fill level,
// memory transfer into a memory data file, send mode, and the send-mode
// decoder that reads the blocks a scanner delivers.
#include <windows.h>

#include "drivers/family_i/portable/scan_decoder.h"
#include "drivers/family_i/portable/scan_transfer.h"
#include "drivers/family_i/win/driver_link.h"
#include "drivers/family_i/win/family_i_trace.h"

namespace {

using ProgressFn = int(__stdcall*)(int address, double fraction);

// Lets the transfer code report through the ScanProgress interface while the program supplies a
// plain __stdcall function. The callback's return value goes back unchanged; without a callback
// Report answers 0.
class CallerProgress : public ScanProgress {
 public:
  explicit CallerProgress(ProgressFn fn) : fn_(fn) {}
  int Report(int address, double fraction) override { return fn_ ? fn_(address, fraction) : 0; }

 private:
  ProgressFn fn_;
};

// Send-mode blocks from the scanner at the context's address.
class PortBlocks : public ScanBlockSource {
 public:
  PortBlocks(ComPort* port, int address) : link_(port), address_(address) {}
  // The leading :: selects the free function; without it the name would resolve to this member and
  // the call would not match its parameters.
  int ReadMemoryBlock(uint8_t* data, int* reset) override { return ::ReadMemoryBlock(link_, address_, data, reset); }
  void RestartSendMode() override {
    // Send mode is switched on again only when switching it off returned nonzero; after a failure
    // the second command is not sent.
    if (SwitchScanSendMode(link_, address_, 0)) SwitchScanSendMode(link_, address_, 1);
  }

 private:
  DriverPortLink link_;
  int address_;
};

}  // namespace

// The send-mode branch of NEXTCVRTSCAN.
int NextSendModeConvert(ScanDecoderCtx* ctx, char* text, double* time, ScanWorkRecord* record) {
  // The context carries the port as an integer, the form in which SCANSTARTBLOCKCVRT hands it
  // over. The block source lives for this one call, so no pointer to it may be kept.
  PortBlocks source(reinterpret_cast<ComPort*>(ctx->source), ctx->address);
  // The empty image goes with a block source: the data come from the port, not from a memory
  // image.
  return ScanNextConvert(ctx, ScanImage{nullptr, 0}, &source, text, time, record);
}

extern "C" {

int __stdcall SCANDETECT(ComPort* port, BYTE* addresses, int* identities, int slow, int* flag) {
  TraceExportCall("SCANDETECT", 0);
  DriverPortLink link(port);
  const int result = DetectScanners(link, addresses, reinterpret_cast<int32_t*>(identities), slow, flag);
  TraceExportCall(nullptr, result);
  return result;
}

int __stdcall GIVEMEMORYDATA(ComPort* port, int address, int* blocks, int* firstBlock, int* lastNibble) {
  TraceExportCall("GIVEMEMORYDATA", 0);
  DriverPortLink link(port);
  const int result = GiveMemoryData(link, address, blocks, firstBlock, reinterpret_cast<int32_t*>(lastNibble));
  TraceExportCall(nullptr, result);
  return result;
}

int __stdcall ALLSCANTOFILE(ComPort* port, const char* path, WORD* mask, int append, ProgressFn progress,
                            int connectionType) {
  TraceExportCall("ALLSCANTOFILE", 0);
  DriverPortLink link(port);
  CallerProgress report(progress);
  // A null mask counts as 0 and is not written back. A null path gives 1000 without touching the
  // port, and the mask then keeps its value.
  uint16_t bits = mask ? *mask : 0;
  const int result = path ? AllScanToFile(link, path, &bits, append, progress ? &report : nullptr) : 1000;
  if (mask) *mask = bits;
  TraceExportCall(nullptr, result);
  return result;
}

int __stdcall SCANSENDMODE(ComPort* port, int address, int on) {
  TraceExportCall("SCANSENDMODE", 0);
  DriverPortLink link(port);
  const int result = SwitchScanSendMode(link, address, on);
  TraceExportCall(nullptr, result);
  return result;
}

HGLOBAL __stdcall SCANSTARTBLOCKCVRT(ComPort* port, BYTE address, int kept) {
  TraceExportCall("SCANSTARTBLOCKCVRT", 0);
  // The caller gets a handle to a zeroed, moveable block, not a pointer: it must lock the handle
  // before use and owns it from then on. If the lock fails here, the block is freed and null
  // returned.
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ScanDecoderCtx));
  if (handle) {
    auto* ctx = static_cast<ScanDecoderCtx*>(GlobalLock(handle));
    if (ctx) {
      ScanStartBlockConvert(ctx, reinterpret_cast<uintptr_t>(port), address, kept);
      GlobalUnlock(handle);
    } else {
      GlobalFree(handle);
      handle = nullptr;
    }
  }
  // The trace records only success or failure, 1 or 0, not the handle.
  TraceExportCall(nullptr, handle ? 1 : 0);
  return handle;
}

}  // extern "C"
