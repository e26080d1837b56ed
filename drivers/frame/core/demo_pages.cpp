/*
 * Runs a timed show of pages and makes the texts they display. StartPageShow loads the table but
 * draws nothing; the first page needs a call of ShowDemoPage. That draws a page through the host
 * and sets the time of the next one, which PageShowTick waits for, while PageShowNavigate follows
 * the page's back and next links. All of them work on the same PageShow. After the last page the
 * show either reports its end or hands over to the tour.
 */
#include "drivers/frame/core/demo_pages.h"

#include <cmath>

namespace {

constexpr uint32_t kWhite = 0xffffff;
constexpr uint32_t kBlack = 0x000000;

DemoPage Page(int time) {
  DemoPage p;
  p.time = time;
  // -1 means no page in that direction, and ShowDemoPage then disables the button.
  p.back = -1;
  p.next = -1;
  p.beep = 0;
  p.repeat = 0;
  p.jump = 0;
  p.loopFlag = 0;
  p.loopCounter = 0;
  return p;
}

// The signed difference stays right when the 32-bit counter wraps: for when 0xFFFFFFF0 and now
// 0x10 it is 32, so the time is reached. This holds for distances below 2^31.
bool Reached(uint32_t now, uint32_t when) { return static_cast<int32_t>(now - when) >= 0; }

void Replace(std::string& text, const char* token, const std::string& by) {
  // The search goes on behind the inserted text, so a name that itself contains the token can't
  // cause an endless loop. Tokens must be two characters long, the length replaced below.
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + by.size()))
    text.replace(at, 2, by);
}

}  // namespace

std::vector<DemoPage> DemoPageTable(char) {
  // The picture zooms in over half a second, stays 2 s, then one centred
  // text for 4 s. Every library plays the same pages with its own picture.
  std::vector<DemoPage> pages;
  const PageRect whole = {kRectFill, 0, 0, kPageWidth, kPageHeight, kWhite};
  // Times are in tenths of a second. A negative one runs for its magnitude, so -20 is 2 s, but
  // PageShowNavigate can stop it.
  const struct {
    int x, y, scale, time;
  } zoom[] = {{298, 193, 20, 1}, {277, 182, 40, 1}, {256, 170, 60, 1}, {235, 159, 80, 1}, {215, 147, 100, -20}};
  for (const auto& z : zoom) {
    DemoPage p = Page(z.time);
    // Compares addresses to find the first step, which works because z is a reference into the
    // array. The later, larger pictures are drawn over the earlier ones.
    if (&z == zoom) p.rects.push_back(whole);
    p.bitmaps.push_back({0, z.x, z.y, z.scale, 1});
    pages.push_back(p);
  }
  DemoPage last = Page(-40);
  last.rects.push_back(whole);
  last.texts.push_back({8318, 319, 220, 0, kAlignCentre, kBlack});
  pages.push_back(last);
  return pages;
}

int DemoBitmapResource(char, int index, bool) { return index == 0 ? 1010 : 0; }

std::string FormatDemoPrice(double price, int decimals, char decimal, char thousand) {
  if (decimals < 0) decimals = 0;
  if (decimals > 2) decimals = 2;
  const int64_t scale = decimals == 0 ? 1 : decimals == 1 ? 10 : 100;
  const double limit = decimals == 2 ? 40000000.0 : 400000000.0;
  // Written as a negation so that NaN is refused too. The bound also keeps the conversion to
  // int64_t in range; the exact limit is tested after rounding.
  if (!(price >= 0.0) || price > limit + 1.0) return "*****";
  // Works in whole smallest units, rounded half up. With 2 decimals 1234.5 becomes 123450 units
  // and shows as "1,234.50", while 1234 shows as "1,234.--".
  const int64_t units = static_cast<int64_t>(std::floor(price * static_cast<double>(scale) + 0.5));
  if (units > static_cast<int64_t>(limit) * scale) return "*****";
  const int64_t whole = units / scale;
  const int64_t fraction = units % scale;
  std::string digits = std::to_string(whole);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes where the digits left are a multiple of three: in "1234" before the 2, with
    // three left.
    if (thousand && i > 0 && (digits.size() - i) % 3 == 0) out += thousand;
    out += digits[i];
  }
  if (decimals > 0) {
    out += decimal;
    if (fraction == 0) {
      out.append(static_cast<size_t>(decimals), '-');
    } else {
      std::string f = std::to_string(fraction);
      // Leading zeros are lost in the number and put back here: 5 units of 100 give "05".
      out.append(static_cast<size_t>(decimals) - f.size(), '0');
      out += f;
    }
  }
  return out;
}

