#include "qt/picture_loader.h"

#include <sys/stat.h>

#include <QFile>
#include <QImageReader>

#include "qt/qt_canvas.h"

namespace mireth::qt {

struct QtPictureLoader::Decoded {
  Decoded(QImage i, bool b, long long m, long long s, std::shared_ptr<Held> h)
      : image(std::move(i)), bitmap(b), mtime_ns(m), size(s), held(std::move(h)) {
    ++held->images;
    held->bytes += image.sizeInBytes();
  }
  ~Decoded() {
    --held->images;
    held->bytes -= image.sizeInBytes();
  }
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;
  const QImage image;
  const bool bitmap;
  const long long mtime_ns, size;
  const std::shared_ptr<Held> held;  // outlives the loader if a picture does
};

namespace {

class QtLoadedPicture : public entry::LoadedPicture {
 public:
  explicit QtLoadedPicture(std::shared_ptr<const QtPictureLoader::Decoded> decoded)
      : decoded_(std::move(decoded)),
        pic_(std::make_unique<QtPicture>(decoded_->image)),
        bitmap_(decoded_->bitmap) {}
  const docview::Picture& Graphic() const override { return *pic_; }
  void SetTransparent(bool on) override {
    QImage img = pic_->Image();
    // Pictures with their own transparency draw it as they are; one
    // without it, of a format that keeps colours exactly (not JPEG), takes
    // its bottom-left pixel as the transparent colour: glyph pictures drawn
    // on white must not show white boxes on a coloured background.
    if (on && bitmap_ && !img.hasAlphaChannel() && !img.isNull()) {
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
  std::shared_ptr<const QtPictureLoader::Decoded> decoded_;
  std::unique_ptr<QtPicture> pic_;
  bool bitmap_;
};

}  // namespace

QtPictureLoader::QtPictureLoader() : held_(std::make_shared<Held>()) {}

std::unique_ptr<entry::LoadedPicture> QtPictureLoader::Load(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const long long mtime =
      static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  if (auto it = alive_.find(path); it != alive_.end()) {
    auto d = it->second.lock();
    if (d && d->mtime_ns == mtime && d->size == st.st_size)
      return std::make_unique<QtLoadedPicture>(std::move(d));
    alive_.erase(it);
  }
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
  // Names of pictures gone are dropped as new ones come.
  std::erase_if(alive_, [](const auto& e) { return e.second.expired(); });
  auto d = std::make_shared<const Decoded>(std::move(image), bitmap, mtime,
                                           static_cast<long long>(st.st_size), held_);
  alive_[path] = d;
  return std::make_unique<QtLoadedPicture>(std::move(d));
}

}  // namespace mireth::qt
