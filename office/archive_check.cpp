#include "office/archive_check.h"

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "platform/texts.h"

namespace tabelko::office {

namespace {

constexpr size_t kHeadBytes = 4096;
constexpr size_t kTailBytes = 256;
constexpr std::string_view kPartName = "PartName=\"/";

struct ArchiveCloser {
  void operator()(zip_t* zip) const { zip_discard(zip); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

bool IsXmlPart(std::string_view name) { return name.ends_with(".xml") || name.ends_with(".rels"); }

// The root element's name: the first tag that is no declaration or comment.
std::string_view RootName(std::string_view head) {
  for (size_t at = head.find('<'); at != std::string_view::npos; at = head.find('<', at + 1)) {
    if (at + 1 < head.size() && (head[at + 1] == '?' || head[at + 1] == '!')) continue;
    size_t end = head.find_first_of(" \t\r\n/>", at + 1);
    if (end == std::string_view::npos) return {};
    return head.substr(at + 1, end - at - 1);
  }
  return {};
}

bool EndsWithClosingTag(std::string_view head, std::string_view tail) {
  std::string_view root = RootName(head);
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' ')) tail.remove_suffix(1);
  if (root.empty()) return false;
  std::string closing = "</" + std::string(root) + ">";
  return tail.ends_with(closing);
}

// Reads entry |index| to its end (libzip checks the CRC there) and keeps its
// first and last bytes, the whole of it when |all| is set.
Status ReadEntry(zip_t* zip, zip_uint64_t index, bool all, std::string& head, std::string& tail) {
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(zip, index, 0));
  if (!entry) return Status::Failure(zip_strerror(zip));
  char buffer[1 << 16];
  for (;;) {
    zip_int64_t n = zip_fread(entry.get(), buffer, sizeof buffer);
    if (n < 0) return Status::Failure(zip_file_strerror(entry.get()));
    if (n == 0) return {};
    std::string_view chunk(buffer, static_cast<size_t>(n));
    if (all || head.size() < kHeadBytes) head.append(chunk.substr(0, all ? chunk.size() : kHeadBytes - head.size()));
    tail.append(chunk);
    if (tail.size() > kTailBytes) tail.erase(0, tail.size() - kTailBytes);
  }
}

// The parts [Content_Types].xml names with PartName="/...".
std::vector<std::string> NamedParts(std::string_view types) {
  std::vector<std::string> parts;
  for (size_t at = types.find(kPartName); at != std::string_view::npos; at = types.find(kPartName, at)) {
    at += kPartName.size();
    size_t end = types.find('"', at);
    if (end == std::string_view::npos) break;
    parts.emplace_back(types.substr(at, end - at));
  }
  return parts;
}

}  // namespace

Status VerifyArchive(int fd, std::span<const std::string_view> required) {
  int copy = ::dup(fd);
  FILE* stream = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
  if (!stream) {
    if (copy >= 0) ::close(copy);
    return Status::Failure(TextFor(UserText::ArchiveUnreadable));
  }
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* source = zip_source_filep_create(stream, 0, -1, &ze);
  if (!source) std::fclose(stream);
  zip_t* raw = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
  if (!raw) {
    if (source) zip_source_free(source);
    Status failed = Status::Failure(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return failed;
  }
  zip_error_fini(&ze);
  std::unique_ptr<zip_t, ArchiveCloser> zip(raw);

  std::set<std::string, std::less<>> present;
  std::vector<std::string> named;
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), 0);
    if (!name) return Status::Failure(zip_strerror(zip.get()));
    const bool types = std::string_view(name) == "[Content_Types].xml";
    std::string head, tail;
    if (Status read = ReadEntry(zip.get(), static_cast<zip_uint64_t>(i), types, head, tail); !read.ok()) {
      return Status::Failure(std::string(name) + ": " + read.reason());
    }
    if (tail.empty() || (IsXmlPart(name) && !EndsWithClosingTag(head, tail))) {
      return Status::Failure(FormatText(UserText::ArchivePartCut, name));
    }
    if (types) named = NamedParts(head);
    present.insert(name);
  }
  for (std::string_view part : required) named.emplace_back(part);
  for (const std::string& part : named) {
    if (!present.contains(part)) return Status::Failure(FormatText(UserText::ArchivePartMissing, part));
  }
  return {};
}

}  // namespace tabelko::office
