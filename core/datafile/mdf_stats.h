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
  void Add(const uint8_t* group) { Add(group, 1); }
  // The same for `count` groups that follow each other in memory.
  void Add(const uint8_t* groups, size_t count);
  // Writes the statistics into a format record group (its physical records
  // as read), leaving its channel codes as they are, and sets the check
  // bytes. A slot without any reading gets empty lines.
  void Apply(uint8_t* format) const;

 private:
  // The valid samples of one form (function-table row and decimal
  // position): the sum of their mantissas, exact.
  struct FormSum {
    int16_t range;
    int8_t decPos;
    int64_t mantissas;
  };
  struct Slot {
    // The slot's bytes in the last group taken (packed fields: the first 8
    // and the rest; all ones before the first group). A group whose bytes
    // are the same only adds its sample again.
    uint64_t words[2] = {~uint64_t{0}, ~uint64_t{0}};
    int64_t mantissas = 0;  // of the valid samples of the current form
    int64_t count = 0;      // of all valid samples
    int64_t sampleMantissa = 0;  // the last group's sample, when valid
    bool sampleValid = false;
    // The quick path (QuickRun): the head bits (range and decimal position)
    // of the readings it takes, as the slot's words hold them for every
    // line; ~0 for their sign when their range is signed; the family's
    // largest valid reading as a digit word (-1: no quick path); the order
    // words (MantissaOrderWord) below or above which a reading goes the full way
    // for the smallest or largest reading.
    uint64_t quickClass[2] = {};
    unsigned quickHead = 0;  // its head (head >> 4) without the sign
    int64_t quickSign = 0;
    int64_t quickLimit = -1;
    int64_t lowBelow = 0, highAbove = 0;
    bool boundsDue = false;  // lowBelow and highAbove are still to be worked out

    // The form of the last valid sample, whose sum `mantissas` holds until
    // another form comes (forms[current] then takes it), and the sums of
    // every form (one entry when all were of one form).
    int16_t range = -1;
    int8_t decPos = 0;
    int current = -1;
    std::vector<FormSum> forms;
    SampleValue first = {};       // the first valid sample: the mean's range and form
    uint8_t firstField[16] = {};  // and its field
    uint8_t otherField[16] = {};  // the first sample that is no valid reading but not empty
    bool hasOther = false;
    uint8_t minField[16] = {};  // the field of the smallest reading so far
    uint8_t maxField[16] = {};
    double minValue = 0, maxValue = 0;
    bool hasMin = false, hasMax = false;
    // Packed fields: the head (head >> 4) and digit key of the smallest and
    // largest reading when it is a valid reading of an ordered head (else
    // -1). A valid reading of a head of the same range and decimal position
    // is compared by its digit key and sign alone.
    int minHead = -1, maxHead = -1;
    uint64_t minKey = 0, maxKey = 0;
  };
  // Adds a valid sample of the given form (its mantissa with its sign).
  static void AddSample(Slot& slot, int range, int decPos, int64_t mantissa);
  // Makes the form of the slot's valid samples the given one.
  static void SwitchForm(Slot& slot, int range, int decPos);
  // Where a slot's lines lie in a group.
  struct Place {
    uint32_t at[3];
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
  // Groups of packed fields of D digits, L lines a slot, slot by slot; each
  // group may be read up to 8 bytes past the slot's last field.
  template <int D, int L>
  void AddPackedRun(const uint8_t* groups, size_t count);
  // The slot's groups from `from` on as long as each either repeats the
  // group before or holds valid readings of the slot's quick class in all
  // lines, none reaching the smallest or largest reading so far; returns the
  // first group that needs the full way (or `to`). `slot` points at the
  // slot's first field in group 0.
  template <int D, int L, bool Signed>
  size_t QuickRun(Slot& slot, const uint8_t* at, size_t from, size_t to);
  // Sets the slot's quick path up for the form of its last sample (whose
  // field's first 8 bytes are `sample`) when that was a valid reading of an
  // ordered head, after a group went the full way; the bounds of readings of
  // another class are worked out when the quick path first needs them.
  template <int D>
  void Arm(Slot& slot, uint64_t sample);
  void WorkOutBounds(Slot& slot) const;
  void MeanField(const Slot& slot, uint8_t* out) const;

  std::vector<Slot> slots_;
  std::vector<Place> places_;
  int type_, prefix_, field_, lines_, phys_, groupRecords_;
  size_t groupBytes_;
  int kind_;
  SampleCodecFamily codec_;
  // Packed fields read from their digits: the form of each head (head >> 4).
  bool packed_ = false;
  std::vector<PackedHeadForm> heads_;
  // The largest mantissa of a valid reading, and its digit word.
  int64_t largest_ = 0, limitWord_ = -1;
  // The slot's bytes as its two words hold them: the head bits
  // of range and decimal position, a 6 in each digit nibble, the bit above
  // each digit nibble, the bytes of the second word.
  uint64_t classBits_[2] = {}, sixes_[2] = {}, noDigit_[2] = {}, restMask_ = 0;
  // The last group of a run, copied where its slots can be read past its end.
  std::vector<uint8_t> last_;
};
