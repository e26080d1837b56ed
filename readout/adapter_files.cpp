#include "readout/adapter_files.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/platform.h"
#include "common/text_ids/adapter_readout.h"
#include "common/text_ids/datafiles.h"
#include "common/text_ids/multi_device.h"
#include "core/model/reading_types.h"
#include "protocols/dump_file.h"
#include "readout/multi_device.h"
#include "readout/recording_list.h"

namespace {

StdioImageFile g_files[kImageFileMax];
ImageFileAccess* g_open[kImageFileMax];
int g_openCount = 0;
int g_tempNumber[kImageFileMax] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

void CloseImageFiles() {
  for (StdioImageFile& f : g_files) f.Close();
  g_openCount = 0;
}

// The recordings a row lists: the last 1000 of its image.
int FirstListedRecording(int count) { return count > 1000 ? count - 1000 : 0; }

}  // namespace

ConversionOutputState& ConversionOutput() {
  static ConversionOutputState state;
  return state;
}

bool& AskOnDecodeError() {
  static bool ask = false;
  return ask;
}

int& TempImageDumpNumber(int n) {
  static int none;
  none = -1;
  return n >= 0 && n < kImageFileMax ? g_tempNumber[n] : none;
}

int OpenCloseImageFiles(int mode, bool familyI, const char** failedPath) {
  CloseImageFiles();
  if (mode == 0) {
    for (int i = 0; i < kImageFileMax; ++i) {
      const char* path = familyI ? TempImageList().Name[i] : ImageFileList().Path[i];
      if (familyI ? path[0] == 0 : i >= ImageFileList().Count) break;
      if (!g_files[i].Open(path)) {
        CloseImageFiles();
        if (failedPath) *failedPath = path;
        return -1;
      }
      g_open[g_openCount++] = &g_files[i];
    }
    return 0;
  }
  ConversionOutputState& out = ConversionOutput();
  if (out.Handle != kNoFile) {
    FileClose(out.Handle);
    out.Handle = kNoFile;
    if (mode == 2 && out.Path[0]) FileDelete(out.Path);
  }
  return -1;
}

ImageFileAccess* const* OpenImageFiles(int* count) {
  *count = g_openCount;
  return g_open;
}

int ReportDecodeError(void* owner, int code) {
  MultiDeviceHost& host = DeviceHost();
  host.SetWaitCursor(0);
  if (AskOnDecodeError() && owner) {
    if (host.Message(owner, kMbYesNo | kMbIconWarning, text_id::kAskGoOnAfterBadData, code, nullptr) ==
        kIdYes) {
      host.SetWaitCursor(1);
      return 0;
    }
    return OpenCloseImageFiles(2);
  }
  OpenCloseImageFiles(2);
  if (owner) host.Message(owner, kMbIconWarning, text_id::kMsgEntryUnreadable, code, nullptr);
  return -1;
}

