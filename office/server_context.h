// What the servers of one process share: where documents go, how a finished
// document reaches the user, and whether any save failed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "office/office.h"
#include "office/output_file.h"
#include "platform/texts.h"

namespace tabelko::office {

/// An application object that saves its documents when it goes.
class SavingApplication {
 public:
  virtual ~SavingApplication() = default;
  /// Saves every document not saved yet; reports failures to the context.
  virtual void SaveAll() = 0;
};

class ServerContext {
 public:
  explicit ServerContext(OfficeHost& host) : host_(host) {}

  void SetInputPath(const std::string& input_path) { name_ = OutputNameFor(input_path); }
  const OutputName& name() const { return name_; }

  /// A temporary file for a document being built: in the output folder when
  /// it can be written, else in the system's temporary folder.
  std::string NewTempFile();

  /// Names the finished |temp| ("base" + |ext|) and hands it to the user
  /// when |visible|.  |what| names the document in a failure message.
  void Deliver(const std::string& temp, std::string_view ext, UserText what, bool visible);
  /// Shows that a document of kind |what| could not be written.
  void Fail(UserText what, std::string_view ext, const std::string& reason);

  void Register(std::weak_ptr<SavingApplication> app) { apps_.push_back(std::move(app)); }
  /// Saves what applications still alive hold.
  void SaveLiving();
  bool failed() const { return failed_; }

 private:
  OfficeHost& host_;
  OutputName name_ = OutputNameFor("");
  std::vector<std::weak_ptr<SavingApplication>> apps_;
  bool failed_ = false;
};

/// The application objects of the two servers.
std::shared_ptr<AutoObject> NewSpreadsheetApplication(std::shared_ptr<ServerContext> context);
std::shared_ptr<AutoObject> NewDocumentApplication(std::shared_ptr<ServerContext> context);

}  // namespace tabelko::office
