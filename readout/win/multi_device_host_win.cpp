#include "readout/win/multi_device_host_win.h"

#include <windows.h>

#include <cstdio>

#include "acquisition/driver_host.h"
#include "acquisition/links_host.h"
#include "readout/win/stream_select_dialog.h"
#include "core/shell/win/ui_win.h"
#include "common/text_ids.h"
#include "core/datafile/mdf_host.h"
#include "core/model/channel_model.h"
#include "protocols/dump_file.h"
#include "readout/multi_device.h"
#include "readout/text_image.h"
#include "readout/win/scanner_exports_win.h"

namespace {

using LoggerDecodeFn = int(__stdcall*)(const char* path, const uint8_t* image, int headerLength, int totalLength);

// The dump loader calls plain functions; the driver's decoders are bound by
// name at each call.
int CallLoggerDecoder(const char* name, const char* path, uint8_t* block, int offset, int length) {
  const auto decode = reinterpret_cast<LoggerDecodeFn>(DriverProc(name));
  return decode ? decode(path, block, offset, length) : 0;
}
int DecodeEnergy(const char* path, uint8_t* block, int offset, int length) {
  return CallLoggerDecoder("DECODE_ENERGY", path, block, offset, length);
}
int DecodeUltra(const char* path, uint8_t* block, int offset, int length) {
  return CallLoggerDecoder("DECODE_ULTRA", path, block, offset, length);
}

void DecoderFailed(int textId, int code) { MsgBoxId(nullptr, MB_ICONERROR | MB_OK, textId, code); }

char g_tempFolder[MAX_PATH + 1];

class ProgramMultiDeviceHost : public MultiDeviceHost {
 public:
  std::unique_ptr<ScannerExports> BindScanner() override { return BindDriverScannerExports(); }

  bool LoadDumpEntry(const char* path, int entry, std::vector<uint8_t>* block, uint8_t* header) override {
    PrepareDumpEntryLoading();
    return MultiDeviceHost::LoadDumpEntry(path, entry, block, header);
  }

  void RunSelectionDialog(void* window) override {
    SetWaitCursor(0);
    ShowDialog(6071, static_cast<HWND>(window), ReadVxlSelDlgProc);
  }

  int Message(void* window, unsigned type, int textId, int number, const char* text) override {
    HWND owner = static_cast<HWND>(window);
    return text ? MsgBoxId(owner, type, textId, text) : MsgBoxId(owner, type, textId, number);
  }

  void SetWaitCursor(int on) override { ::SetWaitCursor(on); }
};

ProgramMultiDeviceHost g_host;

using FindRateFn = double(__stdcall*)(const char* name);

// The loggers' texts name their sample interval by the rate's name
// ("SE: 00:01.0"); only the family R driver knows the names. It is asked at
// each recording chosen, like the decoders; without it the word is read as a
// number.
class ProgramTextImageHost : public TextImageHost {
 public:
  int FindRate(int model, const char* word, double* seconds) override {
    const char* name = model == 13 ? "ENERGY_FINDRATE" : model == 14 ? "ULTRA_FINDRATE" : nullptr;
    const auto find = name ? reinterpret_cast<FindRateFn>(DriverProc(name)) : nullptr;
    if (!find) return 0;
    *seconds = find(word);
    return 1;
  }
};

ProgramTextImageHost g_textHost;

}  // namespace

void PrepareDumpEntryLoading() {
  DumpOptions& o = DumpFileOptions();
  o.FamilyR = ChannelModel().Family == kFamilyR ? 1 : 0;
  // Both decoders must be there; the loader refuses a logger entry otherwise.
  o.DecodeEnergy = DriverProc("DECODE_ENERGY") ? DecodeEnergy : nullptr;
  o.DecodeUltra = DriverProc("DECODE_ULTRA") ? DecodeUltra : nullptr;
  o.TraceOn = Links().TraceOff() ? 0 : 1;
  if (!g_tempFolder[0] && !GetTempPathA(sizeof g_tempFolder, g_tempFolder)) g_tempFolder[0] = 0;
  o.TempFolder = g_tempFolder;
  o.Message = DecoderFailed;
}

void InstallMultiDeviceHost() {
  SetMultiDeviceHost(&g_host);
  SetTextImageHost(&g_textHost);
}
