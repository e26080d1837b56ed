/*
 * Reads typed time offsets and keeps the offset dialog's state consistent. The edit texts are the
 * working data: ShiftTextMark parses a text through ParseShiftText and grades it, and the marks
 * decide which controls are enabled. ShiftCommonUpdate rewrites the channel texts and ends in
 * ShiftChannelUpdate, which sets the marks, the edits and OK. ShiftDialogAccept parses the texts
 * again and hands out the offsets. The caller must fill channelMask, current, limit and resolution
 * before ShiftDialogInit.
 */
#include "views/yt/time_offsets.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/model/time_base.h"

namespace {

// A whole number field >= 0 from p up to the end e; blanks before it are
// allowed as a scanner of "%d" allows them.
bool WholeField(const char* p, const char* e, long* out) {
  while (p < e && (*p == ' ' || *p == '\t')) ++p;
  if (p < e && *p == '+') ++p;
  // A '-' is refused here, since ParseShiftText has already taken the sign off the whole text.
  if (p >= e || !std::isdigit(static_cast<unsigned char>(*p))) return false;
  long v = 0;
  for (; p < e; ++p) {
    // A blank after the digits fails too, so "1 :30" is malformed.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    v = v * 10 + (*p - '0');
    // Checked after each digit, which keeps the next multiplication by 10 within a 32-bit long.
    if (v > 100000000L) return false;  // far beyond any accepted offset
  }
  *out = v;
  return true;
}

// A decimal number >= 0 from p up to the end e (digits, one point, an
// exponent); no hexadecimal, infinity or NaN forms.
bool DecimalField(const char* p, const char* e, double* out) {
  while (p < e && (*p == ' ' || *p == '\t')) ++p;
  if (p >= e) return false;
  char buf[kShiftTextSize];
  const size_t n = static_cast<size_t>(e - p);
  if (n >= sizeof buf) return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = p[i];
    // strtod alone would accept forms such as "0x10", "inf" and "nan"; this filter stops them.
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
      return false;
  }
  std::memcpy(buf, p, n);
  buf[n] = 0;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(buf, &end);
  // The number must fill the field: "1e5e" stops early and fails. The sign test refuses a negative
  // field such as the seconds in "1:-5".
  if (end != buf + n || errno == ERANGE || !std::isfinite(v) || v < 0) return false;
  *out = v;
  return true;
}

void WriteOffset(char* out, double v) {
  std::snprintf(out, kShiftTextSize, "%s", FormatTime(v, nullptr, 14));
}

bool InMask(const ShiftDialogState& d, int c) { return (d.channelMask >> c) & 1u; }

bool Accepted(ShiftMark m) { return m == kShiftMarkNone || m == kShiftMarkLater || m == kShiftMarkEarlier; }

}  // namespace

int ParseShiftText(const char* text, double resolution, double* seconds) {
  char buf[kShiftTextSize];
  std::snprintf(buf, sizeof buf, "%s", text ? text : "");
  char* p = buf;
  while (*p == ' ' || *p == '\t') ++p;
  char* e = p + std::strlen(p);
  while (e > p && (e[-1] == ' ' || e[-1] == '\t')) --e;
  *e = 0;
  if (char* comma = std::strchr(p, ',')) *comma = '.';
  bool negative = false;
  // The sign covers the whole offset, so "-1:30" is -90 seconds, not -60 plus 30.
  if (*p == '-') {
    negative = true;
    ++p;
  }
  double value = 0;
  if (*p) {
    const char* c1 = std::strchr(p, ':');
    const char* c2 = c1 ? std::strchr(c1 + 1, ':') : nullptr;
    if (c2 && std::strchr(c2 + 1, ':')) return 0;
    long h = 0, m = 0;
    double s = 0;
    if (c2) {
      if (!WholeField(p, c1, &h) || !WholeField(c1 + 1, c2, &m) || !DecimalField(c2 + 1, e, &s)) return 0;
    } else if (c1) {
      if (!WholeField(p, c1, &m) || !DecimalField(c1 + 1, e, &s)) return 0;
    } else if (!DecimalField(p, e, &s)) {
      return 0;
    }
    // "1:02:03,5" gives 3600 + 120 + 3.5 = 3723.5. Minutes and seconds may exceed 59: "90:00" is
    // 5400.
    value = static_cast<double>(h) * 3600 + static_cast<double>(m) * 60 + s;
  } else if (negative) {
    return 0;  // a lone "-"
  }
  // The magnitude is rounded before the sign is applied, so both directions round alike.
  value = RoundToStep(value, resolution);
  *seconds = negative ? -value : value;
  return 1;
}