// The id selects the source: 0 and above is the loaded text with its tokens replaced, -1 to -99 a
// price, -1000 the dealer's name and -1001 to -1007 the dealer's lines. False means there is
// nothing to show, and out is then empty.
bool ComposeDemoText(int textId, const std::string& loaded, const DealerData& data, int selectedDealer,
                     std::string* out) {
  out->clear();
  if (textId >= 0) {
    std::string text = loaded;
    if (text.find("%c") != std::string::npos) {
      // Without a distributor the whole text is withheld, so no sentence appears with a gap in it.
      if (!data.distributor[0]) return false;
      Replace(text, "%c", data.distributor);
    }
    if (text.find("%s") != std::string::npos) {
      if (!data.currency[0]) return false;
      Replace(text, "%s", data.currency);
    }
    *out = text;
    return !text.empty();
  }
  const bool dealerKnown = selectedDealer >= 0 && selectedDealer < data.dealerCount;
  if (textId == -1000) {
    if (!dealerKnown) return false;
    *out = data.dealers[selectedDealer].name;
    return !out->empty();
  }
  if (textId <= -1001 && textId >= -1007) {
    if (!dealerKnown) return false;
    *out = data.dealers[selectedDealer].lines[-1001 - textId];
    return !out->empty();
  }
  // Prices of display positions 1 to 99; position 100 does not exist.
  if (textId <= -1 && textId >= -kCnfPositions) {
    if (!data.currency[0] || data.priceDate.year <= 0) return false;
    // The id gives the display position, not the item: -12 looks up position 12. An empty position
    // holds -1 and shows nothing.
    const int item = data.itemAtPosition[-textId];
    if (item < 0 || item >= data.itemCount) return false;
    *out = FormatDemoPrice(data.prices[item], data.currencyDecimals, data.locale.decimal, data.locale.thousand);
    return true;
  }
  return false;
}

void StartPageShow(PageShow& show, char family) {
  show.pages = DemoPageTable(family);
  show.slideShow = 1;
  show.current = 0;
  show.hasNextTime = 0;
}

int ShowDemoPage(PageShow& show, PageShowHost& host, int n, uint32_t now) {
  if (!show.slideShow || n < 0) return kDemoEnd;
  const int count = static_cast<int>(show.pages.size());
  // Leaving the dealer page closes its list, whichever page follows and also when the tour begins.
  if (show.current == kDealerPage && n != kDealerPage) host.CloseDealerList();
  if (n < count) {
    if (n == kDealerPage && !host.OpenDealerList()) {
      // No dealer data to show: the dealer page's own next page instead.
      const int next = show.pages[n].next;
      if (next == kDealerPage || next < 0) return next < 0 ? kDemoEnd : kDemoContinue;
      n = next;
    }
    show.current = n;
    const DemoPage& page = show.pages[n];
    show.hasNextTime = 0;
    host.EnableButtons(page.back >= 0, page.next >= 0);
    host.DrawPage(n);
    if (page.beep) host.Beep(page.beep);
    // A time of -20 sets the next page 2000 ticks ahead. A time of -1 sets none, so the page stays
    // until the user moves on.
    int time = page.time < -1 ? -page.time : page.time;
    if (page.time != -1) {
      show.hasNextTime = 1;
      show.nextTime = now + static_cast<uint32_t>(time) * 100u;
    }
    return kDemoContinue;
  }
  if (!host.HasTour()) return kDemoPagesDone;
  host.DestroyButtons();
  // From here on ShowDemoPage answers kDemoEnd, and ticks and buttons have no effect on the pages.
  show.slideShow = 0;
  host.StartTour(now);
  return kDemoTourBegins;
}

int PageShowTick(PageShow& show, PageShowHost& host, uint32_t now) {
  const int count = static_cast<int>(show.pages.size());
  // Pages with a time of 0 follow each other at once; a table that loops
  // that way still gives the program back its tick.
  for (int guard = 0; guard < 1000; ++guard) {
    if (!show.slideShow || !show.hasNextTime || !Reached(now, show.nextTime)) return kDemoContinue;
    if (show.current < 0 || show.current >= count) return kDemoContinue;
    DemoPage& page = show.pages[show.current];
    int following = show.current + 1;
    if (page.repeat > 0) {
      // With repeat 2 the page jumps twice, the counter going from 2 to 1 to 0. On the third pass
      // it clears the flag and moves on, so a later visit starts counting afresh.
      if (!page.loopFlag) {
        page.loopFlag = 1;
        page.loopCounter = page.repeat;
      }
      if (page.loopCounter > 0) {
        --page.loopCounter;
        // A negative jump is relative, so -2 on page 5 leads to page 3; otherwise it is the page
        // number itself.
        following = page.jump < 0 ? show.current + page.jump : page.jump;
      } else {
        page.loopFlag = 0;
      }
    }
    int result = ShowDemoPage(show, host, following, now);
    if (result != kDemoContinue) return result;
  }
  return kDemoContinue;
}

int PageShowNavigate(PageShow& show, PageShowHost& host, bool forward, uint32_t now) {
  if (!show.slideShow) return kDemoContinue;
  // Moving by hand restarts all repeats and turns times below -1 into -1, so those pages then wait
  // for the user. The table itself is changed, and this lasts until StartPageShow loads it again.
  for (DemoPage& p : show.pages) {
    p.loopFlag = 0;
    if (p.time < -1) p.time = -1;
  }
  const int count = static_cast<int>(show.pages.size());
  if (show.current < 0 || show.current >= count) return kDemoContinue;
  const int target = forward ? show.pages[show.current].next : show.pages[show.current].back;
  if (target < 0) return kDemoContinue;
  return ShowDemoPage(show, host, target, now);
}