namespace {

// Family I: the adapter units of each dump file become one temporary image
// file per dump file. Returns 0 when a dump file cannot be read (after its
// message), else 1.
int WriteTemporaryImages(const RecordingListOptions& options) {
  MultiDeviceHost& host = DeviceHost();
  ImageFileListState& list = ImageFileList();
  int temporary = 0;
  for (int f = 0; f < list.Count && list.UnitCount < kSourceSlots; ++f) {
    host.SetWaitCursor(1);
    uint8_t addresses[kSourceSlots] = {};
    uint16_t version = 0;
    int32_t scanner = 0;
    int count = ReadDumpFileDir(list.Path[f], addresses, kSourceSlots, &version, &scanner);
    if (count < 1) {
      host.SetWaitCursor(0);
      char text[kImagePathSize + 8];
      std::snprintf(text, sizeof text, "%s%s", list.Path[f], ".MDM");
      host.Message(options.Window, kMbIconError, text_id::kMsgNotDataFile, 0, text);
      return 0;
    }
    if (count > kSourceSlots - list.UnitCount) count = kSourceSlots - list.UnitCount;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<DumpAdapterBlock> adapters;
    for (int e = 0; e < count; ++e) {
      std::vector<uint8_t> block;
      uint8_t header[kDumpEntryHeaderBytes];
      if (!host.LoadDumpEntry(list.Path[f], e, &block, header)) {
        host.SetWaitCursor(0);
        host.Message(options.Window, kMbIconWarning, text_id::kMsgEntryUnreadable, addresses[e], nullptr);
        return 0;
      }
      uint32_t value;
      std::memcpy(&value, header + 8, 4);
      if (value == 0 && addresses[e] < 100) {
        blocks.push_back(std::move(block));
        adapters.push_back({nullptr, 0, e});
      }
      // Bus meters, scanners and memory text images are listed by their
      // own readers (not yet part of this listing).
    }
    if (adapters.empty() || list.UnitCount >= kSourceSlots) continue;
    for (size_t i = 0; i < adapters.size(); ++i) {
      adapters[i].Data = blocks[i].data();
      adapters[i].Size = blocks[i].size();
    }
    char* name = TempImageList().Name[temporary];
    if (!host.MakeTempFileName("MDM", name)) {
      name[0] = 0;
      return 1;
    }
    if (WriteAdapterImage(name, adapters.data(), int(adapters.size())) != ImageWriteStatus::kOk) {
      name[0] = 0;
      return 1;
    }
    TempImageDumpNumber(temporary) = f;
    ++temporary;
  }
  return 1;
}

void ListAdapterRows(RecordingListView& view, const RecordingListOptions& options,
                     const AdapterDecodeContext& ctx, const char* prefix, const char* text, int* result) {
  for (int row = 0; row < kSourceSlots; ++row) {
    SourceState& r = SourceSlots()[row];
    if (!r.ImagePresent || r.Kind != kSourceAdapterImage) continue;
    for (int k = FirstListedRecording(r.RecordingCount); k < r.RecordingCount; ++k) {
      if (StartBlockDecode(ctx, row, k) < 1) {
        *result = -1;
        return;
      }
      int year, month, day;
      AdapterDayDate(AdapterStartDay(r.Week, r.Weekday, options.Now), &year, &month, &day);
      AdapterLineInput in{};
      in.familyPrefix = prefix;
      in.recordingText = text;
      in.number = k + 1;
      in.extended = r.ExtendedFlag != 0;
      in.label = r.Label;
      in.labelFlag = r.LabelFlag;
      in.lengthBytes = r.RecordingLength;
      in.headerFlag = r.HeaderFlag;
      in.year = year;
      in.month = month;
      in.day = day;
      in.digits = r.FirstTimeDigits;
      in.function = r.FunctionRow;
      char line[160];
      FormatAdapterLine(in, line, sizeof line);
      view.AddLine(row, line);
    }
  }
}

}  // namespace

int FillRecordingList(RecordingListView& view, const RecordingListOptions& options) {
  MultiDeviceHost& host = DeviceHost();
  const bool familyI = options.Family == kFamilyI;
  for (int i = 0; i < kImageFileMax; ++i) {
    char* name = TempImageList().Name[i];
    if (name[0]) FileDelete(name);
    name[0] = 0;
    TempImageDumpNumber(i) = -1;
  }
  ImageFileListState& list = ImageFileList();
  list.UnitCount = 0;
  for (SourceState& r : SourceSlots()) r.ImagePresent = 0;
  view.ClearRows();
  if (familyI) {
    if (!WriteTemporaryImages(options)) return 0;
  } else if (options.Family == kFamilyR) {
    return 1;
  }
  if (OpenCloseImageFiles(0, familyI) < 0) {
    OpenCloseImageFiles(1);
    return 0;
  }
  int count = 0;
  ImageFileAccess* const* files = OpenImageFiles(&count);
  int numbers[kImageFileMax];
  for (int i = 0; i < count; ++i) numbers[i] = familyI ? TempImageDumpNumber(i) : i;
  AkkuUnit* slots = AkkuState().Units;
  const ImageOpenResult opened = OpenAdapterImages(files, count, numbers, SourceSlots(), slots, familyI);
  if (opened.Status != ImageOpenStatus::kOk || opened.Units < 1) {
    if (opened.Status == ImageOpenStatus::kBadHeader) {
      char text[kImagePathSize + 8];
      std::snprintf(text, sizeof text, "%s%s", list.Path[opened.FileIndex], ".MDA");
      host.Message(options.Window, kMbIconError, text_id::kMsgNotDataFile, 0, text);
      ReportDecodeError(nullptr, 0);
    } else if (opened.Status == ImageOpenStatus::kDecodeError) {
      ReportDecodeError(options.Window, opened.Code);
    }
    OpenCloseImageFiles(1);
    return 0;
  }
  list.UnitCount += opened.Units;
  char prefix[16] = "", text[24] = "";
  if (familyI) host.LoadText(text_id::kAdapterUnitPrefix, prefix, 10);
  host.LoadText(text_id::kRecordingText, text, 19);
  const AdapterDecodeContext ctx{
      files,         count, slots, familyI ? 0.0005 : 0.05, options.Family == kFamilyA, &ReportDecodeError,
      options.Window};
  host.SetWaitCursor(1);
  int result = 1;
  ListAdapterRows(view, options, ctx, familyI ? prefix : nullptr, text, &result);
  host.SetWaitCursor(0);
  OpenCloseImageFiles(1);
  return result;
}
