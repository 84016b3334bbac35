#include "office/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tabelko::office {

namespace {

constexpr int kMaxCandidates = 10000;

// Copies |from| into a new temporary file in the destination folder, so the
// final name can be taken atomically there.
std::string CopyIntoFolder(const std::string& from, const std::string& folder, std::string& error) {
  std::string to = CreateTempFile(folder, error);
  if (to.empty()) return {};
  FILE* in = std::fopen(from.c_str(), "rb");
  FILE* out = std::fopen(to.c_str(), "wb");
  bool ok = in && out;
  static char buffer[1 << 16];
  while (ok) {
    size_t n = std::fread(buffer, 1, sizeof buffer, in);
    if (n == 0) {
      ok = !std::ferror(in);
      break;
    }
    ok = std::fwrite(buffer, 1, n, out) == n;
  }
  int err = errno;
  if (in) std::fclose(in);
  if (out && std::fclose(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    error = ErrnoText(err);
    unlink(to.c_str());
    return {};
  }
  return to;
}

// Takes |candidate| for |temp| unless a file of that name exists.  0, or the
// errno of the failure (EEXIST when the name is taken).
int TakeName(const std::string& temp, const std::string& candidate) {
  if (link(temp.c_str(), candidate.c_str()) == 0) {
    unlink(temp.c_str());
    return 0;
  }
  int err = errno;
  if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP && err != ENOSYS) return err;
  // File systems without hard links: a check, then the rename.
  struct stat st;
  if (lstat(candidate.c_str(), &st) == 0) return EEXIST;
  return rename(temp.c_str(), candidate.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string ErrnoText(int err) { return std::strerror(err); }

OutputName OutputNameFor(const std::string& input_path) {
  if (input_path.empty()) return {".", "Tabelko"};
  size_t slash = input_path.rfind('/');
  OutputName name;
  name.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : input_path.substr(0, slash);
  std::string file = slash == std::string::npos ? input_path : input_path.substr(slash + 1);
  size_t dot = file.rfind('.');
  name.base = (dot == std::string::npos || dot == 0) ? file : file.substr(0, dot);
  if (name.base.empty()) name.base = "Tabelko";
  return name;
}

std::string CandidatePath(const OutputName& name, std::string_view ext, int n) {
  std::string path = name.folder;
  if (path.back() != '/') path += '/';
  path += name.base;
  if (n > 1) path += " (" + std::to_string(n) + ")";
  path += ext;
  return path;
}

std::string CreateTempFile(const std::string& folder, std::string& error) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += ".tabelko-XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) {
    error = ErrnoText(errno);
    return {};
  }
  // The finished file keeps this mode: that of any new file, not mkstemp's 0600.
  static const mode_t kMode = [] {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
  }();
  fchmod(fd, kMode);
  close(fd);
  return path;
}

std::string Publish(const std::string& temp, const OutputName& name, std::string_view ext,
                    std::string& error) {
  std::string source = temp;
  for (int n = 1; n <= kMaxCandidates; ++n) {
    std::string candidate = CandidatePath(name, ext, n);
    int err = TakeName(source, candidate);
    if (err == 0) return candidate;
    if (err == EEXIST) continue;
    if (err == EXDEV && source == temp) {
      source = CopyIntoFolder(temp, name.folder, error);
      unlink(temp.c_str());
      if (source.empty()) return {};
      --n;  // the same name again, now from inside the folder
      continue;
    }
    error = ErrnoText(err);
    break;
  }
  if (error.empty()) error = ErrnoText(EEXIST);
  unlink(source.c_str());
  if (source != temp) unlink(temp.c_str());
  return {};
}

}  // namespace tabelko::office
