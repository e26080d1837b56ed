// The continuous print-out's Windows half: the invisible engine window
// "MultPrnCont" whose timer prints a page whenever the paper ring holds one,
// the page drawing on the printer, and the feeds from the acquisition step.
#pragma once

#include <windows.h>

#include "core/formula/formula_engine.h"

// Registers the engine window's class at start-up.
int RegisterPrnContClass(HINSTANCE instance);
extern "C" LRESULT CALLBACK PrintContWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);

// Starts the print-out on an engine window, or (none) ends it.
void ContPrnStart(HWND engine);
// Creates the engine window for the print-out the options dialog confirmed:
// recorded channel mask, record range of a played recording (first > last:
// live). Returns 1 when the print-out runs.
int CreateContPrintEngine(uint32_t recordedMask, int firstRecord, int lastRecord);

// A continuous print-out runs (its engine window exists).
int ContPrintRunning();
// Command 1011 while printing: the first stop request (the progress dialog's button).
void StopContPrint();

// Command 1521: the options dialog 5100, then the engine window.
void StartContPrinting();
extern "C" INT_PTR CALLBACK ContPrintingDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// The live feed: one sample of the acquisition step; -1, 0 or 1.
int ContPrnAddLiveSample(CalcState* state, double time);

// The print job's page calls that the engine makes for each page; none
// gives StartPrintPage and EndPrintPage. A test puts a printer that refuses
// a page here.
using ContPrintPageCall = int (*)(HDC printer);
void SetContPrintPageCalls(ContPrintPageCall startPage, ContPrintPageCall endPage);
