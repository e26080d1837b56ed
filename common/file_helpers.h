// File helpers of the helper library. A file is the system's file handle, and
// the handle value -1 means "no file" everywhere. Every opener takes an
// optional full-path buffer (260 characters) that receives the file's full path
// first; when that fails nothing is opened. Files are opened without sharing.
#pragma once

#include <cstddef>
#include <cstdint>

using FileHandle = int;
constexpr FileHandle kNoFile = -1;
constexpr int kMaxPath = 260;

FileHandle FileOpenRW(const char* name, char* fullPath, int create);
FileHandle FileOpenWrite(const char* name, char* fullPath, int create);
FileHandle FileOpenAppend(const char* name, char* fullPath);
FileHandle FileOpenRead(const char* name, char* fullPath);
// Read access with sharing, as the system's profile functions open a
// settings file: another reader or writer of the file does not stop this
// read, nor this read them.
FileHandle FileOpenReadShared(const char* name);
// 1 when the file is there and marked read-only (its attribute on Windows,
// a mode without write permission here), else 0.
int FileIsReadOnly(const char* name);
int FileDelete(const char* name);
// As FileDelete, and a failure is noted for FileErrorText. FileDelete leaves
// the last error as it was: it mostly clears up after another failure, whose
// reason is the one to tell.
int FileDeleteNoting(const char* name);
int FileFind(const char* pattern, char* nameOut);
char* FullPathName(const char* name, char* out);
// A relative path ("data", ".\data\": neither a drive nor a root folder)
// taken as lying in `folder`, which ends in a separator; any other path is
// kept as it is. Returns 0 when the result does not fit `size`.
int PathInFolder(const char* folder, const char* path, char* out, int size);
long FileSeek(FileHandle file, long distance, int origin);
int FileRead(FileHandle file, void* buffer, int n);
int FileWrite(FileHandle file, const void* buffer, int n);
// Writes n bytes at byte position pos with one call (no separate seek); the
// bytes written, or -1. The file position afterwards is not defined: a caller
// that goes on with FileRead or FileWrite seeks first.
int FileWriteAt(FileHandle file, long pos, const void* buffer, int n);
int FileClose(FileHandle file);
// Cuts the file off at its current position; 1 done.
int FileTruncateHere(FileHandle file);
// Makes the file `size` bytes long with the bytes from `from` on taking room
// on the disk, so that later writes there cannot fail for want of space: the
// system allocates them where it can, else they are written as zeros (a file
// only made longer may be a hole that takes no room). Bytes before `from`
// stay as they are. 1 done, 0 failed (the disk is full, for example).
int FileReserve(FileHandle file, int64_t from, int64_t size);
// The system's own text for the error of the last file operation of these
// helpers that failed ("Disk full.", for example), without a line end;
// empty when none failed. At most size - 1 characters.
void FileErrorText(char* out, int size);
// Forgets the last error, so that FileErrorText tells only of what fails
// from now on.
void FileErrorReset();
char* FileReadLine(char* buffer, int limit, FileHandle file);
int FileWriteString(const char* text, FileHandle file);
int FilePrintf(FileHandle file, const char* format, ...) __attribute__((format(printf, 2, 3)));
int FileExists(char* name, int normalise);

// Notes the platform's error code of a helper that failed, for FileErrorText.
void NoteFileError(unsigned long code);

// Tests make chosen file operations fail, as a failing disk would: the hook
// is asked before each open, read, write, close and delete of these helpers,
// and a code other than 0 makes that operation fail with the system's error
// code (a close still closes the file). A delete answered kDeleteNotDone is
// reported done and leaves the file, as Wine does on a drive that refuses
// it. Returns the hook before.
enum class FileCall { kOpen, kRead, kWrite, kClose, kDelete };
constexpr unsigned long kDeleteNotDone = 0xFFFFFFFFul;
using FileFaultHook = unsigned long (*)(FileCall operation);
FileFaultHook SetFileFaultHook(FileFaultHook hook);
// Platform halves: whether the hook fails the operation (its code is then
// noted for FileErrorText).
bool FileFaultInjected(FileCall operation);
// Platform halves, before a delete: 0 it goes ahead; 1 it fails (the code
// noted for FileErrorText when `note`); 2 it is reported done and not made.
int FileDeleteFault(bool note);

// Platform half: the system's text for an error code (without a line end).
void PlatformErrorText(unsigned long code, char* out, int size);

// Platform half: opens with the given access. mode: 0 read, 1 write, 2 read and
// write, 3 read with sharing; disposition: 0 open existing, 1 open or create,
// 2 always new (truncate).
FileHandle PlatformFileOpen(const char* name, int mode, int disposition);
