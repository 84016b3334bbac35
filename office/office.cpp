#include "office/office.h"

#include <cstdlib>

#include "office/dispatch.h"
#include "office/server_context.h"
#include "platform/codepage.h"
#include "platform/texts.h"

namespace tabelko {

namespace office {

std::string ServerContext::NewTempFile() {
  std::string error;
  std::string temp = CreateTempFile(name_.folder, error);
  if (!temp.empty()) return temp;
  const char* tmpdir = std::getenv("TMPDIR");
  return CreateTempFile(tmpdir && *tmpdir ? tmpdir : "/tmp", error);
}

void ServerContext::Deliver(const std::string& temp, std::string_view ext, UserText what,
                            bool visible) {
  std::string error;
  std::string path = Publish(temp, name_, ext, error);
  if (path.empty()) {
    Fail(what, ext, error);
    return;
  }
  if (visible) host_.OpenDocument(path);
}

void ServerContext::Fail(UserText what, std::string_view ext, const std::string& reason) {
  failed_ = true;
  // Paths are bytes of the locale; what does not read as UTF-8 shows as U+FFFD.
  std::string path = WideToUtf8(Utf8ToWide(CandidatePath(name_, ext, 1)));
  host_.ShowMessage(FormatText(UserText::CannotSave, TextFor(what), path, reason));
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

bool OfficeServers::Shutdown() {
  context_->SaveLiving();
  return !context_->failed();
}

}  // namespace tabelko
