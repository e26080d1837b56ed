/*
 * Keeps one program-wide title state and builds the texts that go into it. ContPrintDefaultTitle
 * makes a proposal, KeepContPrintTitle stores what came back and notes whether it still equals
 * that proposal, and OfferPrintTitle uses the note to choose between the kept title and a new one.
 */
#include "views/print/print_title.h"

#include <cstdio>
#include <cstring>

PrintTitleState& PrintTitle() {
  static PrintTitleState state;
  return state;
}

void FitConversionName(const char* text, char out[kConversionNameLength + 1]) {
  int n = 0;
  if (text)
    for (; n < kConversionNameLength && text[n]; ++n) out[n] = text[n];
  for (; n < kConversionNameLength; ++n) out[n] = ' ';
  out[kConversionNameLength] = '\0';
}

void ContPrintDefaultTitle(const char* time, const char* label, const char* path, char out[kPrintTitleSize]) {
  std::snprintf(out, kPrintTitleSize, "%s", time ? time : "");
  if (!path || !*path) return;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  const size_t used = std::strlen(out);
  // The length before the name: a 19-character time and a 5-character label give 19 + 2 + 5 + 1 =
  // 27, which leaves 71 of the 98 characters for the name.
  const size_t head = used + 2 + std::strlen(label ? label : "") + 1;
  if (head >= kPrintTitleSize - 1 || !*name) return;
  const size_t room = kPrintTitleSize - 1 - head;
  const size_t length = std::strlen(name);
  if (length > room) name += length - room;
  std::snprintf(out + used, kPrintTitleSize - used, "  %s %s", label ? label : "", name);
}

void KeepContPrintTitle(const char* typed, const char* proposed) {
  PrintTitleState& s = PrintTitle();
  std::snprintf(s.title, sizeof s.title, "%s", typed ? typed : "");
  s.titleIsProposal = proposed && std::strcmp(s.title, proposed) == 0;
}

const char* OfferPrintTitle(const char* now) {
  PrintTitleState& s = PrintTitle();
  if (!s.title[0] || s.titleIsProposal) std::snprintf(s.title, sizeof s.title, "%s", now ? now : "");
  // Once offered here, the title is no longer replaced by the next call unless it is empty.
  s.titleIsProposal = false;
  return s.title;
}
