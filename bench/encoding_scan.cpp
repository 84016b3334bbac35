// The part of a run that decides an input's encoding, measured alone: run
// under `perf stat` by bench/floors.py beside Tabelko's run of the same
// input.
//
//   encoding_scan scan FILE   decides FILE's encoding, as a run does first
//   encoding_scan read FILE   only reads FILE through, in the scan's chunks
//   encoding_scan none FILE   opens FILE and stops: the program's own start
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Project1/base/input_encoding.h"
#include "Project1/input_reader.h"

namespace {

class Input final : public tabelko::ReadableFile {
 public:
  explicit Input(int fd) : fd_(fd) {}
  size_t Read(char* buffer, size_t size) override {
    ssize_t n = ::read(fd_, buffer, size);
    if (n < 0) {
      std::perror("read");
      std::exit(1);
    }
    return static_cast<size_t>(n);
  }
  void Rewind() override { ::lseek(fd_, 0, SEEK_SET); }
  void Close() override { ::close(fd_); }

 private:
  int fd_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: encoding_scan scan|read|none FILE\n");
    return 2;
  }
  int fd = ::open(argv[2], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[2]);
    return 1;
  }
  Input input(fd);
  const tabelko::ScanLimits limits{.max_line = tabelko::kMaxLineBytes, .lone_lf_ends_line = true};
  if (std::strcmp(argv[1], "scan") == 0) {
    tabelko::InputEncoding found = tabelko::DetectInputEncoding(input, limits);
    std::printf("%s\n", found.utf8 ? "UTF-8" : "legacy");
  } else if (std::strcmp(argv[1], "read") == 0) {
    std::vector<char> chunk(limits.chunk);
    while (input.Read(chunk.data(), chunk.size()) != 0) {
    }
  }
  input.Close();
  return 0;
}
