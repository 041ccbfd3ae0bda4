// Pictures that an entry shows: loaded through a port, so the core decides
// what is shown and the window decides how a file becomes an image.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docview/canvas.h"

namespace mireth::entry {

// One loaded picture file; the view draws its graphic but never owns it.
class LoadedPicture {
 public:
  virtual ~LoadedPicture() = default;
  virtual const docview::Picture& Graphic() const = 0;
  virtual void SetTransparent(bool on) = 0;
  bool Empty() const { return Graphic().Width() <= 0 || Graphic().Height() <= 0; }
};

class PictureLoader {
 public:
  virtual ~PictureLoader() = default;
  // The file at path (a file-system path), decoded by its extension; null
  // when it is missing, damaged or of a format the loader cannot read.
  virtual std::unique_ptr<LoadedPicture> Load(const std::string& path) = 0;
};

// The pictures of the shown document, entry pictures and glyphs alike.
using PictureList = std::vector<std::unique_ptr<LoadedPicture>>;

// Whether the name ends in one of the picture extensions (gif, jpg, jpeg,
// bmp, ico, wmf, emf), without regard to case; anything else fails to load.
bool HasPictureExtension(std::string_view name);

// Whether a picture name stays inside the folder it is looked up in: no
// absolute path, no ".." component. Any other name fails to load.
bool StaysInFolder(std::string_view name);

// A picture name as written on another platform, with "\" between
// folders: each "\" that stands as a character of its own becomes "/"
// (never the second byte of a two-byte character).
std::string WithSlashes(std::string_view gbk_name);

// The file-system path of a picture named in GBK inside folder.
std::string PicturePath(const std::string& folder, std::string_view gbk_name);

}  // namespace mireth::entry
