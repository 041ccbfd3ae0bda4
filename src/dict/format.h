// The dictionary's files on disk, as docs/formats.md describes them: the
// 12-byte index record, its codec, and the limits and names the files share.
// The reader, the writer, the tests and the benchmarks all go through here.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace mireth {

// Records are copied byte for byte into native integers.
static_assert(std::endian::native == std::endian::little,
              "the dictionary files are little-endian and are read by copying bytes");

// Index record: title offset (4), title length (2), content offset (4),
// content length (2); lengths exclude the NUL that ends each string.
constexpr size_t kRecordSize = 12;
// A dictionary holds at most this many entries; an index file with more
// records is read up to here.
constexpr int32_t kMaxEntries = 50000;
// A 16-bit length bounds every title and content.
constexpr size_t kMaxStringLength = 0xFFFF;
constexpr uint64_t kMaxTitleOffset = 0xFFFFFFFF;
constexpr uint64_t kMaxContentOffset = 0x7FFFFFFF;  // the field is read as signed elsewhere

// Ends a paragraph inside a content; read as CR LF CR LF (same length).
constexpr char kParagraphEnd[] = "</P>";

// Descriptor: one section, five keys; the data files named after the
// dictionary when the system creates it.
constexpr char kDescriptorSection[] = "Mireth";
constexpr char kKeyName[] = "NAME";
constexpr char kKeyIndexFile[] = "INDEXFILE";
constexpr char kKeyTitleFile[] = "TITLEFILE";
constexpr char kKeyNrFile[] = "NRFILE";
constexpr char kKeySelected[] = "SELECTED";
constexpr char kIndexExt[] = ".idx";
constexpr char kTitleExt[] = ".tit";
constexpr char kNrExt[] = ".nr";  // Nr: contents (neirong)
constexpr char kDescriptorExt[] = ".ini";
// Qz: the missing-character folder (quezi) beside the dictionaries.
constexpr char kQzFolder[] = "qz";

struct IndexRecord {
  uint32_t title_offset = 0;
  uint16_t title_length = 0;
  uint32_t content_offset = 0;
  uint16_t content_length = 0;
  bool operator==(const IndexRecord&) const = default;
};

inline void EncodeRecord(const IndexRecord& r, char out[kRecordSize]) {
  std::memcpy(out, &r.title_offset, 4);
  std::memcpy(out + 4, &r.title_length, 2);
  std::memcpy(out + 6, &r.content_offset, 4);
  std::memcpy(out + 10, &r.content_length, 2);
}

inline void AppendRecord(std::string& out, const IndexRecord& r) {
  char buf[kRecordSize];
  EncodeRecord(r, buf);
  out.append(buf, kRecordSize);
}

inline IndexRecord DecodeRecord(const char in[kRecordSize]) {
  IndexRecord r;
  std::memcpy(&r.title_offset, in, 4);
  std::memcpy(&r.title_length, in + 4, 2);
  std::memcpy(&r.content_offset, in + 6, 4);
  std::memcpy(&r.content_length, in + 10, 2);
  return r;
}

}  // namespace mireth
