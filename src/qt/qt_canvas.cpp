#include "qt/qt_canvas.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "qt/gbk_qt.h"

namespace mireth::qt {

using docview::TColor;

namespace {

// Advances are kept per GBK code (see GbkCharToUtf16) and summed; a piece's
// width is the rounded sum, so a fit count and the width of the fitted
// bytes always agree, and measuring stays linear in the bytes looked at.
constexpr float kUnknown = -1.0f;

inline unsigned CodeAt(std::string_view s, size_t i, size_t& len) {
  unsigned b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  if (i + 1 < s.size()) {
    len = 2;
    return b << 8 | static_cast<unsigned char>(s[i + 1]);
  }
  len = 1;
  return b << 8;
}

}  // namespace

struct QtCanvas::FontEntry {
  std::string name;
  int size = 0;
  uint8_t style = 0;
  uint8_t charset = 0;
  QFont font;
  std::unique_ptr<QFontMetricsF> fm;
  docview::FontMetrics metrics;
  std::vector<float> advance;
};

QColor ToQColor(TColor c, const QPalette& pal) {
  if (c == docview::clNone) return QColor();
  if (docview::IsSystemColor(c)) {
    switch (c & 0xFF) {
      case 1:
        return pal.color(QPalette::Window);
      case 5:
        return pal.color(QPalette::Base);
      case 8:
        return pal.color(QPalette::Text);
      case 13:
        return pal.color(QPalette::Highlight);
      case 14:
        return pal.color(QPalette::HighlightedText);
      case 0:
      case 4:
      case 15:
        return pal.color(QPalette::Button);
      case 16:
        return pal.color(QPalette::Dark);
      case 17:
        return pal.color(QPalette::Disabled, QPalette::Text);
      case 18:
        return pal.color(QPalette::ButtonText);
      case 20:
        return pal.color(QPalette::Light);
      case 23:
        return pal.color(QPalette::ToolTipText);
      case 24:
        return pal.color(QPalette::ToolTipBase);
      default:
        return pal.color(QPalette::Text);
    }
  }
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QtCanvas::QtCanvas(const QPaintDevice* device) {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    palette_ = app->palette();
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      screen_ppi_x_ = qRound(s->logicalDotsPerInchX());
      screen_ppi_y_ = qRound(s->logicalDotsPerInchY());
    }
  }
  if (screen_ppi_x_ <= 0) screen_ppi_x_ = 96;
  if (screen_ppi_y_ <= 0) screen_ppi_y_ = 96;
  device_ppi_x_ = device ? device->logicalDpiX() : screen_ppi_x_;
  device_ppi_y_ = device ? device->logicalDpiY() : screen_ppi_y_;
}

QtCanvas::~QtCanvas() = default;

void QtCanvas::SetPainter(QPainter* painter) {
  painter_ = painter;
  painter_font_ = nullptr;
}

void QtCanvas::SelectFont(std::string_view name, int size_pt, uint8_t style, uint8_t charset) {
  for (auto& f : fonts_) {
    if (f->size == size_pt && f->style == style && f->charset == charset && f->name == name) {
      current_ = f.get();
      return;
    }
  }
  auto f = std::make_unique<FontEntry>();
  f->name = std::string(name);
  f->size = size_pt;
  f->style = style;
  f->charset = charset;
  f->font = QFont(GbkToQString(name));
  // Points to pixels here, not by the paint device, so that measuring and
  // drawing agree on any device.
  f->font.setPixelSize(std::max(1, qRound(size_pt * device_ppi_y_ / 72.0)));
  f->font.setBold(style & docview::kFontBold);
  f->font.setItalic(style & docview::kFontItalic);
  f->font.setUnderline(style & docview::kFontUnderline);
  f->font.setStrikeOut(style & docview::kFontStrikeOut);
  // Widths are summed per character, so drawing must not kern or shape.
  f->font.setKerning(false);
  f->font.setStyleStrategy(QFont::PreferNoShaping);
  f->fm = std::make_unique<QFontMetricsF>(f->font);
  QFontMetrics im(f->font);
  f->metrics = {im.ascent(), im.descent(), std::max(0, im.leading())};
  f->advance.assign(0x10000, kUnknown);
  current_ = f.get();
  fonts_.push_back(std::move(f));
}

