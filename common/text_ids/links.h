// Text ids of the instrument links: serial ports, acquisition connections
// and the driver host.

#pragma once

namespace text_id {
constexpr int kLinkPortNotOpened = 6027;     // %d: COM number
constexpr int kLinkRemoteNotOpened = 6043;
constexpr int kDriverLibraryMissing = 6100;  // %s: library file name
constexpr int kDriverLibraryWrong = 6101;    // %s: library file name
constexpr int kLinkNoMeters = 6147;
constexpr int kAutoSetupWriteError = 6004;   // %s: the read-out's table
constexpr int kAutoSetupFileError = 6155;    // %s: the read-out's table
constexpr int kAutoSetupFailed = 7461;
constexpr int kLinkNoBusDevice = 6148;
constexpr int kLinkFamilyONoLine = 6156;
constexpr int kAdrOutOfRange = 6168;
constexpr int kAdrUsedTwice = 6169;
constexpr int kLinkItemNotFound = 7470;      // %s: channel label
constexpr int kLinkItemNotAvailable = 7471;  // %s: channel label
}  // namespace text_id
