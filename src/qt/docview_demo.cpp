// A window showing a document view filled with sample content: mixed
// Chinese and Latin text, a search term, a wrapped jump, glyph items, a
// break and a picture. --screenshot FILE saves the window and quits.
#include <QApplication>
#include <QCommandLineParser>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "docview/docview.h"
#include "docview/dvstyle.h"
#include "qt/doc_view_widget.h"
#include "qt/gbk_qt.h"
#include "qt/qt_canvas.h"

using mireth::docview::TDocView;
using mireth::docview::TDVStyle;
using mireth::qt::DocViewWidget;
using mireth::qt::QStringToGbk;
using mireth::qt::QtPicture;

namespace {

// Every text given to the view passes through this, since the literals here are UTF-8 and the view
// is fed the strings QStringToGbk returns.
std::string G(const char* utf8) { return QStringToGbk(QString::fromUtf8(utf8)); }

// A stand-in for a glyph picture: a character drawn from strokes.
QImage GlyphImage(int variant) {
  // A new QImage's pixels are undefined, so the fill to transparent comes before any stroke; only
  // the strokes then cover the background when the glyph is drawn.
  QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(90, 30, 20), 2.2));
  p.drawLine(4, 6, 20, 6);
  p.drawLine(12, 2, 12, 21);
  // Odd variants get a second bar and a lower arc, even ones two diagonals, so glyphs 0 and 2 look
  // alike and 1 differs.
  if (variant % 2) {
    p.drawLine(4, 13, 20, 13);
    // Qt gives arc angles in sixteenths of a degree: start at 180° and sweep 180°, the lower half
    // of the ellipse.
    p.drawArc(QRect(5, 12, 14, 9), 180 * 16, 180 * 16);
  } else {
    p.drawLine(5, 20, 11, 12);
    p.drawLine(19, 20, 13, 12);
  }
  return img;
}

QImage PictureImage() {
  QImage img(260, 90, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 260, 90);
  g.setColorAt(0, QColor(250, 235, 190));
  g.setColorAt(1, QColor(190, 120, 60));
  // The gradient covers the whole rectangle, so no undefined pixel of the RGB32 image is left.
  p.fillRect(img.rect(), g);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(120, 40, 20), 3));
  p.setBrush(QColor(255, 250, 230));
  p.drawEllipse(QPoint(45, 45), 30, 30);
  // Each spoke is drawn after moving the origin to the hub at 45,45 and turning by i × 45°, eight
  // spokes in all; save/restore undo the turn so the next one starts unrotated.
  for (int i = 0; i < 8; ++i) {
    p.save();
    p.translate(45, 45);
    p.rotate(i * 45);
    p.drawLine(0, 8, 0, 28);
    p.restore();
  }
  p.setPen(QColor(60, 20, 10));
  QFont f("WenQuanYi Micro Hei");
  f.setPixelSize(18);
  p.setFont(f);
  p.drawText(QRect(80, 0, 180, 90), Qt::AlignCenter, QString::fromUtf8("法輪 Dharmacakra"));
  return img;
}

