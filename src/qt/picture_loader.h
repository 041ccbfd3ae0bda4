// Entry and glyph pictures from files, decoded by their extension through
// Qt's image readers.
#pragma once

#include <QImage>
#include <map>
#include <memory>
#include <string>

#include "entry/picture.h"

namespace mireth::qt {

// gif, jpg/jpeg, bmp and ico load; wmf and emf have no reader here and fail
// like a damaged file.
//
// Nothing is kept past the pictures that use it: a decoded image lives as
// long as a picture made from it (the shown entry's, or print's while it
// prints), so an entry shown again reads its files again. Only a file used
// several times at once (a glyph repeated in an entry) is decoded once.
class QtPictureLoader : public entry::PictureLoader {
 public:
  QtPictureLoader();
  std::unique_ptr<entry::LoadedPicture> Load(const std::string& path) override;
  // Decodes since creation (tests).
  int Decodes() const { return decodes_; }
  // Decoded images alive now, and their pixel bytes.
  int held_images() const { return held_->images; }
  long long held_bytes() const { return held_->bytes; }

  struct Held {
    int images = 0;
    long long bytes = 0;
  };
  struct Decoded;

 private:
  // What pictures alive now were decoded from, by path.
  std::map<std::string, std::weak_ptr<const Decoded>> alive_;
  std::shared_ptr<Held> held_;
  int decodes_ = 0;
};

}  // namespace mireth::qt
