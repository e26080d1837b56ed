// The family K library's data-point questions reach the user: a value
// outside its limits is refused with a warning box, and a change that would
// limit dependent values is asked about first.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "drivers/family_k/data_points.h"
#include "drivers/family_k/point_names.h"
#include "tests/win/box_answers.h"

namespace {

int __stdcall Texts(int id, char* buffer, int size) {
  snprintf(buffer, static_cast<size_t>(size), "text %d", id);
  return 1;
}

DataPoint* Find(const char* name) {
  struct Table {
    DataPoint* rows;
    int n;
  } tables[] = {{LiveTable(), kLiveRows}, {DailyTable(), kDailyRows}, {ParameterTable(), kParameterRows}};
  for (const Table& t : tables)
    for (int i = 0; i < t.n; ++i)
      if (!strcmp(t.rows[i].name, name)) return &t.rows[i];
  return nullptr;
}

TEST(FamilyKPrompts, LimitsAreWarnedAboutAndDependentsAskedFor) {
  ResetDataPoints();
  SetDriverTexts(&Texts);
  vt_test::BoxAnswers boxes;
  // The mains frequency is kept within its limits: 70 Hz is refused.
  DataPoint* fn = Find("FN");
  ASSERT_NE(fn, nullptr);
  fn->raw = 5000;
  EXPECT_EQ(SetDataPointValue(fn, 70.0), 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "text 27610");
  EXPECT_EQ(boxes.boxes[0].caption, "text 27611");
  // A voltage ratio that leaves the nominal voltage below its minimum: the
  // user is asked; "no" keeps the old ratio, "yes" takes the new one.
  DataPoint* ur = Find("UR");
  DataPoint* un = Find("UN");
  ASSERT_NE(ur, nullptr);
  ASSERT_NE(un, nullptr);
  ur->raw = 100;
  RefreshScaling();
  un->raw = 1;
  FormatDataPoint(un, false);
  boxes.answers = {IDNO};
  EXPECT_EQ(SetDataPointValue(ur, 1000.0), 0);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, "text 27612");
  boxes.answers = {IDYES};
  EXPECT_EQ(SetDataPointValue(ur, 1000.0), 1);
  EXPECT_EQ(boxes.boxes.size(), 3u);
  SetDriverTexts(nullptr);
  ResetDataPoints();
}

}  // namespace
