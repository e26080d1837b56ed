// Interface connection through the network box: the entry points every
// driver library exports (OpenIC, CloseIC, SetIC, CheckIC) and the frame
// operations a family driver uses for its own link through the box.
//
// The frame loads LANCAB.DLL from the driver library's own folder at the
// first use. Two modes:
//  - script mode: OpenIC locks the box, uploads the library's compiled
//    script and runs script 1 to set the box's serial port; RunIcScript then
//    runs numbered scripts with named parameters (a worker thread runs each
//    script while the calling GUI thread keeps the windows painted);
//  - tunnel mode (password argument 2): the box passes a serial line through
//    a TCP connection; SendBytesIc and ReadBytesIc move the raw bytes.
// Every call runs on the main program's GUI thread; nested calls are
// refused instead of waiting.
#pragma once

#include <windows.h>

#include "drivers/frame/core/ic_params.h"

extern "C" {
// InternetAdr NULL: the capability mask (1 modem link, 2 network box).
// Otherwise 0 connected and ready, -1 not offered or the client library
// incomplete, else the client's code (1 to 8) or the script run's (5 a
// reply without "OK"). password may be the value 2 for tunnel mode.
// InternetAdr is "box address[@proxy address]".
int __stdcall OpenIC(const char* InternetAdr, const char* password, int BaudRate, int ByteSize, int StopBits,
                     int Parity, int XonXoff, int Binary, int lcPort);
// Closes an open connection (the box is unlocked, the tunnel closed).
void __stdcall CloseIC();
// New serial settings for the instrument port behind the box; 0 when set.
int __stdcall SetIC(int BaudRate, int ByteSize, int StopBits, int Parity, int XonXoff, int Binary);
// 1 when the connection is usable; called once a second by the main program.
int __stdcall CheckIC();
}

// Runs script number in script mode. The arguments after number are triples
// (const char* name, int isText, then const char* text or int value),
// ended by a NULL name. 0 success, 5 a reply not beginning with "OK", -1
// refused (tunnel mode, no usable connection, another call in progress),
// else the client's code after one retry.
int RunIcScript(char* reply, int replySize, int number, ...);
// Tunnel mode only: sends count bytes; the client's result (1 all sent), 0
// when refused.
int SendBytesIc(const char* data, int count);
// Tunnel mode only: reads up to size bytes; the count read, -1 when refused.
int ReadBytesIc(char* buffer, int size);
int UploadIcScript();
int SetIcComParams(int port, int baud, int size, int stop, int parity, int xon, int binary);
int CheckStateIC();
void LoadLancabDll();
void FreeLancabDll();
// The capability mask of this library (see OpenIC).
int IcCapabilityMask();

// The connection's state, for the family driver and the tests.
IcState& IcConnection();

// Starts a script run's worker; tests replace it to fail thread creation.
using IcThreadStarter = HANDLE (*)(LPTHREAD_START_ROUTINE body, void* argument);
IcThreadStarter SetIcThreadStarter(IcThreadStarter starter);
