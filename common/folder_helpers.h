// Folders and paths as the system's ANSI file calls take them. A path is a
// plain byte string in the system's code page from end to end: in
// "C:\users\Jürgen\Temp" the "ü" is the one byte 0xFC. It is joined, listed
// and passed on byte for byte and never converted to another encoding, which
// would name a different folder for the next ANSI call (or none at all).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The separator that the helpers put between a folder and a name.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Whether a byte separates folders ('\' or '/', which Windows takes too).
inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// Whether two paths name the same file as the system compares names: byte
// for byte, letters in either case. An empty path names none.
bool SamePath(const char* a, const char* b);

// folder + name with one separator between them (none added when the folder
// is empty or already ends with one). 0 when the result does not fit `size`
// (out then holds an empty text).
int PathJoin(const char* folder, const char* name, char* out, int size);

// The system's temporary folder, ending with a separator, as the system
// gives it (at most size - 1 bytes). 0 when the system names none or it
// does not fit.
int TempFolderPath(char* out, int size);

// The names (without their folder) of the files in a folder, folders left
// out, in the order the system lists them. Empty when the folder cannot be
// read. The folder may end with a separator or not.
std::vector<std::string> FolderFileNames(const char* folder);

// 1 when the path names an existing folder (a trailing separator allowed).
int FolderExists(const char* path);

// Makes the folder and those of its parents that are missing, from the top
// down; a drive or share root is never made. 1 when the folder exists
// afterwards, 0 when it (or a parent) could not be made or the path is too
// long; the folders made before a failure stay.
int MakeFolderPath(const char* path);

// Bytes free for this user on the drive of a path: the folder that the path
// names or, when it names a file (which need not exist yet), the file's
// folder. -1 when the system cannot tell.
int64_t FreeDiskBytesAt(const char* path);

// Platform halves: makes one folder whose parent exists (1 done); the free
// bytes on the drive of an existing folder (-1 unknown).
int PlatformMakeFolder(const char* path);
int64_t PlatformFreeDiskBytes(const char* folder);
