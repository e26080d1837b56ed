// The recorded-data file (".MDF"): its 44 types, the header line, the record
// layout and the description of the open or growing file (RecordingInfo).
//
// A file is a text part (settings lines ending in CR LF), then one or more
// data sets. A data set is a header line, the format record group and NRec
// record groups. A group is ceil(BNum x LChn / 10) physical records; a
// physical record is a prefix, up to 10 slots of VNum value fields and a
// trailer (one check byte for the new types, which makes all its bytes sum
// to 0 modulo 256). Readers assemble each group into a logical record: the
// prefix, then three fields for each recorded channel, then the trailer.
//
// All positions in a file are computed in 64 bits; the file helpers reach
// files of less than 2 GiB, and the readers refuse what lies beyond.
#pragma once

#include <cstdint>

#include "common/le_bytes.h"  // the record times are little-endian doubles
#include "core/datafile/sample_codec.h"
#include "core/model/channel_model.h"

enum : int {
  kMdfTypeCount = 44,
  kMdfEventCurveType = 30,  // "TSLF310": family K's events and their stored curves
  kMaxRecordBytes = 20000,  // record buffer; largest logical record
  kMaxDataSets = 10000,
  kDataSetTitle = 132,  // 131 characters and the terminator
  kStoredChannelNames = 50,
  kStoredNameLength = 30,
};

struct MdfTypeInfo {
  const char* Signature;
  int Family;     // -1: none
  char Header;    // 'A' .. 'F'
  int FieldKind;  // 10 or 11: text field of that length; 0: packed SampleField
  int Prefix;
  int Trailer;
  double Unit;  // resolution of record times, seconds
};

const MdfTypeInfo& MdfType(int type);
// Type index of a signature (exact, any case), -1 when none.
int MdfTypeOfSignature(const char* word);
int MdfTypeFamily(int type);
bool MdfIsOldType(int type);
// Bytes of one value field of the type with the current family's digits.
int MdfFieldLength(int type);
// The type a new recording of a family gets; -1 for none.
int MdfFamilyType(int family);

// One data set of a file ("file" lines of the text part).
struct DataSetEntry {
  int32_t offset;  // of the data set's header line, from the data position
  int32_t length;  // bytes from the header line on; 0 up to the next / the end
  char title[kDataSetTitle];
};
DataSetEntry* DataSets();  // kMaxDataSets entries

// The description of the open or growing data file. The live and file
// channel masks are those of the channel model (ActiveChannelMask and
// FileChannelMask).
struct RecordingInfo {
  int32_t state = 0;               // 0 idle, 1 data file open, 2 online
  int32_t channelRanges[10] = {};  // range of each channel's main value
  double settingsInterval = 0;     // "rate" line of the text part
  double fileInterval = 0;         // header's Rate, 0 none
  int32_t ringSize = 0;            // records a recording's ring holds
  int32_t recordingFlag = 0;
  int32_t recordCount = 0;  // negative while online after saving
  int32_t bNum = 1, lChn = 0, vNum = 3;
  int32_t headerLength = 0;
  int32_t recordSize = 0;  // logical record
  int32_t fieldOffsets[10] = {};
  int32_t dataPosition = 0;  // length of the text part
  int32_t ringStart = 0;
  int32_t ringFill = 0;
  char fileName[261] = {};
  char fullPath[261] = {};
  int32_t type = -1;
  int32_t fieldLength = 0, prefixLength = 0, physLength = 0;
  int32_t slotMap[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  int32_t blockSelector = 0, valueGroupSelector = 0;
  double channelTimeOffsets[10] = {};
  int32_t timeShiftFlag = 0;
  // The text part of the open data changed (labels, time offsets) since the
  // data was read or saved: closing offers to save it.
  int32_t dataModified = 0;
  int32_t dataSetCount = 0, selectedDataSet = 0;
};
RecordingInfo& Recording();

inline uint32_t LiveMask() { return ChannelModel().ActiveChannelMask; }
inline uint32_t FileMask() { return ChannelModel().FileChannelMask; }
inline void SetFileMask(uint32_t mask) { ChannelModel().FileChannelMask = mask; }
inline void SetLiveMask(uint32_t mask) { ChannelModel().ActiveChannelMask = mask; }

// Physical records per group and bytes per group of the current layout.
int MdfGroupRecords();
int64_t MdfGroupBytes();
// Position of the data set's header line (data position plus the selected
// data set's offset).
int64_t MdfHeaderPosition();
// The value group step: slots skipped per value group, and its modulus.
int MdfValueGroupModulus();
int MdfValueGroupWidth();

void ResetRecordLayout();
int SetRecordLayout(uint32_t channelMask);
int FormatDataHeader(char* buffer, long nrec, int type);
int CheckDataHeader(const char* text, int type);
// The type of the data-file header that `header` (the first `got` bytes of
// a file) begins with, its length in `length` (may be null); -1 when it
// begins with none. The open file's state is left as it was.
int HeaderTypeAtStart(const char* header, int got, int* length);
// Writes count into the NRec field of a header line of len bytes, in the
// field's own width (count cut to what the width holds). False when the
// header has no such field.
bool SetHeaderRecordCount(char* header, int len, long count);
int ReadDataHeader();

// Check bytes and times of physical records of the current layout.
void SetRecordChecksum(uint8_t* record);
void SetRecordChecksums(uint8_t* records, int count);
void SetRecordTimes(uint8_t* records, double time, int count);
double GetRecordTime(const uint8_t* record);
double RoundedRecordTime(const uint8_t* record);

// Installs the bounds of the interval parsers (interval_text.h): the
// family's time grid as the minimum interval and the unit of the open data's
// type (without one, of the family's own type) as the type resolution.
// ReadDataHeader installs them before it reads a header's rate; the program
// may install them once at start-up.
void InstallDataFileIntervalLimits();

// The function rows that the fields of a file type are read with: the
// selected family's table, but a file of family K's stored event curves
// reads its volts and amperes as the instantaneous samples they are, with
// their sign (kTablesFamilyKCurves); live readings and every other file
// keep them one-sided r.m.s. values. The rows differ in nothing else.
const FunctionEntry* MdfTypeFunctions(int type);
// A row of the selected table (0..n) as the open data reads it; nullptr
// outside the table. Live data have their family's own type.
const FunctionEntry* DataFunctionRow(int range);

// The sample codec bound to the selected family (its digits, function table
// and maximum display count) and to a file type's function rows; the
// current one to the open data's file type.
SampleCodecFamily CodecFamilyOfType(int type);
SampleCodecFamily CurrentCodecFamily();
// The kind of value field (kPackedSampleField or an old text field's length)
// of a file type.
int MdfFieldKind(int type);
void PackReadingText(uint8_t* field, const SampleValue& sample);
void PackChannelCodes(uint8_t* block, int channel, int digits, int coupling);
// One value field of the open data's file type.
int DecodeSampleField(SampleValue* sample, const uint8_t* field);
// The same for an explicit file type index (0..43).
int DecodeSampleFieldOfType(SampleValue* sample, const uint8_t* field, int type);
