// Entry and glyph pictures from files, decoded by their extension through
// Qt's image readers.
#pragma once

#include "entry/picture.h"

namespace mireth::qt {

// gif, jpg/jpeg, bmp and ico load; wmf and emf have no reader here and fail
// like a damaged file.
class QtPictureLoader : public entry::PictureLoader {
 public:
  std::unique_ptr<entry::LoadedPicture> Load(const std::string& path) override;
};

}  // namespace mireth::qt
