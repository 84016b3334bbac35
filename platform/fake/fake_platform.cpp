/*
 * Plays the operating system from memory: files and folders are nodes in one map under lower-cased
 * paths, and requests from the core are answered from there and noted in a log. Reading goes
 * through a Reader that marks its node as in use, writing through a Writer that changes the map
 * when it is closed. Failures, disk space and dialog answers are set up beforehand and looked up
 * at the moment of the call. The file managers' menus at the end keep their own list and log.
 */
#include "platform/fake/fake_platform.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/texts.h"

namespace tabelko {

namespace {

// Matches by recursion, one pattern character at a time. For "*.csv" and "A.CSV" the star first
// tries the tail "A.CSV", which fails at the period, then ".CSV", which matches because letter
// case is ignored.
bool GlobMatch(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*') {
    // The bound includes name.size(), so a star can also take the whole rest: "a*" matches "a".
    for (size_t i = 0; i <= name.size(); ++i) {
      if (GlobMatch(pattern.substr(1), name.substr(i))) return true;
    }
    return false;
  }
  if (name.empty()) return false;
  bool same = pattern[0] == '?' || AsciiLower(pattern[0]) == AsciiLower(name[0]);
  return same && GlobMatch(pattern.substr(1), name.substr(1));
}

}  // namespace

// Holds the node's contents by shared pointer and counts itself in node.readers, which makes
// CreateOutput refuse the same path until Close.
class FakePlatform::Reader : public ReadableFile {
 public:
  Reader(Node& node) : node_(&node), data_(node.contents) { ++node.readers; }
  ~Reader() override { Close(); }
  size_t Read(char* buffer, size_t size) override {
    // Gives 0 at the end of the data: 10 bytes read in fours come as 4, 4, 2 and 0.
    size_t n = std::min(size, data_->size() - pos_);
    data_->copy(buffer, n, pos_);
    pos_ += n;
    return n;
  }
  void Rewind() override { pos_ = 0; }
  void Close() override {
    // The destructor calls Close again, so the cleared pointer keeps the reader from being counted
    // off twice.
    if (node_) --node_->readers;
    node_ = nullptr;
  }

 private:
  Node* node_;
  std::shared_ptr<std::string> data_;
  size_t pos_ = 0;
};

// Built aside like the real pages: the node holds its old contents until
// Close publishes the new ones.
class FakePlatform::Writer : public WritableFile {
 public:
  Writer(FakePlatform& os, std::string path) : os_(os), path_(std::move(path)) {}
  ~Writer() override {
    if (!closed_) os_.log.push_back("discard output: " + path_);
  }
  void Write(std::string_view bytes) override {
    // What still fits is kept before the failure: with 10 bytes left, a write of 16 stores 10,
    // leaves 0 and throws. The remaining space is shared by all writers of the platform, and
    // discarding an output does not give it back.
    size_t n = std::min(bytes.size(), os_.disk_left_);
    contents_.append(bytes.substr(0, n));
    os_.disk_left_ -= n;
    if (n < bytes.size()) throw FileError(code::kDiskFull);
  }
  // Room is a scratch of its own, so that a commit meets the disk's limit
  // as a write does, and of the size given, so that the sanitizers see a
  // write past it.
  std::span<char> Room(size_t least) override {
    size_t size = std::max(least, size_t{64});
    room_ = std::make_unique<char[]>(size);
    return {room_.get(), size};
  }
  // Takes the first |used| bytes of the latest Room, so Room has to come first and |used| must not
  // exceed its size.
  void Commit(size_t used) override { Write({room_.get(), used}); }
  void Close() override {
    if (closed_) return;
    // The path is looked up now, not at creation, because the node may have come or gone since. A
    // node that exists keeps its stored name.
    if (!os_.Find(path_)) os_.AddFile(path_);
    *os_.Find(path_)->contents = std::move(contents_);
    closed_ = true;
    os_.log.push_back("publish output: " + path_);
  }
  const std::string& path() const override { return path_; }

 private:
  FakePlatform& os_;
  std::string path_;
  std::string contents_;
  std::unique_ptr<char[]> room_;
  bool closed_ = false;
};

FakePlatform::FakePlatform(CodePage cp, Paths paths) : cp_(cp), paths_(paths) {}

std::string FakePlatform::LastComponent(const std::string& path) const {
  size_t last = cp_.FindLastOf(path, PathDelimiters());
  return last == std::string::npos ? path : path.substr(last + 1);
}

// Folds letter case under POSIX rules too, so "A.csv" and "a.csv" are one file there as well.
std::string FakePlatform::Key(const std::string& path) { return AsciiLowerCase(path); }

