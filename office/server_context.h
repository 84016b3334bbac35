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

  /// The file a document is built in: in the output folder, else in the
  /// user's documents folder; nullptr with |error| set when neither takes it.
  std::unique_ptr<PendingFile> NewOutput(std::string& error);

  /// Names the finished |file| ("base" + |ext|), in the documents folder when
  /// the output folder refuses it, and hands it to the user when |visible|.
  /// |what| names the document in the messages.
  void Deliver(PendingFile& file, std::string_view ext, UserText what, bool visible);
  /// Shows that a document of kind |what| could not be written.
  void Fail(UserText what, std::string_view ext, const std::string& reason);
  /// Tells the host that the document |ext| is being saved, |percent| done
  /// (-1: not known).
  void Saving(std::string_view ext, int percent = -1) { host_.ShowSaving(name_.base + std::string(ext), percent); }

  void Register(std::weak_ptr<SavingApplication> app) { apps_.push_back(std::move(app)); }
  /// Saves what applications still alive hold.
  void SaveLiving();
  bool failed() const { return failed_; }
  const std::vector<SavedDocument>& saved() const { return saved_; }

 private:
  OfficeHost& host_;
  OutputName name_ = OutputNameFor("");
  std::vector<std::weak_ptr<SavingApplication>> apps_;
  bool failed_ = false;
  std::vector<SavedDocument> saved_;
};

/// The application objects of the two servers.
std::shared_ptr<AutoObject> NewSpreadsheetApplication(std::shared_ptr<ServerContext> context);
std::shared_ptr<AutoObject> NewDocumentApplication(std::shared_ptr<ServerContext> context);

}  // namespace tabelko::office
