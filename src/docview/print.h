// Printing a document view: a hidden view that shares the shown view's
// items is laid out again for the printer's page, cut into pages, and any
// page is drawn onto the printer or into a bitmap at screen resolution.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/status.h"
#include "docview/docview.h"

namespace mireth::docview {

// The printer, as printing needs it. Texts are GBK.
class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // The printable area, in device pixels and in millimetres.
  virtual int PageWidthPx() = 0;
  virtual int PageHeightPx() = 0;
  virtual double PageWidthMM() = 0;
  virtual double PageHeightMM() = 0;
  // A canvas on the printer's settings for measuring: fonts at its resolution.
  virtual Canvas& MeasureCanvas() = 0;
  // Whether the printer makes copies itself, and its copies setting.
  virtual bool CanCopy() = 0;
  virtual int Copies() = 0;
  virtual void SetCopies(int copies) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual Status BeginDoc() = 0;
  virtual Status NewPage() = 0;
  virtual Status EndDoc() = 0;
  // The drawing canvas of the page being printed (between BeginDoc and EndDoc).
  virtual Canvas& PageCanvas() = 0;
};

// A bitmap at screen resolution with a canvas on it.
class BitmapPort {
 public:
  virtual ~BitmapPort() = default;
  virtual int Width() = 0;
  virtual int Height() = 0;
  virtual void SetSize(int width, int height) = 0;
  virtual Canvas& BitmapCanvas() = 0;
};

inline constexpr const char* kStyleNotAssignedMessage =
    "Style of printable TDocView component is not assigned";
inline constexpr const char* kInvalidPageNoMessage =
    "Invalid page number is specified for printing";

// One page: the document y (printer pixels) at the top of its text area and
// its first piece.
struct TDVPageInfo {
  int StartY = 0;
  int StartPieceNo = 0;
  bool operator==(const TDVPageInfo&) const = default;
};

enum class TDVPrintingStep { dvpsStarting, dvpsProceeding, dvpsFinished };
using TDVPrintingEvent = std::function<void(int page_completed, TDVPrintingStep step)>;

// The hidden view that is laid out for the page. Width and Height are the
// page's text area in printer pixels.
class TPrintableDV : public TDocView, private ViewHost {
 public:
  TPrintableDV();

  // Lays the view out on canvas for a text area of width x height device
  // pixels and cuts it into pages; returns the number of pages.
  int FormatPages(Canvas& canvas, int width, int height, const TDVPrintingEvent& on_formatting);
  // Draws page n (from 1) onto canvas, of any resolution, the margins in
  // printer pixels around the text area.
  Status DrawPage(int n, Canvas& canvas) const;
  void ClearPages();

  const std::vector<TDVPageInfo>& Pages() const { return pages_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const TScreenAndDevice& SaD() const { return sad_; }

  // Margins in printer pixels, set by the printing component.
  int LeftMarginPx = 0, RightMarginPx = 0, TopMarginPx = 0, BottomMarginPx = 0;

 private:
  void Paginate(const TDVPrintingEvent& on_formatting);

  // ViewHost: the page's text area, measured on the printer.
  int ClientWidth() override { return width_; }
  int ClientHeight() override { return height_; }
  Canvas& LayoutCanvas() override { return *canvas_; }
  void Invalidate(const Rect&) override {}
  void InvalidateAll() override {}
  void Update() override {}
  void ScrollContent(int, int) override {}
  void SetScrollBars(const ScrollBarState&, const ScrollBarState&) override {}
  void SetCursorShape(CursorShape) override {}
  void StartTimer(int) override {}
  void StopTimer() override {}
  void SetClipboardText(std::string_view) override {}

  Canvas* canvas_ = nullptr;
  int width_ = 0, height_ = 0;
  TScreenAndDevice sad_;
  std::vector<TDVPageInfo> pages_;
};

class TDVPrint {
 public:
  explicit TDVPrint(PrinterPort* printer) : printer_(printer) {}

  int LeftMarginMM = 20;
  int RightMarginMM = 20;
  int TopMarginMM = 20;
  int BottomMarginMM = 20;
  TDVPrintingEvent OnFormatting;
  TDVPrintingEvent OnSendingToPrinter;

  void Clear();
  // Shares view's items and takes its style; view must stay unchanged
  // until the last page is drawn.
  void AssignSource(const TDocView& view);
  // display_options: dvdoImages to lay pictures out; 0 leaves them out.
  // measure: pages of the printer's paper laid out on this canvas at its
  // own resolution (page images, whose text is drawn in the measures it
  // was laid out with); null lays out for the printer.
  int FormatPages(uint8_t display_options, Canvas* measure = nullptr);
  int GetPagesCount() const { return static_cast<int>(view_.Pages().size()); }
  Status Print(const std::string& title, int copies, bool collate);
  Status PrintPages(int first, int last, const std::string& title, int copies, bool collate);
  // Page n, margins included, at screen resolution on a white ground.
  Status MakePreview(int n, BitmapPort& bitmap);

  TPrintableDV& printable() { return view_; }

 private:
  PrinterPort* printer_;
  TPrintableDV view_;
};

}  // namespace mireth::docview