// The pointer stays valid while other nodes are added, since a std::map does not move its
// elements; erasing the node ends it.
FakePlatform::Node* FakePlatform::Find(const std::string& path) {
  auto it = nodes_.find(Key(path));
  return it == nodes_.end() ? nullptr : &it->second;
}

// Replaces the contents of an existing node but leaves its folder flag and its open failure as
// they were.
void FakePlatform::AddFile(const std::string& path, std::string contents) {
  Node& node = nodes_[Key(path)];
  node.stored_name = LastComponent(path);
  *node.contents = std::move(contents);
}

// Give the path without a trailing delimiter: SaveShellLink looks the parent folder up in that
// form.
void FakePlatform::AddFolder(const std::string& path) {
  AddFile(path);
  nodes_[Key(path)].folder = true;
}

// Call it after AddFile, which sets the stored name back to the path's last component. On a new
// path it makes an empty file.
void FakePlatform::AddAlias(const std::string& path, const std::string& stored_name) {
  Node& node = nodes_[Key(path)];
  node.stored_name = stored_name;
}

// Applies to reading and to writing. An unknown path gets a node by this, so Exists is true for it
// afterwards; code 0 lifts the failure.
void FakePlatform::FailOpen(const std::string& path, uint32_t code) { nodes_[Key(path)].open_failure = code; }

void FakePlatform::RegisterServer(const std::string& prog_id, Factory factory) {
  servers_[AsciiLowerCase(prog_id)] = std::move(factory);
}

// A missing file and an empty one both give an empty string; Exists tells them apart.
std::string FakePlatform::Contents(const std::string& path) const {
  auto it = nodes_.find(Key(path));
  return it == nodes_.end() ? std::string() : *it->second.contents;
}

bool FakePlatform::Exists(const std::string& path) const { return nodes_.count(Key(path)) > 0; }

std::string_view FakePlatform::PathDelimiters() const {
  return paths_ == Paths::Windows ? "\\:" : "/";
}

std::u16string FakePlatform::ToWide(std::string_view ansi) const {
  if (cp_.IsLeadByte(0x81)) {
    // Bytes as code units: enough to carry double-byte text through unchanged.
    std::u16string out;
    // The step through unsigned char keeps byte 0x81 as 0x0081; a signed char would be extended to
    // 0xFF81, which FromWide turns into '?'.
    for (char c : ansi) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
  }
  return Utf8ToWide(ansi);
}

std::string FakePlatform::FromWide(std::u16string_view wide) const {
  if (cp_.IsLeadByte(0x81)) {
    std::string out;
    for (char16_t c : wide) out += c < 0x100 ? static_cast<char>(c) : '?';
    return out;
  }
  return WideToUtf8(wide);
}

void FakePlatform::SetInputPath(const std::string& input_path) {
  input_path_told = input_path;
  log.push_back("input path: " + input_path);
}

void FakePlatform::SetRunFailed() { log.push_back("run failed"); }

bool FakePlatform::Shutdown() {
  log.push_back("shutdown");
  return true;
}

// A wildcard search goes through the map in key order, so the first match does not depend on the
// order in which files were added. Without a wildcard, or under POSIX rules, the path is looked up
// as it stands.
std::optional<FoundEntry> FakePlatform::FindFirst(const std::string& path) {
  log.push_back("find: " + path);
  std::string name = LastComponent(path);
  if (paths_ == Paths::Windows && name.find_first_of("*?") != std::string::npos) {
    std::string folder = Key(path.substr(0, path.size() - name.size()));
    for (auto& [key, node] : nodes_) {
      // Accepts direct children of the folder alone. For "c:\data\" (8 characters),
      // "c:\data\a.csv" has 13 and a last component of 5, which fits 13 - 8; "c:\data\sub\a.csv"
      // has 17, and 5 is not 9.
      if (key.size() > folder.size() && key.compare(0, folder.size(), folder) == 0 &&
          LastComponent(key).size() == key.size() - folder.size() &&
          GlobMatch(name, node.stored_name)) {
        return FoundEntry{node.stored_name, node.folder};
      }
    }
    return std::nullopt;
  }
  Node* node = Find(path);
  if (!node) return std::nullopt;
  return FoundEntry{node->stored_name, node->folder};
}

std::unique_ptr<ReadableFile> FakePlatform::OpenInput(const std::string& path) {
  log.push_back("open input: " + path);
  Node* node = Find(path);
  if (!node || node->folder) throw FileError(node ? code::kAccessDenied : code::kFileNotFound);
  if (node->open_failure) throw FileError(node->open_failure);
  return std::make_unique<Reader>(*node);
}