void QtCanvas::ClearFontCache() {
  current_ = nullptr;
  painter_font_ = nullptr;
  fonts_.clear();
}

QtCanvas::FontEntry& QtCanvas::Current() {
  if (!current_) SelectFont("Arial", 10, 0, docview::kDefaultCharset);
  return *current_;
}

QFont QtCanvas::CurrentFont() { return Current().font; }

double QtCanvas::CharAdvance(FontEntry& f, unsigned code) {
  float a = f.advance[code];
  if (a < 0) {
    a = static_cast<float>(f.fm->horizontalAdvance(QString(QChar(GbkCharToUtf16(code)))));
    if (a < 0) a = 0;
    f.advance[code] = a;
  }
  return a;
}

docview::FontMetrics QtCanvas::Metrics() { return Current().metrics; }

int QtCanvas::TextWidth(std::string_view text) {
  FontEntry& f = Current();
  double sum = 0;
  size_t len;
  for (size_t i = 0; i < text.size(); i += len) sum += CharAdvance(f, CodeAt(text, i, len));
  return static_cast<int>(std::lround(sum));
}

int QtCanvas::TextHeight(std::string_view) {
  const auto& m = Current().metrics;
  return m.ascent + m.descent;
}

size_t QtCanvas::FitBytes(std::string_view text, int width) {
  if (width <= 0) return 0;
  FontEntry& f = Current();
  double sum = 0;
  size_t i = 0, len;
  while (i < text.size()) {
    double next = sum + CharAdvance(f, CodeAt(text, i, len));
    if (std::lround(next) > width) break;
    sum = next;
    i += len;
  }
  return i;
}

void QtCanvas::DrawText(int x, int y, std::string_view text, TColor color, bool opaque,
                        TColor background) {
  if (!painter_) return;
  FontEntry& f = Current();
  if (opaque) {
    QColor bg = ToQColor(background, palette_);
    if (bg.isValid()) painter_->fillRect(QRect(x, y, TextWidth(text), TextHeight(text)), bg);
  }
  QColor fg = ToQColor(color, palette_);
  if (!fg.isValid()) return;
  if (painter_font_ != &f) {
    painter_->setFont(f.font);
    painter_font_ = &f;
  }
  painter_->setPen(fg);
  painter_->drawText(QPointF(x, y + f.metrics.ascent), GbkToQString(text));
}

void QtCanvas::FillRect(const docview::Rect& r, TColor color) {
  if (!painter_ || r.Empty()) return;
  QColor c = ToQColor(color, palette_);
  if (c.isValid()) painter_->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), c);
}

void QtCanvas::Line(int x1, int y1, int x2, int y2, TColor color) {
  if (!painter_) return;
  QColor c = ToQColor(color, palette_);
  if (!c.isValid()) return;
  // The end point is not drawn; straight lines become one-pixel fills.
  if (y1 == y2) {
    if (x1 != x2) painter_->fillRect(QRect(std::min(x1, x2 + 1), y1, std::abs(x2 - x1), 1), c);
  } else if (x1 == x2) {
    painter_->fillRect(QRect(x1, std::min(y1, y2 + 1), 1, std::abs(y2 - y1)), c);
  } else {
    painter_->setPen(c);
    painter_->drawLine(x1, y1, x2, y2);
  }
}

void QtCanvas::DrawPicture(int x, int y, const docview::Picture& pic) {
  auto* p = dynamic_cast<const QtPicture*>(&pic);
  if (painter_ && p) painter_->drawImage(QPoint(x, y), p->Image());
}

void QtCanvas::StretchPicture(const docview::Rect& r, const docview::Picture& pic) {
  auto* p = dynamic_cast<const QtPicture*>(&pic);
  if (painter_ && p && !r.Empty())
    painter_->drawImage(QRect(r.left, r.top, r.Width(), r.Height()), p->Image());
}

}  // namespace mireth::qt
