/*
 * Carries bus traffic over a port that is already open, using that port's own handle, overlapped
 * blocks and events. Read and Write both end in Transfer, which starts the operation and waits a
 * bounded time for it. A single shared object holds the port pointer, so BorrowedBusPort must have
 * set it before any transfer.
 */
#include "drivers/family_k/win/borrowed_link_win.h"

#include <windows.h>

#include "acquisition/comm_port.h"

namespace {

// Transfer casts the port's blocks to OVERLAPPED, which needs equal sizes.
static_assert(sizeof(PortOverlapped) == sizeof(OVERLAPPED), "ComPort blocks are OVERLAPPED records");

// Longest wait for one transfer of bytes that are already queued (reads) or
// fit the port's output buffer (writes).
constexpr DWORD kTransferWaitMs = 5000;

class BorrowedPort : public BusTransport {
 public:
  void Set(ComPort* port) { port_ = port; }
  int Read(uint8_t* buffer, int n) override {
    DWORD errors = 0;
    COMSTAT stat = {};
    if (!ClearCommError(Handle(), &errors, &stat)) return -1;
    // Asking for no more than is queued lets the read finish without waiting for new bytes.
    const DWORD want = stat.cbInQue < static_cast<DWORD>(n) ? stat.cbInQue : static_cast<DWORD>(n);
    if (want == 0) {
      Sleep(1);
      return 0;
    }
    return Transfer(&port_->Read, [&](OVERLAPPED* ov, DWORD* done) {
      return ReadFile(Handle(), buffer, want, done, ov);
    });
  }
  int Write(const uint8_t* buffer, int n) override {
    return Transfer(&port_->Write, [&](OVERLAPPED* ov, DWORD* done) {
      return WriteFile(Handle(), buffer, static_cast<DWORD>(n), done, ov);
    });
  }
  void ClearErrors() override {
    DWORD errors = 0;
    COMSTAT stat = {};
    // Bounded, so a port that keeps failing cannot hang the caller.
    for (int i = 0; i < 100 && !ClearCommError(Handle(), &errors, &stat); ++i) {
    }
  }
  void Purge() override { PurgeComm(Handle(), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR); }

 private:
  HANDLE Handle() const { return static_cast<HANDLE>(port_->Handle); }
  template <typename Start>
  int Transfer(PortOverlapped* block, Start start) {
    OVERLAPPED* ov = reinterpret_cast<OVERLAPPED*>(block);
    ov->Offset = ov->OffsetHigh = 0;
    // Clears the signal of the previous transfer before the event is waited on again.
    ResetEvent(static_cast<HANDLE>(block->Event));
    DWORD done = 0;
    // May finish at once; otherwise only a pending operation is waited for, and any other outcome
    // is cancelled and returns -1.
    if (start(ov, &done)) return static_cast<int>(done);
    if (GetLastError() == ERROR_IO_PENDING &&
        WaitForSingleObject(static_cast<HANDLE>(block->Event), kTransferWaitMs) == WAIT_OBJECT_0 &&
        GetOverlappedResult(Handle(), ov, &done, FALSE))
      return static_cast<int>(done);
    CancelIo(Handle());
    DWORD errors = 0;
    COMSTAT stat = {};
    ClearCommError(Handle(), &errors, &stat);
    return -1;
  }
  ComPort* port_ = nullptr;
};

BorrowedPort g_borrowed;

}  // namespace

BusTransport* BorrowedBusPort(ComPort* port) {
  // An unopened port gives null and leaves the earlier borrowed port set.
  if (!port || port->Handle == InvalidPortHandle()) return nullptr;
  g_borrowed.Set(port);
  return &g_borrowed;
}
