// The default host of the recorded-data file code: no windows and no user.
// Message boxes go to the platform box (which tests replace) with the text id
// as their text; dialogs are cancelled; the sample texts come from the sample
// text module. The text part of data files belongs to the settings, which sit
// above this module: their host (SettingsDataFileHost) reads and writes it.
#include "core/datafile/mdf_host.h"

#include <cstdio>
#include <cstring>

#include "common/file_helpers.h"
#include "common/file_holder.h"
#include "common/folder_helpers.h"
#include "common/platform.h"
#include "common/text_helpers.h"
#include "core/datafile/file_stamp.h"
#include "core/datafile/mdf_format.h"
#include "core/model/sample_text.h"
#include "core/model/time_base.h"

namespace {

struct HostState {
  DataFileHost defaultHost;
  DataFileHost* host = nullptr;
  double begTime = 0;
  int queueHead = 0;
  int queueTail = 0;
  RecordingTriggerState trigger;
  AutoRecordSetup autoSetup;
  SampleValue emptyLine = {};
  int tempNumber = 0;
};

HostState& State() {
  static HostState state;
  return state;
}

}  // namespace

DataFileHost* SetDataFileHost(DataFileHost* host) {
  DataFileHost* old = State().host;
  State().host = host;
  return old;
}

DataFileHost& FileHost() {
  HostState& s = State();
  return s.host ? *s.host : s.defaultHost;
}

int DataFileMessage(unsigned type, int textId, ...) {
  va_list args;
  va_start(args, textId);
  int answer = FileHost().MessageV(type, textId, args);
  va_end(args);
  return answer;
}

int DataFileHost::MessageV(unsigned type, int textId, va_list args) {
  char text[32];
  std::snprintf(text, sizeof text, "%d", textId);
  return PlatformMessageBox(text, "Veltrano", type);
}

int DataFileHost::OpenFileDialog(const char* extension, char* out) {
  out[0] = 0;
  return 0;
}

int DataFileHost::SaveFileDialog(const char* extension, const char* initial, char* out) {
  out[0] = 0;
  return 0;
}

double DataFileHost::BegTime() { return State().begTime; }
void DataFileHost::SetBegTime(double t) { State().begTime = t; }

int DataFileHost::ReadFileSettings(const char*) { return -1; }

int DataFileHost::WriteFileSettings(const char*) { return -1; }

void DataFileHost::FormatSampleValue(SampleValue* sample, int width) { ::FormatSampleValue(*sample, width); }

// The folder's name stays in the system's code page as the system gives it:
// a folder such as "C:\users\Jürgen\Temp" (0xFC for the "ü") must reach the
// file calls with the same bytes, or they name no folder.
int DataFileHost::TempFolder(char* out) { return TempFolderPath(out, kMaxPath); }

int DataFileHost::MakeTempFileName(const char* prefix, char* out) {
  char folder[kMaxPath];
  if (!TempFolder(folder)) std::snprintf(folder, sizeof folder, ".%c", kPathSeparator);
  for (int tries = 0; tries < 1000; ++tries) {
    const int number = ++State().tempNumber;
    char name[32];
    std::snprintf(name, sizeof name, "%.3s%04X.TMP", prefix, number & 0xFFFF);
    char probe[kMaxPath];
    if (!PathJoin(folder, name, probe, sizeof probe)) return 0;
    if (FileExists(probe, 0)) continue;
    FileHolder file(FileOpenWrite(probe, nullptr, 1));
    if (!file.IsOpen()) continue;
    file.Close();
    std::snprintf(out, kMaxPath, "%s", probe);
    return number;
  }
  return 0;
}

int DataFileHost::DeleteTempFile(const char* path) {
  if (!FileDeleteNoting(path)) return 0;
  // A deletion can be reported done that did not happen (Wine deletes when
  // the file's handle closes, and says nothing when the drive refuses it):
  // the file must be gone. The reason of one still there is why it cannot
  // be written.
  int64_t size = 0, changed = 0;
  if (!PlatformFileStamp(path, &size, &changed)) return 1;
  FileErrorReset();
  const FileHolder file(PlatformFileOpen(path, 1, 0));
  return 0;
}

int64_t DataFileHost::FreeDiskBytes(const char* path) { return FreeDiskBytesAt(path); }

int DataFileHost::QueueHead() { return State().queueHead; }
int DataFileHost::QueueTail() { return State().queueTail; }
void DataFileHost::SetQueueTail(int tail) { State().queueTail = tail; }
double DataFileHost::QueueTime(int slot) { return 0; }
const SampleValue* DataFileHost::QueueLine(int channel, int slot, int line) { return &State().emptyLine; }
RecordingTriggerState& DataFileHost::Trigger() { return State().trigger; }
AutoRecordSetup& DataFileHost::AutoSetup() { return State().autoSetup; }
int DataFileHost::RingSizeSetting() { return 1000; }

void DataFileHost::SetStoredChannelName(int, const char*) {}

const char* DataFileHost::LinearisationUnit(int) { return ""; }

void DataFileHost::ProgramFolder(char* out) {
  char path[kMaxPath];
  if (ModuleFileName(path, sizeof path) <= 0) {
    std::snprintf(out, kMaxPath, ".\\");
    return;
  }
  char* cut = std::strrchr(path, '\\');
  char* slash = std::strrchr(path, '/');
  if (slash > cut) cut = slash;
  if (cut) cut[1] = 0;
  std::snprintf(out, kMaxPath, "%s", path);
}
