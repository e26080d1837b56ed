// The table that localises the main program's dialogs: per dialog template
// its caption text and the texts of its controls.
#pragma once

struct DialogTextPair {
  int textId;
  int controlId;
};

struct DialogTextRow {
  int templateId;
  int captionId;  // 0 keeps the caption
  const DialogTextPair* pairs;
  int count;
};

// The 59 rows in table order; a row without control pairs has count 0.
int DialogTextRows(const DialogTextRow** rows);
const DialogTextRow* FindDialogTextRow(int templateId);
