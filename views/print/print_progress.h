// The print progress dialogs' portable rules: the progress line of the
// picture, listing and event-list print-outs, and the two bars of the
// continuous print-out's dialog (fill and markers in pixels of a frame).
#pragma once

// Progress kinds the print-outs send with WM_COMMAND 7100.
constexpr int kProgressPicture = 0;
constexpr int kProgressListing = 1;
constexpr int kProgressContinuous = 2;
constexpr int kProgressPageBase = 10;  // 10 + n: picture print-out, page n of several

constexpr int kPrintProgressCommand = 7100;
constexpr int kPrintProgressLineId = 7102;

// Text ids of the progress line.
constexpr int kTextPictureProgress = 7106;  // "%d" percent, kinds 0 and 10 + n
constexpr int kTextListingProgress = 7107;  // "%d" percent, kind 1
constexpr int kTextFinishing = 7108;        // while a job finishes, after a stop request
constexpr int kTextPageWord = 7895;         // the word before a page number
constexpr int kTextPrintFailed = 6009;      // print failure, one %s detail

// The texts of the progress line as the language gives them.
struct ProgressTexts {
  const char* picture;    // 7106, one %d
  const char* listing;    // 7107, one %d
  const char* finishing;  // 7108
  const char* pageWord;   // 7895
};
// The progress line for a kind other than 2: the finishing text for a
// negative value, else the kind's format with the value clamped to 100, and
// for kinds above 10 " <page word> n" (the word cut so that the line keeps
// within 100 characters).
void FormatProgressLine(const ProgressTexts& texts, int kind, int value, char* out, int size);

// One bar of the continuous print-out's dialog inside a frame of inner width
// w (after shrinking the frame). Rounding adds 0.5 and truncates.
struct ProgressBarFill {
  int fill;       // filled pixels, 0..w
  int marker[2];  // marker x offsets in the bar, -1 = none
};
// Bar 1: how far the newest sample lies on the current page; markers at the
// page's drawing range when its start and end differ.
ProgressBarFill PageBarFill(int progress, int pageWidth, int w, int rangeStart, int rangeEnd);
// Bar 2: how far the samples already reach into the following page.
int NextPageBarFill(int progress, int pageWidth, int w);