// The view keeps only pointers to the pictures, so glyphs (at least three of them) and picture
// must outlive it.
void FillDocument(TDocView& v, const std::vector<std::unique_ptr<QtPicture>>& glyphs,
                  const QtPicture& picture, int copies) {
  for (int n = 0; n < copies; ++n) {
    v.AddCenterLine(G("菩萨 Bodhisattva"), 1);
    v.AddTextFromNewLine(G("【菩萨】梵语 Bodhisattva 之略称，全称菩提萨埵，意译为觉有情、道众生。"
                           "指求无上菩提、利益众生之修行者。"),
                         6);
    v.Add(G("菩萨"), 3);
    v.Add(G("以上求菩提、下化众生为其本愿，修六波罗蜜，历经三大阿僧祇劫而成佛。"
            "The term combines bodhi (awakening) and sattva (being), a being set on awakening."),
          6);
    v.AddText(G("\r\n\r\n缺字："), 6);
    v.AddQz(G("[扌+力]"), glyphs[0].get());
    v.Add(G("与"), 6);
    v.AddQz(G("[口*力]"), glyphs[1].get());
    v.AddQz(G("[言*力]"), glyphs[2].get());
    v.Add(G("，见于古写本。"), 6);
    v.AddTextFromNewLine(G("参见："), 6);
    v.Add(G("菩提萨埵 Bodhisattva, the being of enlightenment who vows to save all sentient "
            "beings before entering nirvana"),
          4);
    v.Add(G("；"), 6);
    v.Add(G("摩诃萨"), 4);
    v.Add(G("。"), 6);
    v.AddBreak();
    v.AddPicture(&picture);
    v.AddTextFromNewLine(
        G("四弘誓愿：众生无边誓愿度，烦恼无尽誓愿断，法门无量誓愿学，佛道无上誓愿成。"), 6);
    v.AddCenterLine(G("——《佛学大辞典》"), 2);
    // A break goes between copies only, none after the last.
    if (n + 1 < copies) v.AddBreak();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser cli;
  cli.addHelpOption();
  QCommandLineOption shot("screenshot", "Save the window to FILE and quit.", "FILE");
  QCommandLineOption copies("copies", "Repeat the sample N times.", "N", "3");
  QCommandLineOption down("down", "Before the screenshot, press Down N times.", "N", "0");
  cli.addOption(shot);
  cli.addOption(down);
  cli.addOption(copies);
  cli.process(app);

  TDVStyle style;
  int content = style.AddTextStyle();  // 6, as the entry view adds it
  const std::string cjk = "WenQuanYi Micro Hei";
  // Styles 1 to 4 and the content style get the CJK font; style 1, used for the centred heading,
  // is larger.
  for (int s : {1, 2, 3, 4, content}) style.TextStyles[s].FontName = cjk;
  style.TextStyles[content].Size = 12;
  style.TextStyles[3].Size = 12;
  style.TextStyles[4].Size = 12;
  style.TextStyles[1].Size = 14;
  style.Width = 16;
  style.Height = 16;

  std::vector<std::unique_ptr<QtPicture>> glyphs;
  for (int i = 0; i < 3; ++i) glyphs.push_back(std::make_unique<QtPicture>(GlyphImage(i), true));
  QtPicture picture(PictureImage());

  // Declared after style, glyphs and picture, so the widget and its view are destroyed first and
  // never hold a pointer to a freed object.
  DocViewWidget w;
  w.setWindowTitle("Mireth document view");
  w.resize(560, 640);
  TDocView& v = w.View();
  v.SetStyle(&style);
  v.SetOnJump([&v, &w](int no) {
    QMessageBox::information(
        &w, "Jump",
        QString("Jump %1: %2").arg(no).arg(mireth::qt::GbkToQString(v.GetJumpString(no))));
  });
  // toInt gives 0 for text that is not a number; with max, a missing, bad, zero or negative count
  // still fills one copy.
  FillDocument(v, glyphs, picture, std::max(1, cli.value(copies).toInt()));
  w.show();
  v.Format();
  w.viewport()->update();

  if (cli.isSet(shot)) {
    QString file = cli.value(shot);
    int presses = cli.value(down).toInt();
    // file and presses are copied because they belong to the if block, which has ended when the
    // timer fires; with &w as context, the call is dropped if the window is gone.
    QTimer::singleShot(700, &w, [&w, &v, file, presses] {
      // Scrolling one line at a time, painting in between, moves the shown
      // content and repaints only the uncovered strips.
      for (int i = 0; i < presses; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &press);
        // Processing events after each key lets that scroll paint before the next one.
        QCoreApplication::processEvents();
      }
      // A drag over part of the first paragraph shows the selection.
      const auto& pcs = v.Pieces();
      // Only unscrolled, piece coordinates equal client coordinates, so they can be passed
      // straight to the mouse calls; size > 3 guards pcs[3].
      if (presses == 0 && pcs.size() > 3) {
        const auto& a = pcs[1];
        const auto& b = pcs[3];
        v.MouseDown(mireth::docview::MouseButton::kLeft, a.Left + 40, a.Top + 3);
        v.MouseMove(b.Left + b.Width / 2, b.Top + 3);
        v.MouseUp(mireth::docview::MouseButton::kLeft, b.Left + b.Width / 2, b.Top + 3);
      }
      // The second delay lets the drag's repaints reach the window before it is read.
      QTimer::singleShot(200, &w, [&w, file] {
        // What is on the screen, so that stale pixels after scrolling show;
        // a platform without a screen to read renders the widget afresh.
        QPixmap px = w.screen()->grabWindow(w.winId());
        if (px.isNull()) px = w.grab();
        bool ok = px.save(file);
        // exit makes app.exec return 0 if the file was written, else 1.
        QApplication::exit(ok ? 0 : 1);
      });
    });
  }
  return app.exec();
}
