// The open and save dialogs with the program's hook and template, the
// drivers' file dialog and the one-line text input.
#pragma once

#include <windows.h>

void OpenFileDlg(HINSTANCE instance, HWND owner, char* path, const char* extension, int filterTextId);
void SaveFileDlg(HINSTANCE instance, HWND owner, char* path, const char* extension, int filterTextId);
// The open (save 0) or save dialog for the program's files of one extension,
// with its usual filter: 1 and the path chosen, or 0 and an empty path.
int ChooseProgramFile(HWND owner, int save, char* path, const char* extension);
// Set around one save dialog to skip the overwrite question.
void SetOverwriteQuestionOff(int off);
extern "C" int __stdcall GetFnameFar(HWND owner, int save, char* path, const char* comment, const char* list);
INT_PTR GetText(HWND owner, char* buffer, int promptTextId);
extern "C" INT_PTR CALLBACK GetTextDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
