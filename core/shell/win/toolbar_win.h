// The toolbar with its tool tips and the picture button.
#pragma once

#include <windows.h>
#include <commctrl.h>

void CreateToolbar();
int ShowToolbar(int show);
void CheckToolButton(int command, int on);
void EnableToolButton(int command, int on);
// The button's TBSTATE_ bits, -1 when the toolbar has no such button.
int GetToolButtonState(int command);
int GetToolButtonCentre(int command, POINT* out);
void GetToolTipText(NMTTDISPINFOA* info);
void DrawPictureButton(const DRAWITEMSTRUCT* item);
