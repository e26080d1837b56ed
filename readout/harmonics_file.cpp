/*
 * Fetches a spectrum from the driver, rearranges its tables into block and channel order, and
 * writes the values as a recorded-data file with a single time step. The stored and the live path
 * differ in source, layout and names but share WriteSpectrumFile, which sets up the global
 * recording state and then writes the header, the format records and the data records in that
 * order. Each step gives up with 0 on failure.
 */
#include "readout/harmonics_file.h"

#include <cstdio>
#include <cstring>

#include "common/file_helpers.h"
#include "common/text_helpers.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/model/channel_model.h"
#include "core/model/time_base.h"
#include "readout/mem_values.h"

namespace {

constexpr int kTextRealPower = 6151;
constexpr int kTextApparentPower = 6152;

// Path of the last live capture written successfully, empty when there is none; the next capture
// deletes that file.
char g_lastLiveFile[kMaxPath + 1] = "";

// Writes n bytes; on a short write the file is closed and deleted and 6004
// names it.
bool WriteOrFail(SpectrumUi& ui, FileHandle& file, const void* data, int n) {
  // The handle is passed by reference and reset after closing, so a caller only has to return 0.
  // The file is closed before it is deleted.
  if (FileWrite(file, data, n) == n) return true;
  FileClose(file);
  file = kNoFile;
  RecordingInfo& r = Recording();
  FileDelete(r.fullPath[0] ? r.fullPath : r.fileName);
  ui.RemoveWaitCursor();
  ui.FileMessage(kMessageWriteError, r.fileName);
  return false;
}

}  // namespace

// The first table holds 41 blocks of three phases for voltage, then the same for current, hence
// the offset 123. Value 17 is block 1, channel 5, so phase 1 and quantity 1: voltage[4].
void StoredSpectrumValues(const double* a, const double* b, const double* c,
                          SampleValue out[kStoredSpectrumValues]) {
  const double* voltage = a;
  const double* current = a + 123;
  for (int i = 0; i < kStoredSpectrumValues; ++i) {
    const int n = i / kStoredSpectrumChannels;
    const int h = (i % kStoredSpectrumChannels) / 4;
    const int g = i % 4;
    switch (g) {
      case 0: out[i] = SpectrumValue(current[n * 3 + h], kSpectrumCurrent); break;
      case 1: out[i] = SpectrumValue(voltage[n * 3 + h], kSpectrumVoltage); break;
      // The tables b and c have no entry for block 1, so it is written as 0 and later blocks move
      // down by one: block 2 reads c[1], block 40 reads c[39].
      case 2: out[i] = SpectrumValue(n == 0 ? c[0] : n == 1 ? 0.0 : c[n - 1], kSpectrumVoltage); break;
      default:
        out[i] = SpectrumValue(n == 0 ? b[h] : n == 1 ? 0.0 : b[(n - 1) * 3 + h], kSpectrumPower);
        break;
    }
  }
}

void LiveSpectrumValues(const double* numbers, const int32_t* kinds, SampleValue out[kLiveSpectrumValues]) {
  for (int i = 0; i < kLiveSpectrumValues; ++i) {
    // The driver's numbers come as 16 of one channel followed by 16 of the other, while the file
    // alternates them: value 5 is channel 1, block 2, read from index 18.
    const int k = (i % 2) * 16 + i / 2;
    const SpectrumForm form =
        kinds[k] == 33 ? kSpectrumLiveTenths : kinds[k] == 29 ? kSpectrumLiveVoltage : kSpectrumLiveOther;
    out[i] = SpectrumValue(numbers[k], form);
  }
}

