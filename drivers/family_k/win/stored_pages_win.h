// The daily-values page (PAGE1) and the statistics page (STATISTICS): the
// set-up dialog's pages over the values read from a device, and the
// displays of a stored record's values (DISPLAYDAILY, DISPLAYSTAT).
#pragma once

#include <windows.h>

#include "common/driver_text.h"
#include "drivers/family_k/data_points.h"

extern "C" INT_PTR __stdcall Page1Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR __stdcall StatsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The page routines: labels, names and values of the daily points and the
// harmonic list; the statistics list.
void ShowDailyPage(HWND dialog);
void ShowStatisticsPage(HWND dialog);
void ShowDataPointLabel(const DataPoint& point, HWND dialog);
void ShowDataPointValue(const DataPoint& point, HWND dialog);

// The modal pages over the owner, from the library's templates.
INT_PTR OpenDailyPage(HINSTANCE instance, HWND owner);
INT_PTR OpenStatisticsPage(HINSTANCE instance, HWND owner);
