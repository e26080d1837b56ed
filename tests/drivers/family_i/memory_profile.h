// A settings file in memory (section -> key -> value) for the set-up file
// tests: reads give at most size - 1 characters, as the profile functions do.
#pragma once

#include <map>
#include <string>

#include "drivers/family_i/portable/mdp_file.h"

struct MemoryProfile : family_i::ProfileFile {
  std::map<std::string, std::map<std::string, std::string>> sections;
  bool failWrites = false;
  std::string Read(const std::string& section, const std::string& key, int size) override {
    const auto s = sections.find(section);
    if (s == sections.end()) return "";
    const auto k = s->second.find(key);
    if (k == s->second.end()) return "";
    return k->second.substr(0, static_cast<size_t>(size - 1));
  }
  bool Write(const std::string& section, const std::string& key, const std::string& value) override {
    if (failWrites) return false;
    sections[section][key] = value;
    return true;
  }
};
