// Basic Win32 types, result codes and calling conventions as the engine uses
// them. Handles and the pointer-holding "long" words are pointer-sized: the
// program is 64-bit here.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using CHAR = char;
using UCHAR = unsigned char;
using FLOAT = float;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using UINT_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HRESULT = std::int32_t;
using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;

#ifndef TRUE
// Each value is defined only when no earlier definition exists, so one made elsewhere stands.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Opaque handles: distinct pointer types, never dereferenced by the engine.
#define TARN_DECLARE_HANDLE(name) \
  struct name##__;                \
  using name = name##__*
// Each handle is a pointer to its own incomplete struct, so passing an HWND where an HDC is wanted
// fails to compile, while every handle stays pointer-sized and can be compared with null.
TARN_DECLARE_HANDLE(HWND);
TARN_DECLARE_HANDLE(HINSTANCE);
TARN_DECLARE_HANDLE(HDC);
TARN_DECLARE_HANDLE(HGLRC);
TARN_DECLARE_HANDLE(HICON);
TARN_DECLARE_HANDLE(HMENU);
TARN_DECLARE_HANDLE(HKL);
TARN_DECLARE_HANDLE(HBRUSH);
TARN_DECLARE_HANDLE(HMONITOR);
#undef TARN_DECLARE_HANDLE
using HMODULE = HINSTANCE;
using HCURSOR = HICON;
using HGDIOBJ = void*;
using HANDLE = void*;

// QuadPart shares storage with the two halves; LowPart holds the low 32 bits only on a
// little-endian host.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

struct POINT {
  LONG x;
  LONG y;
};
using LPPOINT = POINT*;

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;

// The usual 16-byte identifier layout: one 32-bit word, two 16-bit words and eight single bytes.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const GUID&;
using REFGUID = const GUID&;
using LPGUID = GUID*;

// Compares field by field, so two GUIDs are equal only when all sixteen bytes match, regardless of
// any padding.
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// The sign bit marks failure: the error codes are written unsigned and cast, so each becomes
// negative, while S_FALSE (1) is a success that is not S_OK.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);

// Only the sign decides, so S_FALSE counts as success and any code with bit 31 set counts as
// failure.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Only the low 32 bits are looked at: for 0x00050003, LOWORD gives 3 and HIWORD gives 5, and any
// bits above 31 are ignored.
constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(std::uintptr_t v) { return static_cast<BYTE>(v & 0xFF); }

// Linux's PATH_MAX: the longest path the system takes, terminator included.
constexpr int MAX_PATH = 4096;

// The root of every COM-style interface of the DirectX and DirectSound layers.
struct IUnknown {
  // The usual reference-counted interface: Release returns the count left after the call.
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Being protected, the destructor keeps code from deleting an object through an IUnknown
  // pointer, so its lifetime ends only through Release.
  virtual ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;
