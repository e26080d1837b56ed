// The event list of the last memory readout, kept by the program for the
// event-list print-out, and the short names of the event channels that the
// reading listing shows for event samples.
#pragma once

constexpr int kEventTextSize = 512;  // characters of one event text, terminator included

// The events of the last readout: their count and texts, in order. The
// readout fills it (each text begins with the event's date and time as
// "dd.mm.yyyy hh:mm:ss"); the print-out and command 1523 read it.
struct EventList {
  int count = 0;
  char (*texts)[kEventTextSize] = nullptr;
};

// The program's one event list.
EventList& ProgramEventList();
// Empties the list and frees its texts.
void ClearEventList();
// Appends a text (cut to 511 characters); 0 when no memory was left.
int AddEventText(const char* text);

// The short name of an event channel for the kind codes 2432 to 2479: one of
// 16 letter groups followed by the phase number 1 to 3 ("DIP1", "DIP2",
// "DIP3", "SWL1", ...); an empty text for any other code. The text lives in
// a static buffer that the next call overwrites.
constexpr int kFirstEventKind = 2432;
constexpr int kLastEventKind = 2479;
const char* EventKindName(int code);
