#include "qt/doc_view_widget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "qt/gbk_qt.h"

namespace mireth::qt {

using docview::Key;
using docview::MouseButton;
using docview::ScrollCommand;

namespace {

bool ToButton(Qt::MouseButton b, MouseButton& out) {
  switch (b) {
    case Qt::LeftButton:
      out = MouseButton::kLeft;
      return true;
    case Qt::RightButton:
      out = MouseButton::kRight;
      return true;
    case Qt::MiddleButton:
      out = MouseButton::kMiddle;
      return true;
    default:
      return false;
  }
}

Key ToKey(int k) {
  switch (k) {
    case Qt::Key_PageUp:
      return Key::kPageUp;
    case Qt::Key_PageDown:
      return Key::kPageDown;
    case Qt::Key_Home:
      return Key::kHome;
    case Qt::Key_End:
      return Key::kEnd;
    case Qt::Key_Up:
      return Key::kUp;
    case Qt::Key_Down:
      return Key::kDown;
    case Qt::Key_Left:
      return Key::kLeft;
    case Qt::Key_Right:
      return Key::kRight;
    case Qt::Key_C:
      return Key::kC;
    case Qt::Key_Insert:
      return Key::kInsert;
    default:
      return Key::kOther;
  }
}

bool IsScrollKey(Key k) { return k != Key::kOther && k != Key::kC && k != Key::kInsert; }

bool IsCopyChord(const QKeyEvent* e) {
  return (e->modifiers() & Qt::ControlModifier) &&
         (e->key() == Qt::Key_C || e->key() == Qt::Key_Insert);
}

// A Qt scroll bar's maximum is its last position; the view's is the range.
void ApplyBar(QScrollBar* bar, const docview::ScrollBarState& s, int single_step) {
  int page = std::max(0, s.page);
  int last = std::max(s.min, s.max - page + 1);
  bar->setRange(s.min, last);
  bar->setPageStep(std::max(1, page));
  bar->setSingleStep(single_step);
  bar->setSliderPosition(std::clamp(s.pos, s.min, last));
  bar->setValue(bar->sliderPosition());
  bar->setEnabled(s.enabled);
}

}  // namespace

DocViewWidget::DocViewWidget(QWidget* parent) : QAbstractScrollArea(parent) {
  // The view paints every pixel it is asked for; nothing is erased first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  viewport()->setMouseTracking(true);
  viewport()->setCursor(Qt::IBeamCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Bars are disabled, not hidden, when there is nothing to scroll.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this](int a) { BarAction(true, a); });
  connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this](int a) { BarAction(false, a); });
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] { view_->TimerTick(); });
  view_ = std::make_unique<docview::TDocView>();
  view_->SetHost(this);
}

DocViewWidget::~DocViewWidget() {
  // The view may still call its host while it is torn down.
  view_.reset();
}

int DocViewWidget::ClientWidth() { return viewport()->width(); }
int DocViewWidget::ClientHeight() { return viewport()->height(); }

void DocViewWidget::Invalidate(const docview::Rect& r) {
  if (!r.Empty()) viewport()->update(QRect(r.left, r.top, r.Width(), r.Height()));
}

void DocViewWidget::InvalidateAll() { viewport()->update(); }

// Marked areas are painted as soon as the current event has been handled;
// painting here as well would only draw the same pixels twice.
void DocViewWidget::Update() {}

void DocViewWidget::ScrollContent(int dx, int dy) { viewport()->scroll(dx, dy); }

void DocViewWidget::SetScrollBars(const docview::ScrollBarState& v,
                                  const docview::ScrollBarState& h) {
  Qt::ScrollBarPolicy vp = v.visible ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  if (verticalScrollBarPolicy() != vp) setVerticalScrollBarPolicy(vp);
  ApplyBar(verticalScrollBar(), v, 1);
  ApplyBar(horizontalScrollBar(), h, std::max(1, view_ ? view_->VSmallStep() : 10));
  if (view_) {
    verticalScrollBar()->setTracking(view_->Tracking());
    horizontalScrollBar()->setTracking(view_->Tracking());
  }
}

void DocViewWidget::BarAction(bool vertical, int action) {
  QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
  ScrollCommand cmd;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      cmd = ScrollCommand::kLineDown;
      break;
    case QAbstractSlider::SliderSingleStepSub:
      cmd = ScrollCommand::kLineUp;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      cmd = ScrollCommand::kPageDown;
      break;
    case QAbstractSlider::SliderPageStepSub:
      cmd = ScrollCommand::kPageUp;
      break;
    case QAbstractSlider::SliderToMinimum:
      cmd = ScrollCommand::kTop;
      break;
    case QAbstractSlider::SliderToMaximum:
      cmd = ScrollCommand::kBottom;
      break;
    case QAbstractSlider::SliderMove:
      cmd = bar->isSliderDown() ? ScrollCommand::kThumbTrack : ScrollCommand::kThumbPosition;
      break;
    default:
      return;
  }
  int pos = bar->sliderPosition();
  if (vertical)
    view_->VScroll(cmd, pos);
  else
    view_->HScroll(cmd, pos);
  // The view decides where it went; the bar's own step is overruled.
  bar->setSliderPosition(vertical ? view_->VPos() : view_->HPos());
}

