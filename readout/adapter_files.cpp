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
#include "core/model/channel_model.h"
#include "readout/device_decoders.h"
#include "readout/multi_device.h"
#include "readout/recording_list.h"

namespace {

StdioImageFile g_files[kImageFileMax];
// Points into g_files; only the first g_openCount entries are valid, as closing resets the count
// and leaves the pointers.
ImageFileAccess* g_open[kImageFileMax];
int g_openCount = 0;
// For each temporary image, the index of the dump file it was made from, -1 for none.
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
  // Set again on each call, so a value written through an invalid index does not show up in a
  // later read.
  none = -1;
  return n >= 0 && n < kImageFileMax ? g_tempNumber[n] : none;
}

// Mode 0 opens the images and returns 0, or -1 with nothing left open. Other modes close the
// images and the conversion output and return -1, which ReportDecodeError passes on as its order
// to stop. Mode 2 also deletes the output file.
int OpenCloseImageFiles(int mode, bool familyI, const char** failedPath) {
  CloseImageFiles();
  if (mode == 0) {
    for (int i = 0; i < kImageFileMax; ++i) {
      const char* path = familyI ? TempImageList().Name[i] : ImageFileList().Path[i];
      // The temporary list ends at its first empty name, the chosen files at their count.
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
    // Reached only while the output is still open, so a file whose handle was released earlier is
    // not deleted.
    if (mode == 2 && out.Path[0]) FileDelete(out.Path);
  }
  return -1;
}

ImageFileAccess* const* OpenImageFiles(int* count) {
  *count = g_openCount;
  // The array belongs to this file and is refilled by the next opening; the count handed out does
  // not follow a later close.
  return g_open;
}

int ReportDecodeError(void* owner, int code) {
  MultiDeviceHost& host = DeviceHost();
  host.SetWaitCursor(0);
  // Asks only if asking is switched on and there is a window. Yes returns 0, which the decoder
  // hands on as the recording's end. In the other cases files are closed and an open output is
  // deleted before -1 is returned, so the caller must not read on.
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

// Texts of the device lines.
struct DeviceTexts {
  char busMeter[16], scanner[16], textMemory[16], recording[24], drop[12];
};

// One device entry of a dump file into the next row: its recordings from
// the last 1000 on, each described by its first sample.
void ListDeviceEntry(RecordingListView& view, const RecordingListOptions& options, const DeviceTexts& texts,
                     ScannerExports* scanner, int file, int entry, int address, bool scannerEntry,
                     const std::vector<uint8_t>& image, uint8_t* header) {
  MultiDeviceHost& host = DeviceHost();
  // The row is claimed before anything can fail, so an unreadable entry still uses one up. The
  // caller has to make sure that a row is free.
  const int row = ImageFileList().UnitCount++;
  SourceState& r = SourceSlots()[row];
  r = SourceState{};
  r.Kind = kSourceWorkStream;
  // An address of 100 or more decides first; the scanner flag counts only below that.
  r.SourceSubtype = address >= 100 ? kSubtypeTextImage : scannerEntry ? kSubtypeScanner : kSubtypeBusMeter;
  // For these rows this is the index in the dump file's directory, so it is 0 for the first entry.
  r.ImagePresent = entry;
  r.FileNumber = file;
  r.DeviceType = device_decoders::Int32At(header + 64) == 1 ? 26 : 14;
  r.ScannerChannelMask = 15;
  std::unique_ptr<DeviceDecoder> decoder;
  if (r.SourceSubtype == kSubtypeBusMeter) decoder.reset(new BusMeterDevice);
  if (r.SourceSubtype == kSubtypeTextImage) decoder.reset(new TextImageDevice);
  if (r.SourceSubtype == kSubtypeScanner && scanner) decoder.reset(new ScannerDevice(*scanner));
  // A scanner entry without the exports has no decoder and ends as unreadable, like one that fails
  // to open.
  const int count = decoder ? decoder->Open(image, header) : -1;
  if (count < 0 || count > 9999) {
    host.Message(options.Window, kMbIconWarning, text_id::kMsgEntryUnreadable, address, nullptr);
    return;
  }
  r.RecordingCount = int16_t(count);
  r.FirstRecording = count > 1000 ? count - 1000 : 0;
  const ChannelModelState& model = ChannelModel();
  for (int k = r.FirstRecording; k < count; ++k) {
    decoder->Select(k);
    char text[kDecodedTextSize * 2];
    double time = 0;
    MeterSampleInfo info{};
    int result = 0;
    // Every reader ends a recording; the bound only keeps a faulty one from
    // holding the dialog.
    for (int i = 0; i < 1000000; ++i) {
      // Results below 1 and 3 carry nothing for the line, so reading goes on until a sample, a
      // no-value or a stop code.
      result = decoder->Next(text, &time, &info);
      if (result == 1 || result == 2 || result >= 4) break;
    }
    // Code 4 ends this device's list without a message. Higher codes, or running into the bound,
    // end it with one. Lines added before stay, and the caller goes on with the next entry.
    if (result == 4) break;
    if (result != 1 && result != 2) {
      host.Message(options.Window, kMbIconWarning, text_id::kMsgEntryUnreadable, address, nullptr);
      break;
    }
    int mask = decoder->ChannelMask(k);
    // An empty mask is replaced by the first channel's bit, so the line has at least one channel.
    if (mask == 0) mask = 1;
    if (r.SourceSubtype == kSubtypeScanner) r.ScannerChannelMask = mask;
    if (r.SourceSubtype == kSubtypeTextImage) r.ModelCode = info.Model;
    if (info.Type < 0 || info.Type > 77) info.Type = 0;
    DeviceLineInput in{};
    in.subtype = r.SourceSubtype;
    // Among text images, models 2 to 15 get the fixed prefix and the others the loaded text.
    in.prefix = r.SourceSubtype == kSubtypeBusMeter     ? texts.busMeter
                : r.SourceSubtype == kSubtypeScanner    ? texts.scanner
                : (info.Model >= 2 && info.Model <= 15) ? "QX:"
                                                        : texts.textMemory;
    in.recordingText = texts.recording;
    in.number = k + 1;
    in.info = &info;
    // The casts here and below are valid because the subtype chose the decoder's class above.
    in.recordingName = r.SourceSubtype == kSubtypeTextImage
                           ? static_cast<TextImageDevice&>(*decoder).RecordingName()
                           : nullptr;
    in.channelMask = mask;
    int32_t codes[4] = {0, 0, 0, 0};
    if (r.SourceSubtype == kSubtypeScanner)
      std::memcpy(codes, static_cast<ScannerDevice&>(*decoder).Codes(), sizeof codes);
    in.scannerCodes = codes;
    in.dropText = texts.drop;
    in.functions = model.Functions;
    in.functionCount = model.FunctionCount;
    char line[256];
    FormatDeviceLine(in, line, sizeof line);
    view.AddLine(row, line);
  }
}

// Families I and R: the device entries of each dump file get a row each;
// family I's adapter units of a dump file become one temporary image file.
// Returns 0 when a dump file or an entry cannot be read (after its message)
// or the scanner exports are missing, else 1.
int ListDumpFiles(RecordingListView& view, const RecordingListOptions& options) {
  MultiDeviceHost& host = DeviceHost();
  const bool familyI = options.Family == kFamilyI;
  std::unique_ptr<ScannerExports> scanner;
  if (familyI) {
    // Held here for the whole run, since the scanner decoders work on a reference to it.
    scanner = host.BindScanner();
    if (!scanner) return 0;
  }
  DeviceTexts texts;
  host.LoadText(text_id::kBusMeterPrefix, texts.busMeter, sizeof texts.busMeter);
  host.LoadText(text_id::kScannerPrefix, texts.scanner, sizeof texts.scanner);
  host.LoadText(text_id::kTextMemoryPrefix, texts.textMemory, sizeof texts.textMemory);
  host.LoadText(text_id::kRecordingText, texts.recording, sizeof texts.recording);
  host.LoadText(text_id::kDropSuffix, texts.drop, 11);
  ImageFileListState& list = ImageFileList();
  int temporary = 0;
  for (int f = 0; f < list.Count && list.UnitCount < kSourceSlots; ++f) {
    host.SetWaitCursor(1);
    uint8_t addresses[kSourceSlots] = {};
    uint16_t version = 0;
    int32_t scannerFlags[kSourceSlots] = {};  // one flag per directory entry
    int count = ReadDumpFileDir(list.Path[f], addresses, kSourceSlots, &version, scannerFlags);
    // One unreadable dump file ends the whole listing, not just its own part.
    if (count < 1) {
      host.SetWaitCursor(0);
      char text[kImagePathSize + 8];
      std::snprintf(text, sizeof text, "%s%s", list.Path[f], ".MDM");
      host.Message(options.Window, kMbIconError, text_id::kMsgNotDataFile, 0, text);
      return 0;
    }
    // ListDeviceEntry takes a row without checking, so the entries are cut to the free rows here.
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
      // In family I, a zero at header offset 8 with an address below 100 marks an adapter unit. It
      // is set aside for the temporary image and takes no row yet; in family R the same entry
      // would be listed as a device.
      if (familyI && value == 0 && addresses[e] < 100) {
        blocks.push_back(std::move(block));
        // Pushed together with its block, so index i means the same unit in both vectors. The data
        // pointers are filled in after the loop, and the blocks must live until the image is
        // written.
        adapters.push_back({nullptr, 0, e});
        continue;
      }
      ListDeviceEntry(view, options, texts, scanner.get(), f, e, addresses[e], scannerFlags[e] != 0,
                      block, header);
    }
    host.SetWaitCursor(0);
    if (adapters.empty() || list.UnitCount >= kSourceSlots) continue;
    for (size_t i = 0; i < adapters.size(); ++i) {
      adapters[i].Data = blocks[i].data();
      adapters[i].Size = blocks[i].size();
    }
    char* name = TempImageList().Name[temporary];
    if (!host.MakeTempFileName("MDM", name)) {
      // The name sits directly in the shared list, so clearing it ends the list here. Images
      // written before remain usable, which is why the result is still 1.
      name[0] = 0;
      return 1;
    }
    if (WriteAdapterImage(name, adapters.data(), int(adapters.size())) != ImageWriteStatus::kOk) {
      name[0] = 0;
      return 1;
    }
    // Dump files without adapter units get no image, so the numbers can differ: if files 0 and 2
    // have some, image 1 belongs to file 2. The index advances only after a successful write,
    // which leaves no gap in the list.
    TempImageDumpNumber(temporary) = f;
    ++temporary;
  }
  return 1;
}

void ListAdapterRows(RecordingListView& view, const RecordingListOptions& options,
                     const AdapterDecodeContext& ctx, const char* prefix, const char* text, int* result) {
  for (int row = 0; row < kSourceSlots; ++row) {
    SourceState& r = SourceSlots()[row];
    // Rows of dump file devices already got their lines in ListDeviceEntry.
    if (!r.ImagePresent || r.Kind != kSourceAdapterImage) continue;
    for (int k = FirstListedRecording(r.RecordingCount); k < r.RecordingCount; ++k) {
      // A 0 stops the list as well, so the answer to go on after bad data does not lead to the
      // next recording here.
      if (StartBlockDecode(ctx, row, k) < 1) {
        *result = -1;
        return;
      }
      int year, month, day;
      // The header has only an 8-bit week, so the year follows from the cycle nearest to the given
      // current time.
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
    // The file has to go before its name is cleared, or nothing would remember it.
    if (name[0]) FileDelete(name);
    name[0] = 0;
    TempImageDumpNumber(i) = -1;
  }
  ImageFileListState& list = ImageFileList();
  list.UnitCount = 0;
  // Marks old rows as empty, so adapter rows from the previous list are not shown again.
  for (SourceState& r : SourceSlots()) r.ImagePresent = 0;
  view.ClearRows();
  if (familyI || options.Family == kFamilyR) {
    if (!ListDumpFiles(view, options)) return 0;
    // Family R has no adapter images, so its list is complete here.
    if (options.Family == kFamilyR) return 1;
    // Dumps of bus meters, scanners and line-protocol meters alone hold no
    // adapter unit: their devices are the list.
    if (familyI && TempImageList().Name[0][0] == 0) return list.UnitCount > 0 ? 1 : 0;
  }
  if (OpenCloseImageFiles(0, familyI) < 0) {
    OpenCloseImageFiles(1);
    return 0;
  }
  int count = 0;
  ImageFileAccess* const* files = OpenImageFiles(&count);
  int numbers[kImageFileMax];
  // Error and row numbering should refer to the chosen files, so temporary images are mapped back
  // to their dump files.
  for (int i = 0; i < count; ++i) numbers[i] = familyI ? TempImageDumpNumber(i) : i;
  AkkuUnit* slots = AkkuState().Units;
  // Adapter units take the rows after the dump files' devices.
  const int base = list.UnitCount;
  // Both arrays are passed from the first free row on, with the number of rows left, so device
  // rows are not overwritten.
  const ImageOpenResult opened = OpenAdapterImages(files, count, numbers, SourceSlots() + base, slots + base,
                                                   familyI, kSourceSlots - base);
  if (opened.Status != ImageOpenStatus::kOk || opened.Units < 1) {
    if (opened.Status == ImageOpenStatus::kBadHeader) {
      char text[kImagePathSize + 8];
      std::snprintf(text, sizeof text, "%s%s", list.Path[opened.FileIndex], ".MDA");
      host.Message(options.Window, kMbIconError, text_id::kMsgNotDataFile, 0, text);
      // The message was shown just above; without a window this call only cleans up, which
      // includes deleting an open output.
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
  // Takes the whole slot array, not the part from base on, because the decoder indexes it by the
  // absolute row. Streams stays null, as the work stream rows are skipped.
  const AdapterDecodeContext ctx{
      files,         count, slots, familyI ? 0.0005 : 0.05, options.Family == kFamilyA, &ReportDecodeError,
      options.Window};
  host.SetWaitCursor(1);
  int result = 1;
  ListAdapterRows(view, options, ctx, familyI ? prefix : nullptr, text, &result);
  host.SetWaitCursor(0);
  // The images are needed only while listing. Mode 1 closes an open output too but keeps its file.
  // The result is 1 for a full list and -1 if a recording stopped it, while the earlier exits for
  // failures return 0.
  OpenCloseImageFiles(1);
  return result;
}
