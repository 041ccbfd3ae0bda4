/*
 * Adapts Qt printing and file output to the docview and app ports. QtPrinter works on a QPrinter
 * it is given: page sizes come from its page layout, a measuring canvas is rebuilt on each
 * request, and BeginDoc opens one QPainter that the page canvas draws through until EndDoc closes
 * it, with NewPage between pages. QtBitmap keeps a white RGB32 QImage whose painter opens on the
 * first BitmapCanvas call and closes on Image or SetSize. QtOutput runs the print and save
 * dialogs, or the hooks that stand in for them, and writes bitmaps as BMP files.
 */
#include "qt/qt_print.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "qt/gbk_qt.h"

namespace mireth::qt {

QtPrinter::~QtPrinter() {
  // Ends a job still open, for example after a successful BeginDoc with no EndDoc, before the
  // painter is destroyed.
  if (painter_ && painter_->isActive()) painter_->end();
}

int QtPrinter::PageWidthPx() {
  // paintRectPixels is the printable area inside the margins, in device pixels at the printer's
  // resolution, so PageWidthPx divided by PageWidthMM gives pixels per millimetre.
  return printer_->pageLayout().paintRectPixels(printer_->resolution()).width();
}

int QtPrinter::PageHeightPx() {
  return printer_->pageLayout().paintRectPixels(printer_->resolution()).height();
}

double QtPrinter::PageWidthMM() {
  return printer_->pageLayout().paintRect(QPageLayout::Millimeter).width();
}

double QtPrinter::PageHeightMM() {
  return printer_->pageLayout().paintRect(QPageLayout::Millimeter).height();
}

docview::Canvas& QtPrinter::MeasureCanvas() {
  // Made anew: the dialog may have chosen another printer or resolution.
  measure_ = std::make_unique<QtCanvas>(printer_);
  return *measure_;
}

bool QtPrinter::CanCopy() { return printer_->supportsMultipleCopies(); }

int QtPrinter::Copies() { return printer_->copyCount(); }

void QtPrinter::SetCopies(int copies) { printer_->setCopyCount(copies); }

void QtPrinter::SetTitle(const std::string& title) { printer_->setDocName(GbkToQString(title)); }

Status QtPrinter::BeginDoc() {
  painter_ = std::make_unique<QPainter>();
  // On failure the painter is dropped, so a later EndDoc finds none and reports an error; the
  // message names the output file when printing to a file, otherwise the printer.
  if (!painter_->begin(printer_)) {
    painter_.reset();
    QString where =
        printer_->outputFileName().isEmpty() ? printer_->printerName() : printer_->outputFileName();
    return Status::IOError("The printer could not start the print job: " + where.toStdString());
  }
  // PageCanvas dereferences this pointer, so it may be used only between a successful BeginDoc and
  // EndDoc.
  page_canvas_ = std::make_unique<QtCanvas>(printer_);
  page_canvas_->SetPainter(painter_.get());
  return Status::Ok();
}

Status QtPrinter::NewPage() {
  if (!printer_->newPage()) return Status::IOError("The printer could not start a new page");
  return Status::Ok();
}

Status QtPrinter::EndDoc() {
  // The canvas goes before the painter it points at.
  page_canvas_.reset();
  // False both when there is no painter (BeginDoc never ran or failed) and when ending the job
  // fails.
  bool ok = painter_ && painter_->end();
  painter_.reset();
  if (!ok) return Status::IOError("The printer could not finish the print job");
  return Status::Ok();
}

QtBitmap::QtBitmap() : canvas_(nullptr) {}

void QtBitmap::SetSize(int width, int height) {
  // The old image is about to be replaced, so its painter must stop first; BitmapCanvas reopens it
  // on the new image.
  if (painter_.isActive()) painter_.end();
  // At least 1×1 so the image is never null: SetSize(0, 40) makes a 1×40 image.
  image_ = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  image_.fill(Qt::white);
}

docview::Canvas& QtBitmap::BitmapCanvas() {
  // Opens lazily, on the first request after construction, SetSize or Image.
  if (!painter_.isActive() && !image_.isNull()) {
    painter_.begin(&image_);
    canvas_.SetPainter(&painter_);
  }
  return canvas_;
}

const QImage& QtBitmap::Image() {
  // Ending the painter finishes the drawing; the canvas is detached so further drawing needs
  // BitmapCanvas again.
  if (painter_.isActive()) painter_.end();
  canvas_.SetPainter(nullptr);
  return image_;
}

namespace {
std::function<bool(const QUrl&)>& OpenHook() {
  static std::function<bool(const QUrl&)> hook;
  return hook;
}
}  // namespace

bool DesktopOpen(const QUrl& url) {
  // An empty hook falls through to the desktop.
  if (OpenHook()) return OpenHook()(url);
  return QDesktopServices::openUrl(url);
}

void SetDesktopOpenHook(std::function<bool(const QUrl&)> hook) { OpenHook() = std::move(hook); }

bool QtOutput::RunPrintDialog(int* copies) {
  if (print_dialog_hook) {
    if (!print_dialog_hook(printer_)) return false;
  } else {
    QPrintDialog dialog(printer_, parent_);
    if (dialog.exec() != QDialog::Accepted) return false;
  }
  *copies = std::max(printer_->copyCount(), 1);
  return true;
}

bool QtOutput::RunSaveDialog(const std::string& suggested, std::string* path) {
  QString name = QString::fromStdString(suggested);
  QString chosen;
  if (save_dialog_hook) {
    chosen = save_dialog_hook(name);
  } else {
    QFileDialog dialog(parent_, QStringLiteral("保存文件"), QString(), QString());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Text files (*.txt *.TXT)"));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    // Overwrite confirmation stays on.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.selectFile(name);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      chosen = dialog.selectedFiles().first();
  }
  // Empty means cancel, whether from the hook or a rejected dialog.
  if (chosen.isEmpty()) return false;
  *path = QFile::encodeName(chosen).toStdString();
  return true;
}

std::unique_ptr<docview::BitmapPort> QtOutput::NewBitmap() { return std::make_unique<QtBitmap>(); }

Status QtOutput::SaveBitmap(docview::BitmapPort& bitmap, const std::string& path) {
  // Requires a bitmap made by NewBitmap, which is always a QtBitmap.
  auto& b = static_cast<QtBitmap&>(bitmap);
  if (!b.Image().save(QFile::decodeName(QByteArray::fromStdString(path)), "BMP"))
    return Status::IOError("cannot write " + path);
  return Status::Ok();
}

}  // namespace mireth::qt
