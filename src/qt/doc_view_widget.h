// The document view's window: shows a TDocView, forwards pointer, key,
// scroll bar and resize events to it, and carries out what it asks of the
// screen (repaints, scrolling, scroll bars, cursor, timer, clipboard).
#pragma once

#include <QAbstractScrollArea>
#include <QTimer>
#include <memory>

#include "base/glyph_code.h"
#include "docview/docview.h"
#include "qt/qt_canvas.h"

namespace mireth::qt {

class DocViewWidget : public QAbstractScrollArea, public docview::ViewHost {
  Q_OBJECT

 public:
  explicit DocViewWidget(QWidget* parent = nullptr);
  ~DocViewWidget() override;

  docview::TDocView& View() { return *view_; }
  QtCanvas& Canvas() { return canvas_; }

  // ViewHost
  int ClientWidth() override;
  int ClientHeight() override;
  docview::Canvas& LayoutCanvas() override { return canvas_; }
  void Invalidate(const docview::Rect& r) override;
  void InvalidateAll() override;
  void Update() override;
  void ScrollContent(int dx, int dy) override;
  void SetScrollBars(const docview::ScrollBarState& vertical,
                     const docview::ScrollBarState& horizontal) override;
  void SetCursorShape(docview::CursorShape shape) override;
  void StartTimer(int ms) override;
  void StopTimer() override;
  void SetClipboardText(std::string_view text) override;
  // Codes of the glyph table that copy gives as characters; not owned.
  const glyph::CodeMap* code_map = nullptr;

 protected:
  bool event(QEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void BarAction(bool vertical, int action);
  // whole: every pixel of r is being repainted.
  void PaintArea(QPainter& screen, const QRect& r, bool whole);

  QtCanvas canvas_;
  std::unique_ptr<docview::TDocView> view_;
  QTimer timer_;
  docview::CursorShape cursor_ = docview::CursorShape::kIBeam;
};

}  // namespace mireth::qt
