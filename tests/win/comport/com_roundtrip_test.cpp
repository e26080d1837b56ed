// Sends a command line to COM1 and reads the simulated device's answer, with
// overlapped I/O as the program's port layer uses it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// COM1 opened for overlapped I/O, with one event for each direction. The constructor cannot report
// a failed open, so ok() has to be checked before the other calls.
class OverlappedPort {
 public:
  OverlappedPort() {
    // A serial port has to be opened unshared and with OPEN_EXISTING. FILE_FLAG_OVERLAPPED is why
    // each read and write below passes an OVERLAPPED.
    handle_ = CreateFileA("\\\\.\\COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr);
    // Manual-reset events stay signaled after a wait, so Write and Read reset theirs before each
    // operation.
    readEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    writeEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  ~OverlappedPort() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    CloseHandle(readEvent_);
    CloseHandle(writeEvent_);
  }
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

  bool Configure(DWORD baud) {
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    // Reading the current state first keeps the driver's values in the fields that are not set
    // below.
    if (!GetCommState(handle_, &dcb)) return false;
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    if (!SetCommState(handle_, &dcb)) return false;
    COMMTIMEOUTS timeouts = {MAXDWORD, 0, 0, 0, 1000};  // reads return what is there
    return SetCommTimeouts(handle_, &timeouts) && PurgeComm(handle_, PURGE_RXCLEAR | PURGE_TXCLEAR);
  }

  bool Write(const std::string& bytes) {
    OVERLAPPED ov = {};
    ov.hEvent = writeEvent_;
    ResetEvent(writeEvent_);
    DWORD done = 0;
    if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &done, &ov)) {
      // ERROR_IO_PENDING is no failure: the write goes on, and its byte count comes from
      // GetOverlappedResult once the event is signaled.
      if (GetLastError() != ERROR_IO_PENDING) return false;
      if (WaitForSingleObject(writeEvent_, 2000) != WAIT_OBJECT_0) return false;
      if (!GetOverlappedResult(handle_, &ov, &done, FALSE)) return false;
    }
    return done == bytes.size();
  }

  // Reads until `count` bytes arrived or two seconds passed.
  std::string Read(size_t count) {
    std::string got;
    DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps around to zero.
    while (got.size() < count && GetTickCount() - start < 2000) {
      DWORD errors = 0;
      COMSTAT stat = {};
      // This call also fills in the number of queued bytes, so that the read below asks just for
      // what has already arrived. The result can therefore be longer than count.
      ClearCommError(handle_, &errors, &stat);
      if (stat.cbInQue == 0) {
        Sleep(5);
        continue;
      }
      char buffer[256];
      DWORD want = stat.cbInQue < sizeof buffer ? stat.cbInQue : sizeof buffer;
      OVERLAPPED ov = {};
      ov.hEvent = readEvent_;
      ResetEvent(readEvent_);
      DWORD done = 0;
      if (!ReadFile(handle_, buffer, want, &done, &ov)) {
        if (GetLastError() != ERROR_IO_PENDING) break;
        if (WaitForSingleObject(readEvent_, 2000) != WAIT_OBJECT_0) break;
        if (!GetOverlappedResult(handle_, &ov, &done, FALSE)) break;
      }
      got.append(buffer, done);
    }
    return got;
  }

 private:
  HANDLE handle_;
  HANDLE readEvent_;
  HANDLE writeEvent_;
};

TEST(ComPort, BytesMakeTheRoundTripThroughTheSimulatedDevice) {
  OverlappedPort port;
  ASSERT_TRUE(port.ok()) << "COM1 did not open, error " << GetLastError();
  ASSERT_TRUE(port.Configure(9600));
  // All byte values but the device's line end travel unchanged both ways.
  std::string payload;
  for (int b = 0; b < 256; ++b)
    if (b != '\r') payload += static_cast<char>(b);
  ASSERT_TRUE(port.Write("PING\r"));
  // Three bytes of "OK:", four of "PING" and the line end make 8.
  EXPECT_EQ(port.Read(8), "OK:PING\r");
  ASSERT_TRUE(port.Write(payload + "\r"));
  // The payload has 255 bytes, so the answer has 3 + 255 + 1 = 259. That is more than the 256-byte
  // buffer, so Read needs at least two passes.
  EXPECT_EQ(port.Read(payload.size() + 4), "OK:" + payload + "\r");
}

}  // namespace
