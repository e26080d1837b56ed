// The start state of the acquisition step's tests: family A with its tables,
// the channel table and the step's buffers made, channel 1 active, and the
// given host in place of the program's.
#pragma once

#include <gtest/gtest.h>

#include "acquisition/acq_step.h"
#include "core/model/channel_model.h"
#include "core/datafile/mdf_host.h"

namespace vt_test {

inline AcqStepHost* StartStepModel(AcqStepHost* host) {
  ChannelModel().Family = kFamilyA;
  M_Init();
  EXPECT_EQ(AllocChannelTable(), 1);
  EXPECT_EQ(InitAcquisition(), 1);
  ChannelModel().ActiveChannelMask = 1;
  for (int ch = 0; ch < kInputChannels; ++ch) ChannelModel().DisplayDigits[ch] = ChannelModel().Digits;
  FileHost().Trigger() = RecordingTriggerState();
  return SetAcqStepHost(host);
}

}  // namespace vt_test
