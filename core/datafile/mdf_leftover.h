// Recordings left behind. The temporary file of a recording whose run did
// not end normally (a crash, a power loss, the program ended by force) stays
// in the temporary folder with every record written so far. At the next
// start each one is offered: saved as a data file, deleted, or kept until
// the start after. Nothing is deleted unasked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a recording left behind holds.
struct LeftoverRecording {
  std::string path;
  int type = -1;          // the file type
  uint32_t mask = 0;      // the recorded channels
  int headerLength = 0;   // bytes of the header line
  int recordSize = 0;     // bytes of a record (one physical record)
  int32_t ringSize = 0;   // records the file has room for
  int32_t count = 0;      // records found in it
  int32_t ringStart = 0;  // the ring slot of the oldest of them
  char begun[20] = "";    // the header's date and time, "yyyy.mm.dd hh:mm:ss"
};

// The temporary recordings ("MUL*.TMP") in the temporary folder, by name.
std::vector<std::string> FindLeftoverRecordings();
// Reads what the file holds. Its header counts the records written up to the
// last header write; records written after it (a run cut between the two
// writes) are found by their check bytes and rising times, and in a ring
// that went round the oldest record is the first whose time lies before
// that of slot 0. False when the file is no recording of this program.
bool ExamineLeftoverRecording(const char* path, LeftoverRecording* out);
// Offers each recording left behind with one question (text 7212, or 7213
// for one without records): Yes saves it as a data file under a name from
// the save dialog, No deletes it, Cancel keeps it. The number offered.
int OfferLeftoverRecordings(void* owner);
