// The capture browser: dialog 110 shows the part from (50, 50) to (490, 450) of picture1.bmp
// from the process's current folder, at the same place of its client area. Runs modally on
// the UI thread. The buttons "previous" and "next" have no action.
#pragma once

#include <windows.h>

INT_PTR CALLBACK CaptureDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Reads picture1.bmp and makes a bitmap compatible with hDC from it; nullptr (with a
// diagnostic) when the file is missing, unreadable, larger than a screenshot could be, or
// its headers or pixel rows do not lie inside it. The caller owns the bitmap.
HBITMAP LoadBitmapFile(HDC hDC);

// Copies the rectangle (x, y, nWidth, nHeight) of hBitmap to the same rectangle of hDC.
void DrawBitmap(HDC hDC, int x, int y, int nWidth, int nHeight, HBITMAP hBitmap);
