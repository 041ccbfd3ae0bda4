// Entry and glyph pictures from files, decoded by their extension through
// Qt's image readers.
#pragma once

#include <QImage>
#include <map>
#include <string>

#include "entry/picture.h"

namespace mireth::qt {

// gif, jpg/jpeg, bmp and ico load; wmf and emf have no reader here and fail
// like a damaged file.
//
// Decoded images are kept by path and reused while the file keeps its size
// and modification time, so an entry with hundreds of glyphs does not decode
// each one again, and an edited picture is still read anew.
class QtPictureLoader : public entry::PictureLoader {
 public:
  std::unique_ptr<entry::LoadedPicture> Load(const std::string& path) override;
  // Decodes since creation (tests).
  int decodes() const { return decodes_; }

 private:
  struct Cached {
    long long mtime_ns = 0;
    long long size = 0;
    QImage image;
    bool bitmap = false;
  };
  std::map<std::string, Cached> cache_;
  int decodes_ = 0;
};

}  // namespace mireth::qt
