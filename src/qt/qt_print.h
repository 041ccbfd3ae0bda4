// Printing and output on Qt: the printer and bitmap ports over QPrinter and
// QImage, and the window's dialogs for the output commands.
#pragma once

#include <QImage>
#include <QPainter>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "app/output.h"
#include "docview/print.h"
#include "qt/qt_canvas.h"

class QPrinter;
class QWidget;

namespace mireth::qt {

class QtPrinter : public docview::PrinterPort {
 public:
  explicit QtPrinter(QPrinter* printer) : printer_(printer) {}
  ~QtPrinter() override;

  int PageWidthPx() override;
  int PageHeightPx() override;
  double PageWidthMM() override;
  double PageHeightMM() override;
  docview::Canvas& MeasureCanvas() override;
  bool CanCopy() override;
  int Copies() override;
  void SetCopies(int copies) override;
  void SetTitle(const std::string& title) override;
  Status BeginDoc() override;
  Status NewPage() override;
  Status EndDoc() override;
  docview::Canvas& PageCanvas() override { return *page_canvas_; }

 private:
  QPrinter* printer_;
  std::unique_ptr<QtCanvas> measure_;
  std::unique_ptr<QPainter> painter_;
  std::unique_ptr<QtCanvas> page_canvas_;
};

// A bitmap at screen resolution; the painter opens on first drawing.
class QtBitmap : public docview::BitmapPort {
 public:
  QtBitmap();
  int Width() override { return image_.width(); }
  int Height() override { return image_.height(); }
  void SetSize(int width, int height) override;
  docview::Canvas& BitmapCanvas() override;
  // The finished image (ends the drawing).
  const QImage& Image();

 private:
  QImage image_;
  QPainter painter_;
  QtCanvas canvas_;
};

// Hands a path or address to the desktop. False when the desktop has nothing
// to open it with.
bool DesktopOpen(const QUrl& url);
// Test seam: a hook that DesktopOpen calls instead of the desktop (an empty
// one restores the desktop).
void SetDesktopOpenHook(std::function<bool(const QUrl&)> hook);

// The output commands' dialogs and files.
class QtOutput : public OutputPort {
 public:
  QtOutput(QWidget* parent, QPrinter* printer, std::function<void(const std::string&)> show_error,
           std::function<void(const std::string&)> show_status)
      : parent_(parent),
        printer_(printer),
        show_error_(std::move(show_error)),
        show_status_(std::move(show_status)) {}

  // Test seams, unset in the program: they answer instead of the modal
  // dialogs. The print hook returns false to cancel; the save hook gets the
  // suggested name and returns the chosen path (empty: cancel).
  std::function<bool(QPrinter* printer)> print_dialog_hook;
  std::function<QString(const QString& suggested)> save_dialog_hook;

  bool RunPrintDialog(int* copies) override;
  bool RunSaveDialog(const std::string& suggested, std::string* path) override;
  std::unique_ptr<docview::BitmapPort> NewBitmap() override;
  Status SaveBitmap(docview::BitmapPort& bitmap, const std::string& path) override;
  void ShowError(const std::string& text) override { show_error_(text); }
  void ShowStatus(const std::string& text) override { show_status_(text); }

 private:
  QWidget* parent_;
  QPrinter* printer_;
  std::function<void(const std::string&)> show_error_;
  std::function<void(const std::string&)> show_status_;
};

}  // namespace mireth::qt
