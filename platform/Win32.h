// Our stand-in for the Win32 calls the engine and the game make (user32, gdi32,
// kernel32, winmm), over the host layer. Declared from what the engine expects
// of each call; only what the engine uses is here.
#pragma once

#include <cstdio>

#include "platform/win32/Types.h"

// ---- Process and files ------------------------------------------------------

// The executable's full path in Windows form: every '/' becomes '\', no drive
// letter. Returns the number of characters written (without the terminator),
// or 0 on failure; a path that does not fit is cut and still terminated.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
HMODULE GetModuleHandleA(LPCSTR moduleName);

// Opens a file given by a Windows-form path ('\' separators, optional drive
// letter) as a standard stream. A file opened for reading that does not exist
// under its exact name is matched case-insensitively, component by component;
// a file created for writing keeps its exact name, only its folders are
// matched that way. The mode is fopen's ("rb", "wb", "wt", ...).
FILE* OpenStream(const char* name, const char* mode);

// ---- Time -------------------------------------------------------------------

// The performance counter runs at 10 MHz, as on Windows.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Milliseconds since system start, wrapping at 2^32.
DWORD timeGetTime();

// ---- Message boxes ----------------------------------------------------------

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;

// A modal box with one OK button; its text is also written to standard error.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- Windows ----------------------------------------------------------------

HWND GetForegroundWindow();

// ---- Program entry ----------------------------------------------------------

constexpr int SW_SHOWDEFAULT = 10;

// Defined by the program; called by the entry point of tarn_main.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
