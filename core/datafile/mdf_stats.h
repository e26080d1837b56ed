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

#include "core/datafile/sample_codec.h"
#include "core/model/channel_model.h"

class GroupStatistics {
 public:
  // For the record layout of the open data (Recording(): type, BNum, LChn,
  // VNum, field and physical record lengths) and the selected family.
  // `decodeAll` reads every field with the sample decoder instead of
  // reading packed fields from their digits: the same statistics, slower
  // (the reference the digit reading is checked against).
  explicit GroupStatistics(bool decodeAll = false);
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
    // Packed fields: the head (head >> 4) and digit key of the smallest and
    // largest reading when it is a valid reading of an ordered head (else
    // -1). A valid reading of a head of the same range and decimal position
    // is compared by its digit key and sign alone.
    int minHead = -1, maxHead = -1;
    uint64_t minKey = 0, maxKey = 0;
    // Packed fields: the slot's fields in the last group taken (all ones
    // before the first), and the number of its sample. The groups after it
    // whose fields are the same are only counted (`repeats`): their bounds
    // were taken already, and their samples are added when a group differs
    // or the mean is made.
    uint64_t words[3] = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};
    SampleNumber sample = {};
    int64_t repeats = 0;
  };
  // Adds the samples of a slot's repeated groups (their values to the sum
  // only with `sum`).
  static void Settle(Slot& slot, bool sum);
  // Where a slot's lines lie in a group, and whether 8 bytes can be read
  // from each of them.
  struct Place {
    uint32_t at[3];
    bool wide;
  };
  // Where line `line` of slot `slot` lies in a group.
  size_t FieldAt(int slot, int line) const;
  // One slot of a group, every field through the sample decoder.
  void AddDecoded(Slot& slot, const Place& place, const uint8_t* group);
  // The same from the packed fields' heads and digits (D of them); false,
  // with nothing taken, when a field needs the decoder (a clamping range, a
  // digit that is none, the slot's first valid sample).
  template <int D>
  bool AddPacked(Slot& slot, const Place& place, const uint8_t* group, const uint64_t* words);
  // Every slot of a group of fields of D digits, L lines a slot.
  template <int D, int L>
  void AddPackedGroup(const uint8_t* group);
  void MeanField(const Slot& slot, uint8_t* out) const;

  std::vector<Slot> slots_;
  std::vector<Place> places_;
  int type_, prefix_, field_, lines_, phys_, groupRecords_;
  int kind_;
  SampleCodecFamily codec_;
  // Packed fields read from their digits: the form of each head (head >> 4).
  bool packed_ = false;
  std::vector<PackedHeadForm> heads_;
};
