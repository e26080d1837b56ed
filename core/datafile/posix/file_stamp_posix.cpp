// Native half of the file stamp: the size and the time of the last change
// of a file, by name.
#include "core/datafile/file_stamp.h"

#include <sys/stat.h>

bool PlatformFileStamp(const char* path, int64_t* size, int64_t* changed) {
  struct stat st;
  if (stat(path, &st) != 0 || S_ISDIR(st.st_mode)) return false;
  *size = static_cast<int64_t>(st.st_size);
  *changed = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}
