// Windows half of the file helpers: CreateFile without sharing and with the
// random-access hint.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "common/file_helpers.h"

// File handles are kept as ints: kernel handles carry 32 significant bits on
// both 32-bit and 64-bit Windows, so the round trip through intptr_t is exact.

namespace {
HANDLE ToHandle(FileHandle file) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(file)); }

// Notes GetLastError for FileErrorText; returns the failure value given.
template <typename T>
T Failed(T result) {
  NoteFileError(GetLastError());
  return result;
}

// Bytes the file takes on its disk (FILE_STANDARD_INFO's allocation size),
// -1 when the system cannot tell. GetFileInformationByHandleEx is looked up
// at run time: the program also starts on systems that lack it.
int64_t AllocatedBytes(HANDLE file) {
  struct StandardInfo {
    LARGE_INTEGER AllocationSize;
    LARGE_INTEGER EndOfFile;
    DWORD NumberOfLinks;
    BOOLEAN DeletePending;
    BOOLEAN Directory;
  };
  using InfoProc = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);
  static InfoProc query = reinterpret_cast<InfoProc>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFileInformationByHandleEx")));
  if (!query) return -1;
  StandardInfo info = {};
  if (!query(file, 1 /* FileStandardInfo */, &info, sizeof info)) return -1;
  return info.AllocationSize.QuadPart;
}
}  // namespace

FileHandle PlatformFileOpen(const char* name, int mode, int disposition) {
  if (FileFaultInjected(FileCall::kOpen)) return kNoFile;
  DWORD access = mode == 0 || mode == 3 ? GENERIC_READ : mode == 1 ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
  DWORD how = disposition == 0 ? OPEN_EXISTING : disposition == 1 ? OPEN_ALWAYS : CREATE_ALWAYS;
  const DWORD share = mode == 3 ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
  HANDLE h = CreateFileA(name, access, share, nullptr, how, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return Failed(kNoFile);
  return static_cast<FileHandle>(reinterpret_cast<intptr_t>(h));
}

int FileIsReadOnly(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
         !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int FileDelete(const char* name) {
  if (const int fault = FileDeleteFault(false)) return fault == 2;
  return DeleteFileA(name) ? 1 : 0;
}

int FileDeleteNoting(const char* name) {
  if (const int fault = FileDeleteFault(true)) return fault == 2;
  return DeleteFileA(name) ? 1 : Failed(0);
}

int FileFind(const char* pattern, char* nameOut) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) {
    if (nameOut) nameOut[0] = 0;
    return 0;
  }
  int found = 0;
  if (!nameOut) {
    found = 1;
  } else {
    const DWORD skip = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                       FILE_ATTRIBUTE_COMPRESSED;
    do {
      if (strcmp(data.cFileName, ".") == 0 || strcmp(data.cFileName, "..") == 0) continue;
      if (data.dwFileAttributes & skip) continue;
      strncpy(nameOut, data.cFileName, kMaxPath - 1);
      nameOut[kMaxPath - 1] = 0;
      found = 1;
      break;
    } while (FindNextFileA(find, &data));
    if (!found) nameOut[0] = 0;
  }
  FindClose(find);
  return found;
}

char* FullPathName(const char* name, char* out) {
  char* filePart = nullptr;
  DWORD n = GetFullPathNameA(name, kMaxPath, out, &filePart);
  if (n == 0 || n >= static_cast<DWORD>(kMaxPath)) return nullptr;
  return filePart ? filePart : out + strlen(out);
}

long FileSeek(FileHandle file, long distance, int origin) {
  if (file == kNoFile) return -1;
  DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
  LONG high = distance < 0 ? -1 : 0;
  DWORD low = SetFilePointer(ToHandle(file), distance, &high, method);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return Failed(-1);
  if (high != 0 || low >= 0x80000000UL) return -1;
  return static_cast<long>(low);
}

int FileRead(FileHandle file, void* buffer, int n) {
  if (file == kNoFile || n < 1 || FileFaultInjected(FileCall::kRead)) return -1;
  DWORD got = 0;
  if (!ReadFile(ToHandle(file), buffer, static_cast<DWORD>(n), &got, nullptr)) return Failed(-1);
  return static_cast<int>(got);
}

int FileWrite(FileHandle file, const void* buffer, int n) {
  if (file == kNoFile || n < 1 || FileFaultInjected(FileCall::kWrite)) return -1;
  DWORD put = 0;
  if (!WriteFile(ToHandle(file), buffer, static_cast<DWORD>(n), &put, nullptr)) return Failed(-1);
  if (put < static_cast<DWORD>(n)) NoteFileError(ERROR_DISK_FULL);
  return static_cast<int>(put);
}

// On a handle opened for synchronous access the offset in the OVERLAPPED
// structure places the write, and the call returns when it is done.
int FileWriteAt(FileHandle file, long pos, const void* buffer, int n) {
  if (file == kNoFile || n < 1 || pos < 0 || FileFaultInjected(FileCall::kWrite)) return -1;
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(pos);
  DWORD put = 0;
  if (!WriteFile(ToHandle(file), buffer, static_cast<DWORD>(n), &put, &at)) return Failed(-1);
  if (put < static_cast<DWORD>(n)) NoteFileError(ERROR_DISK_FULL);
  return static_cast<int>(put);
}

int FileReserve(FileHandle file, int64_t from, int64_t size) {
  if (file == kNoFile || from < 0 || size < from) return 0;
  const HANDLE h = ToHandle(file);
  LARGE_INTEGER end;
  end.QuadPart = size;
  if (!SetFilePointerEx(h, end, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) return Failed(0);
  // NTFS allocates what a longer file needs; a file system that leaves a
  // hole instead (Wine's) gets the bytes written.
  if (AllocatedBytes(h) >= size) return 1;
  static char zeros[1 << 18];  // zero-initialised, in no file section
  for (int64_t pos = from; pos < size;) {
    const DWORD n = size - pos < static_cast<int64_t>(sizeof zeros) ? static_cast<DWORD>(size - pos) : sizeof zeros;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(pos);
    at.OffsetHigh = static_cast<DWORD>(pos >> 32);
    DWORD put = 0;
    if (!WriteFile(h, zeros, n, &put, &at)) return Failed(0);
    if (put != n) {
      NoteFileError(ERROR_DISK_FULL);
      return 0;
    }
    pos += n;
  }
  return 1;
}

void PlatformErrorText(unsigned long code, char* out, int size) {
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 static_cast<DWORD>(code), 0, out, static_cast<DWORD>(size), nullptr);
  if (n == 0) {
    snprintf(out, static_cast<size_t>(size), "%lu", code);
    return;
  }
  // The system's texts end with a line end (and some with blanks).
  size_t len = strlen(out);
  while (len > 0 && (out[len - 1] == '\r' || out[len - 1] == '\n' || out[len - 1] == ' ')) out[--len] = 0;
}

int FileTruncateHere(FileHandle file) {
  if (file == kNoFile) return 0;
  return SetEndOfFile(ToHandle(file)) ? 1 : 0;
}

int FileClose(FileHandle file) {
  if (file == kNoFile) return 0;
  const bool fault = FileFaultInjected(FileCall::kClose);
  return CloseHandle(ToHandle(file)) && !fault ? 1 : 0;
}
