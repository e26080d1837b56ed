// A family K or O driver in the test process: memory files are maps of
// records, each record a list of event and data-point items.
#pragma once

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "readout/mem_records.h"

// Serves the readout code from containers that a test fills directly, so no driver library or
// logger is needed. MemFileDir finds a path in files, fills directory entries from its records and
// hands out a handle, and GetMemItem then steps through that record's events and points. Bank
// values take another path: GetMemItemO keeps one position for the whole driver, so a bank has to
// be selected before its values are read. Spectra and names come from fields of their own, and
// FakeMemUi notes the messages and temporary names asked of it.
struct FakeRecord {
  int itemCount = 1;
  int hasData = 1;
  int hasEvents = 1;
  std::vector<int32_t> codes;  // Items
  std::vector<MemItem> events;  // kind 0
  std::vector<MemItem> points;  // kind 1
  uint8_t header[kMemDirHeaderBytes] = {};
};

struct FakeBankValue {
  double time, value;
  int32_t code;
};

class FakeMemDriver : public MemRecordDriver {
 public:
  int family = kMemFamilyK;
  // Upper-case function names. Has denies them, and MemFileDir, GetMemItem, GetFftData, MonitorFft
  // and GetDpName then also fail when called.
  std::set<std::string> missing;
  std::map<std::string, std::vector<FakeRecord>> files;
  std::map<int, std::pair<std::string, std::string>> names;
  std::set<int> refused;
  std::vector<FakeBankValue> bankValues;
  // Values of each bank index; when not empty, they replace bankValues.
  std::map<int, std::vector<FakeBankValue>> banks;
  // Used only when banks is filled. Before a bank is selected it is -1, for which banks yields an
  // empty list, so a read gives 0.
  int bankShown = -1;
  size_t bankAt = 0;
  int itemCalls = 0;

  // A reading position in one record: at[0] counts events and at[1] points, so the two kinds can
  // be read in turns. The pointer leads into files, so a record list must not grow or be replaced
  // while its handles are in use.
  struct Handle {
    const FakeRecord* record;
    size_t at[2] = {0, 0};
  };
  std::vector<Handle*> live;

