#include "qt/picture_loader.h"

#include <sys/stat.h>

#include <QFile>
#include <QImageReader>

#include "qt/qt_canvas.h"

namespace mireth::qt {
namespace {

// Enough for every glyph of a large table; past it the cache starts again.
constexpr size_t kMaxCached = 4096;

class QtLoadedPicture : public entry::LoadedPicture {
 public:
  QtLoadedPicture(QImage image, bool keyed)
      : pic_(std::make_unique<QtPicture>(std::move(image))), keyed_(keyed) {}
  const docview::Picture& Graphic() const override { return *pic_; }
  void SetTransparent(bool on) override {
    QImage img = pic_->Image();
    // Pictures with their own transparency draw it as they are; one
    // without it, of a format that keeps colours exactly (not JPEG), takes
    // its bottom-left pixel as the transparent colour: glyph pictures drawn
    // on white must not show white boxes on a coloured background.
    if (on && keyed_ && !img.hasAlphaChannel() && !img.isNull()) {
      const QRgb key = img.pixel(0, img.height() - 1);
      img = img.convertToFormat(QImage::Format_ARGB32);
      for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
          if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = 0;
      }
    }
    pic_ = std::make_unique<QtPicture>(std::move(img), on);
  }

 private:
  std::unique_ptr<QtPicture> pic_;
  bool keyed_;
};

}  // namespace

std::unique_ptr<entry::LoadedPicture> QtPictureLoader::Load(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const long long mtime =
      static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  if (auto it = cache_.find(path);
      it != cache_.end() && it->second.mtime_ns == mtime && it->second.size == st.st_size)
    return std::make_unique<QtLoadedPicture>(it->second.image, it->second.bitmap);
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return nullptr;
  QByteArray ext = QByteArray::fromStdString(path.substr(dot + 1)).toLower();
  if (ext == "jpg") ext = "jpeg";
  if (ext != "gif" && ext != "jpeg" && ext != "bmp" && ext != "ico") return nullptr;
  const QString file = QFile::decodeName(QByteArray::fromStdString(path));
  // The extension decides: a file whose content is recognisably of another
  // format is damaged for this one.
  const QByteArray found = QImageReader::imageFormat(file);
  if (!found.isEmpty() && found != ext) return nullptr;
  QImageReader reader(file, ext);
  reader.setDecideFormatFromContent(false);
  QImage image = reader.read();
  ++decodes_;
  if (image.isNull()) return nullptr;
  const bool bitmap = ext != "jpeg";  // exact colours: a colour key can work
  if (cache_.size() >= kMaxCached) cache_.clear();
  cache_[path] = Cached{mtime, static_cast<long long>(st.st_size), image, bitmap};
  return std::make_unique<QtLoadedPicture>(std::move(image), bitmap);
}

}  // namespace mireth::qt
