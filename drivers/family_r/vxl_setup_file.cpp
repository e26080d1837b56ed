#include "drivers/family_r/vxl_setup_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/file_helpers.h"
#include "common/platform.h"
#include "common/text_helpers.h"
#include "drivers/family_r/vxl_link.h"
#include "drivers/family_r/vxl_settings.h"

namespace {

constexpr const char* kMainSection = "VXL Parameters";
constexpr const char* kCommentSection = "QXGeneral";
constexpr int kMsgWrongModel = 20254;
constexpr int kTitleSetupFile = 20323;

// A whole number of the file; false when the key is missing or holds
// anything else.
bool ReadLong(const char* section, const char* key, const char* path, long* out) {
  char text[32];
  ProfileReadString(section, key, "", text, 29, path);
  TrimBlanks(text);
  if (!text[0]) return false;
  errno = 0;
  char* end = nullptr;
  long value = strtol(text, &end, 10);
  if (errno || end == text || *end) return false;
  *out = value;
  return true;
}

void Warn(int textId, int titleId) {
  char text[256], title[128];
  SetupHost().Text(textId, text, sizeof text);
  SetupHost().Text(titleId, title, sizeof title);
  SetupHost().Box(text, title, kMbOk | kMbIconWarning);
}

int32_t ClampChoice(long value, int count) {
  if (value < 0) return 0;
  if (value >= count) return count > 0 ? count - 1 : 0;
  return static_cast<int32_t>(value);
}

// The number of choices a file may hold for a list: the clamp factor may be
// one of the option's nine on model 11 (the mode decides later).
int FileChoiceCount(int param, int model) {
  const ParamDescriptor& p = VxlParam(param);
  if (strcmp(p.Key, "ClipF") == 0) return model == 11 ? kVxlClipChoicesOption : kVxlClipChoices;
  return VxlChoiceCount(param);
}

}  // namespace

int LoadSetupFile(const char* path, int reset, char* comment, int deviceModel) {
  // Without the key the file is one of model 0; a key that holds no number
  // names no model.
  long model = 0;
  char text[32];
  ProfileReadString(kMainSection, "Model", "", text, 29, path);
  if (TrimBlanks(text)[0] && !ReadLong(kMainSection, "Model", path, &model)) model = -1;
  if (model < 0 || model >= kVxlModelCount || !VxlModelStrings(static_cast<int>(model))[0] ||
      (deviceModel >= 0 && model != deviceModel)) {
    Warn(kMsgWrongModel, kTitleSetupFile);
    return 0;
  }
  VxlSettings& s = VxlSettingsModel();
  // A file of another model than the settings held replaces them whole.
  if (reset || s.Model != model) {
    ResetSettingsModel();
    if (comment) comment[0] = 0;
  }
  s.Model = static_cast<int>(model);
  if (deviceModel < 0) s.Version = 0;

  for (int mode = 0; mode < kVxlModeCount; ++mode) {
    s.Ranges[mode][0] = s.Ranges[mode][1] = 0;
    VxlModeRanges e = VxlModeRangeTable(mode, s.Model, false);
    const VxlRangeList* lists[2] = {&e.First, &e.Second};
    for (int k = 0; k < 2; ++k) {
      if (lists[k]->Count <= 0) continue;
      char key[24];
      snprintf(key, sizeof key, k == 0 ? "Range%d" : "RangeAdd%d", mode);
      long value = 0;
      if (ReadLong(kMainSection, key, path, &value)) s.Ranges[mode][k] = ClampChoice(value, lists[k]->Count);
    }
  }

  for (int group = 0; group < kVxlGroupCount; ++group)
    for (int i = 0; i < kVxlParamCount; ++i) {
      const ParamDescriptor& p = VxlParam(i);
      if (p.Group != group || !VxlParamExists(i, s.Model)) continue;
      long value = 0;
      if (!ReadLong(VxlGroupSection(group), p.Key, path, &value)) continue;
      if (p.Kind == kVxlList) {
        s.Values[i] = ClampChoice(value, FileChoiceCount(i, s.Model));
      } else {
        // Stored integers: back to the parameter's unit, then through the
        // same limits and step as an entry.
        s.Values[i] = VxlStoredValue(p, value / VxlParamScale(p));
      }
    }
  int mmode = VxlParamIndex("MMode", s.Model);
  if (mmode >= 0) SetSettingsModeByPosition(s.Values[mmode]);

  if (comment) {
    char lines[kVxlCommentLines][kVxlCommentSize];
    int count = 0;
    for (int k = 0; k < kVxlCommentLines; ++k) {
      char key[20];
      snprintf(key, sizeof key, "CommentLine%d", k + 1);
      ProfileReadString(kCommentSection, key, "", lines[k], kVxlCommentSize, path);
      if (lines[k][0]) count = k + 1;
    }
    comment[0] = 0;
    // At most 400 characters: a line that does not fit whole is cut there.
    for (int k = 0; k < count; ++k) {
      if (k > 0 && (static_cast<int>(strlen(comment)) + 2 > kVxlCommentSize - 1 ||
                    !AppendBounded(comment, "\r\n", kVxlCommentSize)))
        break;
      if (!AppendBounded(comment, lines[k], kVxlCommentSize)) break;
    }
  }
  return 1;
}

int SaveSetupFile(const char* path, const char* comment) {
  const VxlSettings& s = VxlSettingsModel();
  // A new file: nothing of an earlier set-up of another model stays in it.
  FileDelete(path);
  int ok = 1;
  char value[32];
  snprintf(value, sizeof value, "%d", s.Model);
  ok &= ProfileWriteString(kMainSection, "Model", value, path) ? 1 : 0;
  for (int group = 0; group < kVxlGroupCount; ++group)
    for (int i = 0; i < kVxlParamCount; ++i) {
      const ParamDescriptor& p = VxlParam(i);
      if (p.Group != group || !VxlParamExists(i, s.Model)) continue;
      snprintf(value, sizeof value, "%ld", static_cast<long>(s.Values[i]));
      ok &= ProfileWriteString(VxlGroupSection(group), p.Key, value, path) ? 1 : 0;
    }
  for (int mode = 0; mode < kVxlModeCount; ++mode)
    for (int k = 0; k < 2; ++k) {
      char key[24];
      snprintf(key, sizeof key, k == 0 ? "Range%d" : "RangeAdd%d", mode);
      snprintf(value, sizeof value, "%d", s.Ranges[mode][k]);
      ok &= ProfileWriteString(kMainSection, key, value, path) ? 1 : 0;
    }
  const char* p = comment ? comment : "";
  for (int k = 0; k < kVxlCommentLines; ++k) {
    char line[kVxlCommentSize];
    int n = 0;
    while (*p && *p != '\r' && *p != '\n') {
      if (n < kVxlCommentSize - 1) line[n++] = *p;
      ++p;
    }
    line[n] = 0;
    if (*p == '\r') ++p;
    if (*p == '\n') ++p;
    char key[20];
    snprintf(key, sizeof key, "CommentLine%d", k + 1);
    ok &= ProfileWriteString(kCommentSection, key, line, path) ? 1 : 0;
  }
  return ok;
}
