// Remote links: instruments reached over a telephone line through a modem
// with Hayes commands (connection type 1) or over the network through the
// network box (connection type 2). Both keep their open line as RemoteLink
// for the acquisition and protocol code; the acquisition asks for it with
// ConnectRemoteLink and the line stays up between measurements until
// HangUpConnection.
//
// The modem dials inside a modal dialog and dispatches window messages while
// it waits for answers, so that the user can cancel; the network box is
// opened by the loaded driver library through its interface-connection
// entry points (OpenIC, SetIC, CheckIC, CloseIC).
#pragma once

#include <cstdint>

#include "acquisition/links_host.h"

struct ComPort;

// ---------------------------------------------------------------------------
// Modem settings: section "Mult_Modem" of the settings file.

enum : int {
  kModemStringSize = 128,  // up to 127 characters
  kModemPhoneSize = 64,    // up to 63 characters
  kModemBookSize = 10,
  kModemInitLines = 10,
};

// The wait ranges (ms, the dial wait in s), the same for the settings reader
// and the set-up dialog.
enum : int {
  kModemWaitMax = 10000,
  kModemStartWaitMin = 100,
  kModemEchoWaitMin = 100,
  kModemAfterWaitMin = 100,
  kModemEscapeWaitMin = 10,
  kModemDialTimeMin = 10,
  kModemDialTimeMax = 180,
};

enum ModemString : int {
  kIniStr,
  kIniStrExt,
  kConnectStringP,
  kConnectStringS,
  kDisconnectString,
  kOKString,
  kCONNECTString,
  kBUSYString,
  kNODIALString,
  kNOCARString,
  kEscapeString,
  kModemStringCount
};

struct ModemSettingsRecord {
  char Strings[kModemStringCount][kModemStringSize];
  int COMExt;
  int BaudIndex;
  int EchoWait;
  int StartWait;
  int EscapeWait;
  int AfterWait;
  int WaitDialTime;
  char LastPhone[kModemPhoneSize];
  int BookSize;
  char BookEntry[kModemBookSize][kModemPhoneSize];
};
ModemSettingsRecord& ModemSettings();

const char* ModemStringKey(int which);
extern const uint32_t kModemBaudRates[7];
void SetModemDefaults();
// Reads the section over the defaults (numbers out of range take their
// fallbacks); writes every key back.
void ReadModemIni(const char* path);
void WriteModemIni(const char* path);

// A settings string ('^' for CR) and back.
void ModemStringFromIni(const char* text, char* out, int size);
void ModemStringToIni(const char* text, char* out, int size);

// The set-up dialog's OK (dialog 10100): ten strings in field order 10102
// ("IniStr"), 10103, 10104, 10105, 10106, 10108 to 10112 and five numbers in
// field order 10113 ("EchoWait"), 10114, 10115, 10116, 10117. Applies them
// only when all are valid; otherwise returns the message (10118, 10119) and
// the faulty field, and the settings stay as they were.
struct ModemSetupCheck {
  int MessageId;
  int Field;
};
extern const int kModemSetupStringFields[10];
extern const int kModemSetupNumberFields[5];
ModemSetupCheck ApplyModemSetup(const char* const strings[10], const char* const numbers[5]);
// The dialog's texts of the current settings ('^' for CR; 0 as an empty field).
void ModemSetupTexts(char strings[10][kModemStringSize], char numbers[5][16]);

// The dial line: prefix and number, cut at the first blank, then the suffix and CR.
void BuildDialLine(const char* prefix, const char* number, const char* suffix, char* out, int size);

// The answer lines of the modem: bytes in, complete lines matched against the
// expected texts without regard to letter case. A line keeps its last 127
// characters.
class ModemLineReader {
 public:
  // Takes one byte; at a CR returns the index of the first expected text the
  // line contains (-1 none) and starts a new line; -2 while the line goes on.
  int Feed(uint8_t byte, const char* const* expected, int count);
  const char* Line() const { return line_; }

 private:
  char line_[128] = {};
  int length_ = 0;
};

// ---------------------------------------------------------------------------
// The link itself

enum : int {
  kRemoteNone = 0,
  kRemoteConnecting = 1,
  kRemoteIdle = 2,
  kRemoteInUse = 3,
};

enum : int {
  kModemErrorPort = 1,
  kModemErrorNoDialTone = 2,
  kModemErrorBusy = 3,
  kModemErrorNoConnection = 4,
  kModemErrorTimeout = 5,
};

struct RemoteLinkRecord {
  ComPort* Link = nullptr;  // the modem's port or the network box's record
  int State = kRemoteNone;  // RemoteLinkState
  int ComIndex = 0;         // the port to dial on
  double ConnectTime = 0;   // when the connection was made (time base)
  int Escaping = 0;         // the escape sequence is being sent
  int ModemError = 0;
  int NetBox = 0;  // the link is the network box's
  int Tunnel = 0;  // the network box runs in tunnel mode
};
RemoteLinkRecord& RemoteLink();

// What the links need of the windows: message dispatch while waiting, the
// dial dialog's status line, the repaint of the main window and the dialog
// procedures of dialogs 10000 and 10020. The Windows half installs them.
struct RemoteLinkHooks {
  void (*PumpMessages)() = nullptr;          // dispatches waiting window messages
  void (*ShowStatus)(int textId) = nullptr;  // dialog 10000's status field
  void (*RepaintMain)() = nullptr;
  void* ModemDialog = nullptr;   // ModemPrc
  void* NetBoxDialog = nullptr;  // ModemIcPrc
};
RemoteLinkHooks& RemoteLinkUi();
// The Windows half: installs the dialogs and the message pump.
void InstallRemoteLinkDialogs();

// The message of ModemError (10001..10004), 0 for none.
int ModemErrorMessage(int error);

ComPort* ConnectRemoteLink(WindowRef owner, int comIndex);
void HangUpConnection(int ask);
int startDialing(const char* number);
int fetchLine(int timeoutMs, const char* const* expected, int count);
int WriteModemLine(const char* text, int waitEcho);
// Sends "IniStrExt" once on port COMExt (dialog 10101): 1 answered with OK,
// 0 no answer (message 10005 shown), -1 the port did not open (message 6027).
int SendModemInitExt(WindowRef owner);

// ---------------------------------------------------------------------------
// Network box

// Splits "address#port": the port when '#' is followed by a digit (the
// address is cut there), else -1 and the whole text stays.
int SplitNetBoxAddress(const char* text, char* address, int size);
// The message of an OpenIC result (0 for success).
int NetBoxOpenMessage(int result);
// open: connect and return the link record or nullptr; not open: re-apply the
// line settings with SetIC and return nullptr.
ComPort* OpenNetworkLink(WindowRef owner, int open);
void CloseNetworkLink(ComPort** place);
// The network box's dialog (10020) OK: reads the choice of mode, port,
// address and password into the settings. 0 taken, else the field to
// correct (3412 port, 3410 address); the settings stay as they were then.
int ApplyNetBoxDialog(int radio, const char* portText, const char* addressText, const char* passwordText);
