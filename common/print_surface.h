// Where a driver's print job draws: a printer page seen through its
// measures, so the job's layout runs and is tested without a printer.
#pragma once

class PrintSurface {
 public:
  virtual ~PrintSurface() = default;
  virtual int DotsPerInchX() = 0;
  virtual int DotsPerInchY() = 0;
  virtual int PageWidth() = 0;
  virtual int PageHeight() = 0;
  virtual int TextWidth(const char* text) = 0;
  virtual int TextHeight(const char* text) = 0;
  virtual bool StartDocument(const char* name) = 0;
  virtual void StartPage() = 0;
  virtual void EndPage() = 0;
  virtual void EndDocument() = 0;
  virtual void DrawText(int x, int y, const char* text) = 0;
};
