/*
 * Checks whether the file's channels share one time offset, and otherwise resets the offsets and
 * warns the user.
 */
#include "core/mdf_timeshift.h"

#include "common/platform.h"
#include "common/text_ids.h"
#include "core/mdf_format.h"
#include "core/mdf_host.h"

int BuildTimeShiftImage(FileHandle file, std::vector<uint8_t>* image, int32_t* count) {
  RecordingInfo& r = Recording();
  int groups = 0;
  double offsets[10];
  for (int ch = 0; ch < 10; ++ch) {
    if (!(FileMask() & (1u << ch))) continue;
    bool seen = false;
    for (int g = 0; g < groups; ++g)
      if (offsets[g] == r.channelTimeOffsets[ch]) seen = true;
    if (!seen && groups < 10) offsets[groups++] = r.channelTimeOffsets[ch];
  }
  // Offsets 0, 0 and 2.5 make two groups, so all ten are zeroed; one group or none leaves them
  // untouched.
  if (groups <= 1) return 1;
  for (double& offset : r.channelTimeOffsets) offset = 0;
  DataFileMessage(kMbOk | kMbIconWarning, text_id::kMsgTimeShiftImpossible);
  return 1;
}
