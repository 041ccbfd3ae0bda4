// The floor for a title lookup: map each file and count the term's
// occurrences with memmem, nothing else.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mapped_memmem TERMFILE FILE...\n");
    return 2;
  }
  // The term comes from a file: GBK bytes are not valid command-line text
  // for every tool that starts this one.
  std::string term;
  FILE* tf = std::fopen(argv[1], "rb");
  if (!tf) return 1;
  for (int c; (c = std::fgetc(tf)) != EOF;) term += static_cast<char>(c);
  std::fclose(tf);
  const size_t n = term.size();
  long hits = 0;
  for (int i = 2; i < argc; ++i) {
    int fd = open(argv[i], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) return 1;
    size_t size = static_cast<size_t>(st.st_size);
    void* m = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m == MAP_FAILED) return 1;
    const char* p = static_cast<const char*>(m);
    const char* end = p + size;
    while (const void* q = memmem(p, end - p, term.data(), n)) {
      ++hits;
      p = static_cast<const char*>(q) + 1;
    }
    munmap(m, size);
    close(fd);
  }
  std::printf("%ld\n", hits);
  return 0;
}
