#include "office/office.h"

#include "office/dispatch.h"
#include "office/server_context.h"
#include "platform/codepage.h"
#include "platform/errno_text.h"
#include "platform/texts.h"

namespace tabelko {

namespace office {

std::unique_ptr<PendingFile> ServerContext::NewOutput(std::string& error) {
  int err = 0;
  if (auto file = PendingFile::Create(name_.folder, err)) return file;
  error = CreateErrnoReason(err);
  std::string documents = host_.DocumentsFolder();
  if (documents.empty() || documents == name_.folder) return nullptr;
  int ignored = 0;
  return PendingFile::Create(documents, ignored);
}

void ServerContext::Deliver(PendingFile& file, std::string_view ext, UserText what, bool visible) {
  int err = 0;
  std::string path = file.Publish(name_.base, ext, err);
  const int first_err = err;
  bool elsewhere = file.folder() != name_.folder;
  std::string documents = host_.DocumentsFolder();
  if (path.empty() && !elsewhere && !documents.empty() && documents != name_.folder) {
    // The folder took the file but not its name: a copy goes where it can.
    if (auto copy = PendingFile::Create(documents, err)) {
      err = CopyContents(file.fd(), copy->fd());
      if (err == 0) path = copy->Publish(name_.base, ext, err);
      elsewhere = true;
    }
  }
  if (path.empty()) {
    Fail(what, ext, ErrnoText(first_err));
    return;
  }
  saved_.push_back({ext == ".xlsx" ? SavedDocument::Kind::Workbook : SavedDocument::Kind::Document, path});
  if (elsewhere) {
    host_.ShowMessage(FormatText(UserText::SavedElsewhere, TextFor(what), host_.PathToUtf8(path)));
  }
  if (visible) host_.OpenDocument(path);
}

void ServerContext::Fail(UserText what, std::string_view ext, const std::string& reason) {
  failed_ = true;
  host_.ShowMessageAbout(CandidatePath(name_, ext, 1), FormatText(UserText::CannotSave, TextFor(what), reason));
}

void ServerContext::SaveLiving() {
  for (auto& weak : apps_) {
    if (auto app = weak.lock()) app->SaveAll();
  }
  apps_.clear();
}

}  // namespace office

OfficeServers::OfficeServers(OfficeHost& host)
    : context_(std::make_shared<office::ServerContext>(host)) {}

OfficeServers::~OfficeServers() = default;

void OfficeServers::SetInputPath(const std::string& input_path) {
  context_->SetInputPath(input_path);
}

std::shared_ptr<AutoObject> OfficeServers::Create(std::string_view prog_id) {
  if (SameIgnoringAsciiCase(prog_id, "excel.application")) return office::NewSpreadsheetApplication(context_);
  if (SameIgnoringAsciiCase(prog_id, "word.application")) return office::NewDocumentApplication(context_);
  return nullptr;
}

const std::vector<SavedDocument>& OfficeServers::Saved() const { return context_->saved(); }

bool OfficeServers::Shutdown() {
  context_->SaveLiving();
  return !context_->failed();
}

}  // namespace tabelko
