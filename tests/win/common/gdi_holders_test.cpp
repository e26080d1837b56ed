// The GDI holders on a real memory device context: what they give back and
// when, also on an early exit.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/win/gdi_holders.h"

namespace {

TEST(GdiHolders, ASelectionIsUndoneAndTheOwnedObjectDeletedAfterIt) {
  MemoryDC memory(nullptr);
  ASSERT_TRUE(memory);
  HGDIOBJ before = GetCurrentObject(memory.get(), OBJ_PEN);
  HPEN pen = nullptr;
  {
    // The owner is declared before the selection, so at the closing brace the selection is
    // destroyed first. In the other order the pen would be deleted while still selected.
    OwnedPen owned(CreatePen(PS_SOLID, 3, RGB(1, 2, 3)));
    pen = owned.get();
    ASSERT_NE(pen, nullptr);
    SelectedObject selected(memory.get(), owned.get());
    EXPECT_EQ(GetCurrentObject(memory.get(), OBJ_PEN), pen);
  }
  EXPECT_EQ(GetCurrentObject(memory.get(), OBJ_PEN), before);
  EXPECT_EQ(GetObjectType(pen), 0u);  // deleted: it was no longer selected
}

TEST(GdiHolders, ReleasedObjectsAndNullSelectionsAreLeftAlone) {
  HBRUSH kept = nullptr;
  {
    OwnedBrush brush(CreateSolidBrush(RGB(9, 9, 9)));
    kept = brush.Release();
  }
  EXPECT_EQ(GetObjectType(kept), static_cast<DWORD>(OBJ_BRUSH));
  // Release gave up ownership, so the brush outlived its holder and the test has to delete it.
  DeleteObject(kept);

  MemoryDC memory(nullptr);
  // Noted before the null selection, to show that neither making nor ending it changes the font.
  HGDIOBJ font = GetCurrentObject(memory.get(), OBJ_FONT);
  { SelectedObject none(memory.get(), nullptr); }
  EXPECT_EQ(GetCurrentObject(memory.get(), OBJ_FONT), font);
}

TEST(GdiHolders, ResetDeletesTheFormerObject) {
  OwnedBitmap bitmap(CreateBitmap(4, 4, 1, 1, nullptr));
  HBITMAP first = bitmap.get();
  // The old handle is noted beforehand, because after Reset the holder gives out just the new one.
  bitmap.Reset(CreateBitmap(2, 2, 1, 1, nullptr));
  EXPECT_EQ(GetObjectType(first), 0u);
  EXPECT_EQ(GetObjectType(bitmap.get()), static_cast<DWORD>(OBJ_BITMAP));
}

}  // namespace