void DocViewWidget::SetCursorShape(docview::CursorShape shape) {
  if (shape == cursor_) return;
  cursor_ = shape;
  viewport()->setCursor(shape == docview::CursorShape::kJump ? Qt::PointingHandCursor
                                                             : Qt::IBeamCursor);
}

void DocViewWidget::StartTimer(int ms) { timer_.start(ms); }
void DocViewWidget::StopTimer() { timer_.stop(); }

void DocViewWidget::SetClipboardText(std::string_view text) {
  // Linux text separates lines with LF alone; glyph codes give their
  // characters.
  QString s = QString::fromStdString(glyph::ToUtf8WithCodes(text, glyph::CodeUse::kAll, code_map));
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QGuiApplication::clipboard()->setText(s);
}

bool DocViewWidget::event(QEvent* e) {
  // Copy must reach the view before a window-wide Ctrl+C shortcut does.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (IsCopyChord(k) && view_->SelectionExists()) {
      e->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

bool DocViewWidget::viewportEvent(QEvent* e) {
  switch (e->type()) {
    case QEvent::Leave:
      view_->MouseLeave();
      break;
    case QEvent::Resize: {
      bool r = QAbstractScrollArea::viewportEvent(e);
      view_->Resized();
      return r;
    }
    default:
      break;
  }
  return QAbstractScrollArea::viewportEvent(e);
}

void DocViewWidget::scrollContentsBy(int, int) {
  // The view scrolls its content itself (ScrollContent).
}

void DocViewWidget::paintEvent(QPaintEvent* e) {
  QPainter screen(viewport());
  canvas_.SetPalette(palette());
  const QRegion& region = e->region();
  if (region.rectCount() <= 4) {
    for (const QRect& r : region) PaintArea(screen, r, true);
  } else {
    PaintArea(screen, region.boundingRect(), false);
  }
}

void DocViewWidget::PaintArea(QPainter& screen, const QRect& r, bool whole) {
  if (r.isEmpty()) return;
  // The widget's backing store is already the off-screen bitmap that reaches
  // the screen in one piece: the view draws straight into it, clipped to the
  // area, instead of into a second bitmap that would only be copied over.
  // Text goes straight into its pixels only where all of the area is being
  // repainted: elsewhere in a bounding rectangle the old text still stands.
  screen.setClipRect(r);
  canvas_.SetPainter(&screen, r.topLeft(), whole ? r : QRect());
  view_->Paint(canvas_, docview::Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
  canvas_.SetPainter(nullptr);
}

void DocViewWidget::mousePressEvent(QMouseEvent* e) {
  MouseButton b;
  if (!ToButton(e->button(), b)) return QAbstractScrollArea::mousePressEvent(e);
  setFocus(Qt::MouseFocusReason);
  QPoint p = e->position().toPoint();
  view_->MouseDown(b, p.x(), p.y());
  e->accept();
}

void DocViewWidget::mouseMoveEvent(QMouseEvent* e) {
  QPoint p = e->position().toPoint();
  view_->MouseMove(p.x(), p.y());
  e->accept();
}

void DocViewWidget::mouseReleaseEvent(QMouseEvent* e) {
  MouseButton b;
  if (!ToButton(e->button(), b)) return QAbstractScrollArea::mouseReleaseEvent(e);
  QPoint p = e->position().toPoint();
  view_->MouseUp(b, p.x(), p.y());
  e->accept();
}

// Qt replaces the second press by the double click; the view sees both, the
// double click first, as on the desktop the view was designed for.
void DocViewWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  MouseButton b;
  if (!ToButton(e->button(), b)) return QAbstractScrollArea::mouseDoubleClickEvent(e);
  QPoint p = e->position().toPoint();
  if (b == MouseButton::kLeft) view_->DblClick();
  view_->MouseDown(b, p.x(), p.y());
  e->accept();
}

void DocViewWidget::keyPressEvent(QKeyEvent* e) {
  Key k = ToKey(e->key());
  bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (view_->KeyDown(k, ctrl) || IsScrollKey(k)) {
    e->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(e);
}

}  // namespace mireth::qt