ShiftMark ShiftTextMark(const char* text, double resolution, double limit, double* seconds) {
  double v = 0;
  if (!ParseShiftText(text, resolution, &v)) return kShiftMarkBad;
  // The value is handed out even when it is then marked as too far.
  if (seconds) *seconds = v;
  if (std::fabs(v) > limit || std::fabs(v) > kShiftMaxSeconds) return kShiftMarkTooFar;
  return v > 0 ? kShiftMarkLater : v < 0 ? kShiftMarkEarlier : kShiftMarkNone;
}

const char* ShiftMarkText(ShiftMark mark) {
  switch (mark) {
    case kShiftMarkLater:
      return ">>";
    case kShiftMarkEarlier:
      return "<<";
    case kShiftMarkBad:
      return "???";
    default:
      return "";
  }
}

void ShiftDialogInit(ShiftDialogState* d, double preset, int preselect, uint32_t lastMask) {
  WriteOffset(d->commonText, preset);
  for (int c = 0; c < kInputChannels; ++c) {
    d->checked[c] = false;
    d->boxEnabled[c] = d->editEnabled[c] = false;
    d->newText[c][0] = 0;
    d->marks[c] = kShiftMarkNone;
    if (!InMask(*d, c)) continue;
    // Any preselect other than -1 sets lastMask aside, so only the named channel starts checked.
    d->checked[c] = c == preselect || (preselect == -1 && ((lastMask >> c) & 1u));
  }
  ShiftCommonUpdate(d);
}

void ShiftCommonUpdate(ShiftDialogState* d) {
  double s = 0;
  d->commonMark = ShiftTextMark(d->commonText, d->resolution, d->limit, &s);
  d->commonValid = Accepted(d->commonMark);
  // With an unusable common shift the checked channels fall back to their current offsets.
  if (!d->commonValid) s = 0;
  for (int c = 0; c < kInputChannels; ++c) {
    if (!InMask(*d, c)) continue;
    d->boxEnabled[c] = d->commonValid;
    // Replaces offsets typed by hand as well: current 2 with a common shift of 1.5 becomes 3.5 if
    // checked and 2 if not.
    WriteOffset(d->newText[c], d->checked[c] ? d->current[c] + s : d->current[c]);
  }
  ShiftChannelUpdate(d, d->commonValid);
}

void ShiftChannelUpdate(ShiftDialogState* d, bool commonValid) {
  bool anyEdit = false, allGood = true;
  for (int c = 0; c < kInputChannels; ++c) {
    if (!InMask(*d, c)) {
      d->editEnabled[c] = false;
      continue;
    }
    d->marks[c] = ShiftTextMark(d->newText[c], d->resolution, d->limit, nullptr);
    d->editEnabled[c] = d->checked[c] && commonValid;
    anyEdit = anyEdit || d->editEnabled[c];
    // Unchecked channels count too, so one with an unacceptable offset keeps OK disabled. OK also
    // needs at least one enabled edit.
    allGood = allGood && Accepted(d->marks[c]);
  }
  d->okEnabled = anyEdit && allGood;
}

void ShiftDialogReset(ShiftDialogState* d, double preset) {
  WriteOffset(d->commonText, preset);
  // Has to run before the loop, as it rewrites newText and would overwrite the zeros. The closing
  // ShiftChannelUpdate then marks the zeros and enables the edits for the new checks.
  ShiftCommonUpdate(d);
  for (int c = 0; c < kInputChannels; ++c) {
    if (!InMask(*d, c)) continue;
    d->checked[c] = true;
    std::snprintf(d->newText[c], kShiftTextSize, "0");
  }
  ShiftChannelUpdate(d, d->commonValid);
}

uint32_t ShiftDialogAccept(const ShiftDialogState& d, double* offsets) {
  uint32_t mask = 0;
  for (int c = 0; c < kInputChannels; ++c) {
    // Entries of offsets whose bit is not in the returned mask are left as the caller set them.
    if (!InMask(d, c) || !d.checked[c]) continue;
    double v = 0;
    if (!Accepted(ShiftTextMark(d.newText[c], d.resolution, d.limit, &v))) continue;
    offsets[c] = RoundToStep(v, d.resolution);
    mask |= 1u << c;
  }
  return mask;
}
