/*
 * Makes the servers on the first Create. The input path and failed mark are kept here, so they can
 * be set before that and are handed over then. Shutdown drops the servers but keeps both values.
 */
#include "hosts/win32/built_in_servers.h"

namespace tabelko::win32 {

std::shared_ptr<AutoObject> BuiltInServers::Create(std::string_view prog_id) {
  if (!servers_) {
    servers_ = std::make_unique<OfficeServers>(*this);
    servers_->SetInputPath(input_path_);
    if (run_failed_) servers_->SetRunFailed();
  }
  return servers_->Create(prog_id);
}

void BuiltInServers::SetInputPath(const std::string& input_path) {
  input_path_ = input_path;
  if (servers_) servers_->SetInputPath(input_path);
}

void BuiltInServers::SetRunFailed() {
  run_failed_ = true;
  if (servers_) servers_->SetRunFailed();
}

bool BuiltInServers::Shutdown() {
  if (!servers_) return true;
  bool saved = servers_->Shutdown();
  servers_.reset();
  return saved;
}

}  // namespace tabelko::win32
