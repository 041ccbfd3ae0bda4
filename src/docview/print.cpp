/*
 * Lays a document out again for a printer page, cuts it into pages and draws any page onto a
 * printer or a preview bitmap. TPrintableDV is its own view host, so layout sees only the text
 * area size and the canvas that FormatPages sets for the duration of Format. FormatPages stores
 * the measuring resolutions in sad_, and DrawPage later scales every printer-pixel coordinate from
 * them to the target canvas. TDVPrint turns millimetre margins into pixels and drives the calls in
 * order: AssignSource, FormatPages, then Print, PrintPages or MakePreview, which need pages_ to be
 * filled.
 */
#include "docview/print.h"

#include <algorithm>
#include <cmath>

#include "docview/piece_painter.h"

namespace mireth::docview {
namespace {

// Rounds to the nearest pixel, and a page of zero or negative size gives 0 rather than dividing by
// it; for example, 20 mm on a 1000-pixel, 200-mm page gives lround(20*1000/200) = 100.
int MmToPx(int mm, int px, double page_mm) {
  if (page_mm <= 0) return 0;
  return static_cast<int>(std::lround(mm * static_cast<double>(px) / page_mm));
}

// An unset std::function is skipped, so both events are optional.
void Raise(const TDVPrintingEvent& e, int page, TDVPrintingStep step) {
  if (e) e(page, step);
}

}  // namespace

// With itself as host, layout reads width_, height_ and canvas_ through the ViewHost overrides,
// and all repaint, scroll and timer requests do nothing.
TPrintableDV::TPrintableDV() {
  SetVScrollVisible(false);
  SetHost(this);
}

void TPrintableDV::ClearPages() { pages_.clear(); }

int TPrintableDV::FormatPages(Canvas& canvas, int width, int height,
                              const TDVPrintingEvent& on_formatting) {
  Raise(on_formatting, 0, TDVPrintingStep::dvpsStarting);
  // LayoutCanvas dereferences canvas_, so it must point at canvas while Format runs; it is reset
  // afterwards, so no layout may happen outside this call.
  canvas_ = &canvas;
  width_ = width;
  height_ = height;
  Format();
  InfoAboutSaD(sad_, canvas);
  // The left margin scaled from screen to device resolution: 5 screen pixels at half the device's
  // resolution become 10.
  sad_.LeftMarginDev = MulDiv(LeftMargin(), sad_.DevicePpiX, sad_.ScreenPpiX);
  canvas_ = nullptr;
  Paginate(on_formatting);
  return static_cast<int>(pages_.size());
}

void TPrintableDV::Paginate(const TDVPrintingEvent& on_formatting) {
  pages_.clear();
  const auto& pieces = Pieces();
  const int n = static_cast<int>(pieces.size());
  if (n == 0) return;
  pages_.push_back({0, 0});
  Raise(on_formatting, 0, TDVPrintingStep::dvpsProceeding);
  // Bottom of a piece in document y, printer pixels.
  auto bottom = [&](int i) { return pieces[i].Top + pieces[i].Height; };
  int i = 0;
  while (i < n) {
    const TDVPageInfo cur = pages_.back();
    // A piece fits when its bottom is within the current page's text area: with height_ 800, a
    // piece at Top 790 and Height 27 ends at 817 and does not fit on the first page.
    if (bottom(i) <= cur.StartY + height_) {
      ++i;
      continue;
    }
    // The line of piece i moves whole to the next page.
    int d = i;
    while (d > 0 && bottom(d - 1) > pieces[i].Top) --d;
    // A line taller than a page (or one that began before this page, when
    // the page itself began inside a tall line) cannot move whole: the page
    // keeps what it has and the next begins after its first piece, so the
    // walk always moves on.
    if (d <= cur.StartPieceNo) d = cur.StartPieceNo + 1;
    // Only reached when the forced step passes the last piece, which leaves it on the current
    // page.
    if (d >= n) break;
    // The page starts at the highest top among the pieces sharing d's line, so a glyph that raises
    // the line is not cut off.
    int start_y = pieces[d].Top;
    for (int k = d + 1; k < n && pieces[k].Top < bottom(d); ++k)
      start_y = std::min(start_y, pieces[k].Top);
    // Reports the number of pages completed before this one is added.
    Raise(on_formatting, static_cast<int>(pages_.size()), TDVPrintingStep::dvpsProceeding);
    pages_.push_back({start_y, d});
    // Piece d is tested again against the new page, so a page never ends up empty.
    i = d;
  }
  int count = static_cast<int>(pages_.size());
  Raise(on_formatting, count, TDVPrintingStep::dvpsProceeding);
  Raise(on_formatting, count, TDVPrintingStep::dvpsFinished);
}

Status TPrintableDV::DrawPage(int n, Canvas& canvas) const {
  const TDVStyle* style = Style();
  if (!style) return Status::InvalidArgument(kStyleNotAssignedMessage);
  if (n < 1 || n > static_cast<int>(pages_.size()))
    return Status::InvalidArgument(kInvalidPageNoMessage);
  TScreenAndDevice c;
  InfoAboutSaD(c, canvas);
  // Printer pixels to the canvas's.
  auto X = [&](int v) { return MulDiv(v, c.DevicePpiX, sad_.DevicePpiX); };
  // Printer pixels to canvas pixels; on a canvas at half the printer's resolution a 100-pixel
  // margin becomes 50.
  auto Y = [&](int v) { return MulDiv(v, c.DevicePpiY, sad_.DevicePpiY); };
  canvas.FillRect(
      Rect{X(LeftMarginPx), Y(TopMarginPx), X(LeftMarginPx + width_), Y(TopMarginPx + height_)},
      style->Color);
  const TDVPageInfo& page = pages_[static_cast<size_t>(n - 1)];
  // Pieces up to the next page's first piece, or to the end on the last page.
  int end = n < static_cast<int>(pages_.size()) ? pages_[static_cast<size_t>(n)].StartPieceNo
                                                : static_cast<int>(Pieces().size());
  // The pieces are in printer pixels, the page's text area at the margins.
  PieceFrame frame;
  frame.origin_x = LeftMarginPx;
  // Shifts document y so that the page's StartY lands on the top margin.
  frame.origin_y = TopMarginPx - page.StartY;
  frame.num_x = c.DevicePpiX;
  frame.den_x = sad_.DevicePpiX;
  frame.num_y = c.DevicePpiY;
  frame.den_y = sad_.DevicePpiY;
  frame.layout = sad_;
  frame.right_edge = width_;
  frame.right_margin = RightMargin();
  frame.scale_pictures = true;
  const TPiecePainter painter(canvas, *style, frame);
  for (int p = page.StartPieceNo; p < end; ++p) painter.Paint(Pieces(), p, Items());
  return Status::Ok();
}

void TDVPrint::Clear() {
  view_.Clear();
  view_.ClearPages();
}

void TDVPrint::AssignSource(const TDocView& view) {
  view_.ShareItemsOf(view);
  view_.ClearPages();
  view_.SetStyle(view.Style());
  view_.SetLineBreakRule(view.LineBreakRule());
}

int TDVPrint::FormatPages(uint8_t display_options, Canvas* measure) {
  view_.SetDisplayOptions(display_options);
  int pw = printer_->PageWidthPx(), ph = printer_->PageHeightPx();
  if (measure) {
    // The same paper in the canvas's pixels.
    Canvas& on_printer = printer_->MeasureCanvas();
    // The page size is rescaled from the printer's resolution to the measuring canvas's, so layout
    // and margins use that canvas's pixels.
    pw = MulDiv(pw, measure->DevicePpiX(), on_printer.DevicePpiX());
    ph = MulDiv(ph, measure->DevicePpiY(), on_printer.DevicePpiY());
  }
  const double wmm = printer_->PageWidthMM(), hmm = printer_->PageHeightMM();
  view_.LeftMarginPx = MmToPx(LeftMarginMM, pw, wmm);
  view_.RightMarginPx = MmToPx(RightMarginMM, pw, wmm);
  view_.TopMarginPx = MmToPx(TopMarginMM, ph, hmm);
  view_.BottomMarginPx = MmToPx(BottomMarginMM, ph, hmm);
  // The text area is what is left of the page after both margins.
  int width = pw - view_.LeftMarginPx - view_.RightMarginPx;
  int height = ph - view_.TopMarginPx - view_.BottomMarginPx;
  return view_.FormatPages(measure ? *measure : printer_->MeasureCanvas(), width, height,
                           OnFormatting);
}

Status TDVPrint::Print(const std::string& title, int copies, bool collate) {
  // Nothing to print (a document of pictures printed without them) starts
  // no job, rather than send the printer an empty one.
  if (GetPagesCount() == 0) return Status::Ok();
  return PrintPages(1, GetPagesCount(), title, copies, collate);
}

Status TDVPrint::PrintPages(int first, int last, const std::string& title, int copies,
                            bool collate) {
  if (!view_.Style()) return Status::InvalidArgument(kStyleNotAssignedMessage);
  // Checked before the job starts, so a bad range prints nothing at all.
  if (first < 1 || last > GetPagesCount() || first > last)
    return Status::InvalidArgument(kInvalidPageNoMessage);
  // A copies value below 1 prints once.
  copies = std::max(copies, 1);
  Raise(OnSendingToPrinter, 0, TDVPrintingStep::dvpsStarting);
  printer_->SetTitle(title);
  const int saved_copies = printer_->Copies();
  int reps = 1;
  // A printer that copies by itself gets the count and the job is sent once; otherwise every page
  // is sent copies times.
  if (printer_->CanCopy()) {
    printer_->SetCopies(copies);
  } else {
    printer_->SetCopies(1);
    reps = copies;
  }
  // EndDoc and the restoring of copies only follow a started job, and a failed BeginDoc draws no
  // page.
  Status s = printer_->BeginDoc();
  if (s.ok()) {
    const int pages = last - first + 1;
    const int sheets = pages * reps;
    for (int k = 0; k < sheets && s.ok(); ++k) {
      // Collated: the whole range per repetition; else each page repeated.
      int page = collate ? first + k % pages : first + k / reps;
      s = view_.DrawPage(page, printer_->PageCanvas());
      if (!s.ok()) break;
      Raise(OnSendingToPrinter, page, TDVPrintingStep::dvpsProceeding);
      if (k + 1 < sheets) s = printer_->NewPage();
    }
    // The job is ended even after a failed page, and the first error is the one returned.
    Status end = printer_->EndDoc();
    if (s.ok()) s = end;
  }
  // The printer's own copies setting is restored whether or not the job succeeded.
  printer_->SetCopies(saved_copies);
  Raise(OnSendingToPrinter, 0, TDVPrintingStep::dvpsFinished);
  return s;
}

Status TDVPrint::MakePreview(int n, BitmapPort& bitmap) {
  const TScreenAndDevice& s = view_.SaD();
  // The whole page, margins included, scaled from device to screen pixels.
  int w =
      MulDiv(view_.Width() + view_.LeftMarginPx + view_.RightMarginPx, s.ScreenPpiX, s.DevicePpiX);
  int h =
      MulDiv(view_.Height() + view_.TopMarginPx + view_.BottomMarginPx, s.ScreenPpiY, s.DevicePpiY);
  // The bitmap is resized only when its size differs, so repeated previews reuse it.
  if (bitmap.Width() != w || bitmap.Height() != h) bitmap.SetSize(w, h);
  bitmap.BitmapCanvas().FillRect(Rect{0, 0, w, h}, clWhite);
  return view_.DrawPage(n, bitmap.BitmapCanvas());
}

}  // namespace mireth::docview
