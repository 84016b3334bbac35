/*
 * Puts the host's calls through to one ServerContext, made with the servers and shared with the
 * applications that Create hands out. SetInputPath belongs before documents are added, since a
 * workbook asks for its output file when it is made. Files get their final names through Shutdown.
 */
#include "office/office.h"

#include "office/application.h"
#include "office/server_context.h"
#include "platform/ascii.h"

namespace tabelko {

OfficeServers::OfficeServers(OfficeHost& host) : context_(std::make_shared<office::ServerContext>(host)) {}

OfficeServers::~OfficeServers() = default;

void OfficeServers::SetInputPath(const std::string& input_path) { context_->SetInputPath(input_path); }

std::shared_ptr<AutoObject> OfficeServers::Create(std::string_view prog_id) {
  if (SameIgnoringAsciiCase(prog_id, "excel.application")) return office::NewApplication(context_, office::kWorkbooks);
  if (SameIgnoringAsciiCase(prog_id, "word.application")) return office::NewApplication(context_, office::kDocuments);
  return nullptr;
}

const std::vector<SavedDocument>& OfficeServers::Saved() const { return context_->saved(); }

void OfficeServers::SetRunFailed() { context_->SetRunFailed(); }

bool OfficeServers::Shutdown() { return context_->SaveAll(); }

}  // namespace tabelko
