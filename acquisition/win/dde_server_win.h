// The DDE server's entry points for the main window and the acquisition.
#pragma once

#include <windows.h>

// Registers "Link" and the conversation window class; 0 on failure (the
// server is then off).
int RegisterDDEClass(HINSTANCE instance);
// The main window's answer to an initiate broadcast.
void DDEInitiate(HWND main, HWND client, LPARAM lp);
// The acquisition step's new value of an input channel.
void PublishDdeValue(int channel);
// Ends every conversation when the program closes (bounded wait).
void DDETerminateAll();
