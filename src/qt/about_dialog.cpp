/*
 * Builds the About box: a fixed-size dialog with its controls at fixed pixel positions, a drawn
 * logo, a standard info icon, and labels whose GBK texts come from MakeAboutTexts together with
 * the machine's computer name, user name and system version. The web label works as a link: the
 * dialog filters its events, so a mouse release asks DesktopOpen to open the label's text as an
 * address, and if that fails, on_open_failed is called when it is set. OK closes the dialog with
 * accept.
 */
#include "qt/about_dialog.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include "qt/gbk_qt.h"
#include "qt/qt_print.h"
#include "ui/about.h"

namespace mireth::qt {
namespace {

// Makes a child label with a pixel font size and a WindowText colour set in its palette, at x, y;
// its size is set later by adjustSize once its text is known.
QLabel* Place(QWidget* parent, int x, int y, int px, const QColor& color, bool bold = false) {
  auto* l = new QLabel(parent);
  QFont f = l->font();
  f.setPixelSize(px);
  f.setBold(bold);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  l->move(x, y);
  return l;
}

// The product's logo: its name set in the window's font, on nothing.
QPixmap Logo() {
  // 240 by 47, the same size as the geometry of the label that shows it, so the logo is not
  // scaled.
  QPixmap pm(240, 47);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  QFont f;
  f.setPixelSize(34);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(0x80, 0x20, 0x20));
  p.drawText(pm.rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Mireth"));
  return pm;
}

}  // namespace

AboutDialog::AboutDialog(const std::string& version_text, QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(312, 227);

  auto* image1 = new QLabel(this);
  image1->setGeometry(56, 12, 240, 47);
  image1->setPixmap(Logo());
  auto* image2 = new QLabel(this);
  image2->setGeometry(16, 16, 32, 32);
  image2->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(32, 32));

  label1_ = Place(this, 24, 64, 19, Qt::black);
  label3_ = Place(this, 24, 100, 16, Qt::black);
  label2_ = Place(this, 24, 128, 13, Qt::blue, true);
  label2_->setCursor(Qt::PointingHandCursor);
  auto* bevel = new QFrame(this);
  bevel->setGeometry(4, 152, 300, 3);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  label4_ = Place(this, 12, 160, 12, palette().color(QPalette::WindowText));
  label5_ = Place(this, 12, 184, 12, palette().color(QPalette::WindowText));
  label6_ = Place(this, 12, 208, 12, palette().color(QPalette::WindowText));
  button1_ = new QPushButton(this);
  button1_->setGeometry(220, 160, 75, 25);
  connect(button1_, &QPushButton::clicked, this, &QDialog::accept);

  AboutTexts t =
      MakeAboutTexts(version_text, GetComputerNameText(), GetUserNameText(), GetOsVersionText());
  setWindowTitle(GbkToQString(t.caption));
  button1_->setText(GbkToQString(t.ok));
  label1_->setText(GbkToQString(t.version));
  label2_->setText(GbkToQString(t.web));
  label3_->setText(GbkToQString(t.maker));
  label4_->setText(GbkToQString(t.computer));
  label5_->setText(GbkToQString(t.user));
  label6_->setText(GbkToQString(t.os));
  // The labels were created before they had text, so each is resized to fit its text here.
  for (QLabel* l : {label1_, label2_, label3_, label4_, label5_, label6_}) l->adjustSize();
  label2_->installEventFilter(this);
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* e) {
  // Only a release counts as a click, and it is consumed even when opening fails, so the label
  // gets no other handling for it.
  if (watched == label2_ && e->type() == QEvent::MouseButtonRelease) {
    if (!DesktopOpen(QUrl(label2_->text())) && on_open_failed) on_open_failed(label2_->text());
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

}  // namespace mireth::qt
