// The demonstration pages' rules: the page table, the composition of page
// texts and prices, and the timing and navigation of the slide show. The
// drawing itself is the Windows half's (drivers/frame/demo_pages_win.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/frame/core/dealer_file.h"

// Rectangle styles besides plain and rounded ones.
enum : int {
  kRectSaveUnder = 11111,
  kRectRestore = 11112,
  kRectFill = 11113,
};

struct PageRect {
  int style, left, top, right, bottom;
  uint32_t colour;  // 0x00bbggrr
};

struct PageBitmap {
  int index, x, y, scale, rop;  // rop 0: masked pair (index with AND, index + 1 with PAINT)
};

enum : int { kAlignLeft = 0, kAlignCentre = 6, kAlignRight = 2 };

struct PageText {
  int textId, x, y, font, align;
  uint32_t colour;
};

struct DemoPage {
  std::vector<PageRect> rects;
  std::vector<PageBitmap> bitmaps;
  std::vector<PageText> texts;
  int time;  // x 100 ms; -1 none; below -1: -time, until the user navigates
  int back, next;
  int beep;
  int repeat, jump;  // jump < 0: relative to this page
  int loopFlag, loopCounter;
};

constexpr int kPageWidth = 638;
constexpr int kPageHeight = 410;
constexpr int kDealerPage = 6;

// A fresh copy of the library's page table.
std::vector<DemoPage> DemoPageTable(char family);
// The bitmap resource of a bitmap index for a display with few (false) or
// many (true) colours; 0 none.
int DemoBitmapResource(char family, int index, bool manyColours);

// The price as the pages show it: rounded to decimals (0 to 2), thousands
// grouped when thousand is set, "--" style decimals when they are all zero,
// "*****" when negative or too large. The currency symbol is not added.
std::string FormatDemoPrice(double price, int decimals, char decimal, char thousand);

// Composes the text of a text element. loaded is the language text of
// textId when textId >= 0. False: the element is not drawn. "%c" and "%s"
// in a language text are replaced by the distributor name and the currency
// symbol (the text is never used as a format).
bool ComposeDemoText(int textId, const std::string& loaded, const DealerData& data, int selectedDealer,
                     std::string* out);

// What the slide show asks of its window.
class PageShowHost {
 public:
  virtual ~PageShowHost() = default;
  virtual void DrawPage(int page) = 0;
  virtual void EnableButtons(bool back, bool next) = 0;
  virtual void Beep(int type) = 0;
  // Makes the dealer list of the dealer page; false when it cannot be shown.
  virtual bool OpenDealerList() = 0;
  virtual void CloseDealerList() = 0;
  virtual void DestroyButtons() = 0;
  // A tour follows the pages; StartTour switches to it.
  virtual bool HasTour() = 0;
  virtual void StartTour(uint32_t now) = 0;
};

enum : int {
  kDemoContinue = 0,
  kDemoPagesDone = 2,
  kDemoTourBegins = 3,
  kDemoEnd = 4,
};

struct PageShow {
  std::vector<DemoPage> pages;
  int slideShow = 0;  // 1 while the pages run
  int current = 0;
  int hasNextTime = 0;
  uint32_t nextTime = 0;
};

void StartPageShow(PageShow& show, char family);
// Shows page n (past the last page: the tour, or kDemoPagesDone).
int ShowDemoPage(PageShow& show, PageShowHost& host, int n, uint32_t now);
// The 100 ms tick of the slide show.
int PageShowTick(PageShow& show, PageShowHost& host, uint32_t now);
// Next (forward) or back by the user; stops the pending automatic changes.
int PageShowNavigate(PageShow& show, PageShowHost& host, bool forward, uint32_t now);