  ~FakeMemDriver() override {
    for (Handle* h : live) delete h;
  }
  int Family() override { return family; }
  bool Has(const char* name) override { return !missing.count(name); }
  MemHandle MemFileDir(const char* path, MemDirEntry* entries, int selector, int32_t* count, int) override {
    if (missing.count("MEMFILEDIR")) return nullptr;
    auto it = files.find(path);
    if (it == files.end() || it->second.empty()) return nullptr;
    // A negative selector lists the file: the caller's array needs room for one entry per record,
    // and the handle returned is that of record 0.
    if (selector < 0) {
      for (size_t k = 0; k < it->second.size(); ++k) {
        const FakeRecord& r = it->second[k];
        MemDirEntry& e = entries[k];
        e.ItemCount = r.itemCount;
        for (size_t i = 0; i < r.codes.size() && i < 40; ++i) e.Items[i] = r.codes[i];
        e.HasData = r.hasData;
        e.HasEvents = r.hasEvents;
        std::memcpy(e.RecordHeader, r.header, sizeof r.header);
      }
      if (count) *count = static_cast<int32_t>(it->second.size());
      live.push_back(new Handle{&it->second[0]});
      return live.back();
    }
    // A selector from 0 up opens that one record; entries and count stay untouched.
    if (selector >= static_cast<int>(it->second.size())) return nullptr;
    live.push_back(new Handle{&it->second[selector]});
    return live.back();
  }
  // Handles live until the destructor deletes them through live; deleting one here too would free
  // it twice.
  void FreeHandle(MemHandle) override {}
  int GetMemItem(MemHandle handle, int kind, int32_t* code, int32_t* remaining, double* time, double* value,
                 int32_t* flag, double* duration, int) override {
    ++itemCalls;
    if (missing.count("GETMEMITEM")) return 0;
    Handle* h = static_cast<Handle*>(handle);
    const std::vector<MemItem>& items = kind == 0 ? h->record->events : h->record->points;
    // At the end the position stays put, so further calls also give 0 and leave the outputs as
    // they were.
    if (h->at[kind & 1] >= items.size()) return 0;
    const MemItem& m = items[h->at[kind & 1]++];
    *code = m.Code;
    *remaining = m.Remaining;
    *time = m.Time;
    *value = m.Value;
    *flag = m.Flag;
    if (kind == 0) *duration = m.Duration;
    return 1;
  }
  int GetMemItemO(MemHandle, int bank, double* time, double* value, int32_t* code) override {
    // A null time selects the bank and rewinds it. The reads that follow ignore their own bank
    // argument and go on in this one. Three values answer 4, an empty bank 0.
    if (!time) {
      bankAt = 0;
      bankShown = bank;
      // Like the driver: the bank's line count, here one line per value
      // and one for the end marker.
      const size_t values = banks.empty() ? bankValues.size() : banks[bank].size();
      return values ? static_cast<int>(values) + 1 : 0;
    }
    const std::vector<FakeBankValue>& values = banks.empty() ? bankValues : banks[bankShown];
    if (bankAt >= values.size()) return 0;
    const FakeBankValue& b = values[bankAt++];
    *time = b.time;
    *value = b.value;
    *code = b.code;
    return 1;
  }
  std::vector<double> fftA, fftB, fftC;
  int GetFftData(const char* path, int record, double* a, double* b, double* c) override {
    // A length of 246 marks a spectrum as set. The record number is not checked, only kept in
    // lastFftRecord for the test to compare.
    if (missing.count("GETFFTDATA") || fftA.size() != 246 || !files.count(path)) return 0;
    lastFftRecord = record;
    std::copy(fftA.begin(), fftA.end(), a);
    std::copy(fftB.begin(), fftB.end(), b);
    std::copy(fftC.begin(), fftC.end(), c);
    return 1;
  }
  int lastFftRecord = -1;
  std::vector<double> liveNumbers;
  std::vector<int32_t> liveKinds;
  int lastLiveDevice = -1;
  int MonitorFft(int device, double* numbers, int32_t* kinds) override {
    if (missing.count("MONITORFFT") || liveNumbers.size() != 32) return 0;
    lastLiveDevice = device;
    std::copy(liveNumbers.begin(), liveNumbers.end(), numbers);
    std::copy(liveKinds.begin(), liveKinds.end(), kinds);
    return 1;
  }
  int GetDpName(int code, char* description, int size, char* shortName, int) override {
    if (missing.count("GETDPNAME")) return -1;
    // A refused code gives 0, while a code merely absent from names succeeds with two empty texts.
    if (refused.count(code)) return 0;
    auto it = names.find(code);
    if (it == names.end()) {
      description[0] = 0;
      shortName[0] = 0;
      return 1;
    }
    std::snprintf(description, size, "%s", it->second.first.c_str());
    // No size is passed for the short name, so its buffer must hold 50 bytes.
    std::snprintf(shortName, 50, "%s", it->second.second.c_str());
    return 1;
  }
};

class FakeMemUi : public MemRecordUi {
 public:
  struct Shown {
    int id;
    std::string a, b;
  };
  std::vector<Shown> messages;
  std::vector<std::string> tempNames;
  int answer = 6;  // Yes
  // Null texts are stored as empty ones, since a std::string cannot be built from null.
  int Message(void*, unsigned, int textId, const char* a, const char* b) override {
    messages.push_back({textId, a ? a : "", b ? b : ""});
    return answer;
  }
  int MakeTempFileName(const char* prefix, char* out) override {
    // The counter is shared by all instances and the random part is drawn once per process, so
    // names differ within a run and hardly ever meet those of another process. Only the name is
    // made, not the file.
    static int n = 0;
    static const unsigned run = std::random_device{}();
    std::string name = (std::filesystem::temp_directory_path() /
                        (std::string(prefix) + std::to_string(run) + "_" + std::to_string(++n) + ".tmp"))
                           .string();
    std::snprintf(out, kMemPathSize, "%s", name.c_str());
    tempNames.push_back(name);
    return 1;
  }
};
