#include "qt/gbk_qt.h"

#include <array>
#include <memory>
#include <mutex>

#include "base/gbk.h"

namespace mireth::qt {

namespace {

using Table = std::array<char16_t, 0x10000>;

// Converts one run of lead-byte rows at a time; a row whose output does not
// come out as one unit per pair (the converter resynchronised differently)
// is redone pair by pair.
void FillRow(Table& t, unsigned lead) {
  std::string in;
  in.reserve(512);
  for (unsigned trail = 0; trail < 0x100; ++trail) {
    in.push_back(static_cast<char>(lead));
    in.push_back(static_cast<char>(trail == 0 ? '?' : trail));
  }
  QString row = QString::fromUtf8(gbk::ToUtf8Lossy(in));
  if (row.size() == 0x100) {
    for (unsigned trail = 0; trail < 0x100; ++trail) t[lead << 8 | trail] = row[trail].unicode();
  } else {
    for (unsigned trail = 0; trail < 0x100; ++trail) {
      char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      QString one = QString::fromUtf8(gbk::ToUtf8Lossy(std::string_view(pair, 2)));
      t[lead << 8 | trail] = one.size() == 1 ? one[0].unicode() : u'?';
    }
  }
  // A NUL trail is never a character; the table slot doubles as the lone
  // lead byte at the end of a text.
  t[lead << 8] = u'?';
}

const Table& DecodeTable() {
  static std::once_flag once;
  static std::unique_ptr<Table> table;
  std::call_once(once, [] {
    table = std::make_unique<Table>();
    Table& t = *table;
    for (unsigned b = 0; b < 0x80; ++b) t[b] = static_cast<char16_t>(b);
    for (unsigned b = 0x80; b < 0x100; ++b) t[b] = u'?';  // unused slots
    for (unsigned lead = 0x80; lead < 0x100; ++lead) FillRow(t, lead);
  });
  return *table;
}

}  // namespace

char16_t GbkCharToUtf16(unsigned code) { return DecodeTable()[code & 0xFFFF]; }

QString GbkToQString(std::string_view s) {
  const Table& t = DecodeTable();
  QString out;
  out.resize(static_cast<qsizetype>(s.size()));
  QChar* d = out.data();
  qsizetype n = 0;
  for (size_t i = 0; i < s.size();) {
    unsigned b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      d[n++] = QChar(static_cast<char16_t>(b));
      ++i;
    } else if (i + 1 < s.size()) {
      d[n++] = QChar(t[b << 8 | static_cast<unsigned char>(s[i + 1])]);
      i += 2;
    } else {
      d[n++] = QChar(t[b << 8]);
      ++i;
    }
  }
  out.truncate(n);
  return out;
}

std::string QStringToGbk(const QString& text) {
  return gbk::FromUtf8Lossy(text.toUtf8().toStdString());
}

}  // namespace mireth::qt