int WriteSpectrumFile(SpectrumUi& ui, int type, int blocks, int channels, uint32_t mask, double begin,
                      const char* const* names, int nameCount, const SampleValue* values, int count) {
  RecordingInfo& r = Recording();
  r.state = 0;
  r.recordCount = 0;
  r.ringStart = 0;
  r.ringFill = 0;
  r.settingsInterval = 1;
  r.fileInterval = 1;
  FileHost().SetBegTime(begin);
  FileHandle file = kNoFile;
  if (OpenConversionOutput(ui, &file) != 1) return 0;
  ui.ResetForNewFile();
  ResetRecordLayout();
  r.vNum = 1;
  r.lChn = channels;
  r.bNum = blocks;
  r.type = type;
  SetFileMask(mask);
  SetLiveMask(mask);
  SetRecordLayout(mask);
  r.lChn = channels;
  ChannelModel().DisplayDigits[0] = 5;
  ChannelModel().DisplayDigits[1] = 5;
  for (int k = 0; k < nameCount; ++k) FileHost().SetStoredChannelName(k, names[k]);

  char header[256];
  const int len = FormatDataHeader(header, 1, type);
  if (!WriteOrFail(ui, file, header, len)) return 0;

  const MdfTypeInfo& t = MdfType(type);
  const int size = r.physLength;
  // Ten values fit in a record, rounded up: 492 values need 50 records, 32 need 4.
  const int physical = (blocks * channels + 9) / 10;
  static uint8_t record[kMaxRecordBytes];
  // The format record group: the channel codes, every field empty.
  for (int p = 0; p < physical; ++p) {
    std::memset(record, 0, size);
    PackChannelCodes(record, -1, 0, 0);
    for (int ch = 0; ch < 10; ++ch) PackChannelCodes(record, ch, 5, 0);
    // The checksum is set last, after the fields are filled in.
    SetRecordChecksum(record);
    if (!WriteOrFail(ui, file, record, size)) return 0;
  }
  // The data record group: time 0, value i in record i / 10, field i mod 10.
  for (int p = 0; p < physical; ++p) {
    // Clearing the record leaves unused fields at zero; the last record of a stored spectrum holds
    // only values 490 and 491.
    std::memset(record, 0, size);
    for (int j = 0; j < 10; ++j) {
      const int i = p * 10 + j;
      if (i >= count) break;
      uint8_t field[kSampleFieldBuffer];
      PackReadingText(field, values[i]);
      std::memcpy(record + t.Prefix + j * r.fieldLength, field, r.fieldLength);
    }
    SetRecordChecksum(record);
    if (!WriteOrFail(ui, file, record, size)) return 0;
  }
  FileClose(file);
  r.recordCount = 1;
  ui.SetTwoChannelViewDefaults();
  return 1;
}

int StoredSpectrumToDataFile(MemRecordDriver& driver, SpectrumUi& ui) {
  MemReadoutState& s = MemReadout();
  int found = -1;
  for (int k = 0; k < s.MemDirCount; ++k)
    if (s.Dir[k].ItemSelected[0]) {
      found = k;
      break;
    }
  // The entry must have at least one of the flag bits 0 and 3, otherwise no file is made.
  if (found < 0 || !(FftFlags(s.Dir[found]) & 0x09)) return 0;
  const MemDirEntry& e = s.Dir[found];
  if (e.FileIndex < 0 || e.FileIndex >= kMemFileMax) return 0;
  // Sized for the layout StoredSpectrumValues reads: 2 x 41 x 3, 40 x 3 and 40. Being static, they
  // are shared by successive calls.
  static double a[246], b[120], c[40];
  if (!driver.GetFftData(s.Path[e.FileIndex], e.RecordIndex, a, b, c)) return 0;
  // The entry is noted once its data has been read, before the file is written, so it stays noted
  // even if writing fails.
  s.Saved[0] = found;
  s.SavedCount = 1;
  static SampleValue values[kStoredSpectrumValues];
  StoredSpectrumValues(a, b, c, values);
  char real[28], apparent[28];
  ui.LoadText(kTextRealPower, real, sizeof real);
  ui.LoadText(kTextApparentPower, apparent, sizeof apparent);
  const char* names[4] = {"I00", "U00", real, apparent};
  const double begin = static_cast<double>(RecordTime(e)) - static_cast<double>(GetEpoch1990());
  return WriteSpectrumFile(ui, 29, kStoredSpectrumBlocks, kStoredSpectrumChannels, 15, begin, names, 4, values,
                           kStoredSpectrumValues);
}

int MonitorFftToDataFile(MemRecordDriver& driver, SpectrumUi& ui, int device) {
  double numbers[kLiveSpectrumValues];
  int32_t kinds[kLiveSpectrumValues];
  if (!driver.MonitorFft(device, numbers, kinds)) return 0;
  bool voltage = false;
  // A single value of kind 29 is enough to name both channels as voltage.
  for (int32_t k : kinds) voltage = voltage || k == 29;
  const char* name = voltage ? "U00" : "I00";
  const char* names[2] = {name, name};
  SampleValue values[kLiveSpectrumValues];
  LiveSpectrumValues(numbers, kinds, values);
  // Reached only after the driver has delivered, so a failed capture leaves the previous file in
  // place. A failed write does not, as the old file is already gone by then.
  if (g_lastLiveFile[0]) {
    FileDelete(g_lastLiveFile);
    g_lastLiveFile[0] = 0;
  }
  const int written = WriteSpectrumFile(ui, 40, kLiveSpectrumBlocks, kLiveSpectrumChannels, 3, GetTimeNow(1),
                                        names, 2, values, kLiveSpectrumValues);
  if (written) CopyBounded(g_lastLiveFile, Recording().fullPath, sizeof g_lastLiveFile);
  return written;
}
