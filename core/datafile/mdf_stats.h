// The overall statistics of a run of records, for the format record of a
// file that holds only a part of what was recorded (a part saved under a new
// name, a cut): for each slot of a group the overall minimum (the smallest
// reading of value line 0, the interval minimums), the overall mean (the
// mean of the valid readings of line 1, the samples) and the overall maximum
// (the largest reading of line 2, the interval maximums), as the acquisition
// keeps them while it records. A format record copied from the whole file
// would tell the statistics of records the part does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/model/channel_model.h"

class GroupStatistics {
 public:
  // For the record layout of the open data (Recording(): type, BNum, LChn,
  // VNum, field and physical record lengths).
  GroupStatistics();
  // Takes the readings of one record group, its physical records as
  // ReadRecords gives them without assembling.
  void Add(const uint8_t* group);
  // Writes the statistics into a format record group (its physical records
  // as read), leaving its channel codes as they are, and sets the check
  // bytes. A slot without any reading gets empty lines.
  void Apply(uint8_t* format) const;

 private:
  struct Slot {
    uint8_t minField[16] = {};  // the field of the smallest reading so far
    uint8_t maxField[16] = {};
    double minValue = 0, maxValue = 0;
    bool hasMin = false, hasMax = false;
    long double sum = 0;    // of the valid samples
    int64_t mantissas = 0;  // their mantissas
    int64_t count = 0;
    bool oneForm = true;          // all of the first one's range and decimal position
    SampleValue first = {};       // the first valid sample: the mean's range and form
    uint8_t firstField[16] = {};  // and its field
    uint8_t otherField[16] = {};  // the first sample that is no valid reading but not empty
    bool hasOther = false;
  };
  // Where line `line` of slot `slot` lies in a group.
  size_t FieldAt(int slot, int line) const;
  void MeanField(const Slot& slot, uint8_t* out) const;

  std::vector<Slot> slots_;
  int type_, prefix_, field_, lines_, phys_, groupRecords_;
};