// Checks the path without adding it to the map: the file appears, or changes, when the Writer is
// closed. A scripted failure goes before an open reader, and that before a folder.
std::unique_ptr<WritableFile> FakePlatform::CreateOutput(const std::string& path, OutputKind kind) {
  log.push_back(kind == OutputKind::Page ? "create output: " + path : "create other output: " + path);
  Node* node = Find(path);
  if (node && node->open_failure) throw FileError(node->open_failure);
  if (node && node->readers > 0) throw FileError(code::kSharingViolation);
  if (node && node->folder) throw FileError(code::kAccessDenied);
  return std::make_unique<Writer>(*this, path);
}

bool FakePlatform::RemoveFile(const std::string& path) {
  log.push_back("delete: " + path);
  Node* node = Find(path);
  if (!node || node->folder) return false;
  nodes_.erase(Key(path));
  return true;
}

void FakePlatform::ShowMessage(std::string_view text) {
  messages.emplace_back(text);
  log.push_back("message: " + std::string(text));
}

// ShowMessage alone adds no place, so |places| and |messages| need not line up by index.
void FakePlatform::ShowMessageAbout(const std::string& path, std::string_view text) {
  places.push_back(path);
  ShowMessage(text);
}

void FakePlatform::ShowErrorBox(std::string_view text) {
  error_boxes.emplace_back(text);
  log.push_back("error box: " + std::string(text));
}

void FakePlatform::ShowGeneralError(const AppError& error, std::string_view box_text) {
  places.push_back(error.line() ? error.path() + ":" + std::to_string(error.line()) : error.path());
  ShowErrorBox(box_text);
}

bool FakePlatform::Confirm(std::string_view text) {
  log.push_back("confirm: " + std::string(text));
  // The size test comes first, so that the index neither moves nor reads past the last answer.
  return confirm_next_ < confirm_answers.size() && confirm_answers[confirm_next_++];
}

void FakePlatform::ReportChanges(const std::vector<std::string>& lines) {
  ++reports;
  for (const std::string& line : lines) {
    reported.push_back(line);
    log.push_back("report: " + line);
  }
}

void FakePlatform::OpenDocument(const std::string& path) { log.push_back("open document: " + path); }

bool FakePlatform::SaveShellLink(const ShellLinkFields& link) {
  log.push_back("save link: " + link.link_path);
  if (link_object_error) throw *link_object_error;
  // Cuts the name and one delimiter: "C:\Desk\a.lnk" has 13 characters, less 5 and 1 leaves the 7
  // of "C:\Desk". The link path must therefore have a folder part.
  std::string folder = link.link_path.substr(0, link.link_path.size() - LastComponent(link.link_path).size() - 1);
  Node* parent = Find(folder);
  Node* existing = Find(link.link_path);
  if (!parent || !parent->folder || (existing && existing->folder)) return false;
  AddFile(link.link_path, "link to " + link.target);
  links_saved.push_back(link);
  return true;
}

AutoHandle FakePlatform::CreateAutomationObject(std::string_view prog_id) {
  log.push_back("create object: " + std::string(prog_id));
  auto it = servers_.find(AsciiLowerCase(prog_id));
  if (it == servers_.end()) {
    // What CLSIDFromProgID gives for a ProgID nobody registered.
    throw AppError(ErrorKind::OleSysError, TextFor(UserText::InvalidClassString));
  }
  // The platform passes itself as the codec, so it has to outlive whatever keeps that pointer.
  return it->second(this);
}

std::vector<MenuEntry> FakeSendToMenus::Present() {
  log.push_back("present");
  std::vector<MenuEntry> present;
  for (const Menu& menu : menus) {
    if (menu.present) present.push_back(menu.entry);
  }
  return present;
}

std::vector<MenuChange> FakeSendToMenus::AddAll(const std::string& program) {
  log.push_back("add all: " + program);
  return Turn(true);
}

std::vector<MenuChange> FakeSendToMenus::RemoveAll() {
  log.push_back("remove all");
  return Turn(false);
}

// Menus already in the wanted state are left out of the result. A menu with a failure text is
// listed with it and stays as it was, so the next call tries it again.
std::vector<MenuChange> FakeSendToMenus::Turn(bool to_present) {
  std::vector<MenuChange> changes;
  for (Menu& menu : menus) {
    if (menu.present == to_present) continue;
    changes.push_back({menu.entry, menu.failure});
    if (menu.failure.empty()) menu.present = to_present;
  }
  return changes;
}

}  // namespace tabelko
