// What any lookup that maps its files pays before it searches: map each
// file, and pass over every byte of it (the title offset of every record of
// an index file, every byte of the others, with memchr for a byte no text
// holds). Nothing is searched and nothing printed.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mapped_read FILE...\n");
    return 2;
  }
  uint64_t sum = 0;
  long found = 0;
  for (int i = 1; i < argc; ++i) {
    int fd = open(argv[i], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) return 1;
    const size_t size = static_cast<size_t>(st.st_size);
    void* m = mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (m == MAP_FAILED) return 1;
    const char* p = static_cast<const char*>(m);
    if (std::string_view(argv[i]).ends_with(".idx")) {
      for (size_t at = 0; at + 12 <= size; at += 12) {
        uint32_t off;
        std::memcpy(&off, p + at, 4);
        sum += off;
      }
    } else {
      for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, 1, p + size - q)));)
        ++found, ++q;
    }
    munmap(m, size);
    close(fd);
  }
  std::printf("%ld %llu\n", found, static_cast<unsigned long long>(sum));
  return 0;
}
