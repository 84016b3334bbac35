// What the servers of one process share: where documents go, the documents
// of the run until the one save point, how a saved document reaches the
// user, and whether any save failed.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "office/dispatch.h"
#include "office/office_host.h"
#include "files/output_file.h"
#include "platform/status.h"
#include "platform/texts.h"

namespace tabelko::office {

class ServerContext;

/// A workbook or document of the run, kept by the context from its
/// collection's Add until SaveAll, however long the program holds its
/// objects.  Releasing it never writes anything.
class ServerDocument {
 public:
  virtual ~ServerDocument() = default;
  /// The automation object its collection's Add returns.
  virtual std::shared_ptr<AutoObject> NewObject() = 0;
  /// Writes the finished file, to be published; once, at the save point.
  virtual Result<std::unique_ptr<PendingFile>> Write(ServerContext& context) = 0;
};

/// What tells the two servers apart: their documents, how these are made,
/// and how they are named.
struct DocumentKind {
  /// The application's members: "Visible" and the collection's name.
  MemberTable application_members;
  std::string_view ext;  ///< of the saved file: ".xlsx", ".docx"
  UserText noun;         ///< names the document in messages
  SavedDocument::Kind saved_as;
  /// A new, empty document of the run.
  std::shared_ptr<ServerDocument> (*make)(ServerContext& context);
};

class ServerContext {
 public:
  explicit ServerContext(OfficeHost& host) : host_(host) {}

  void SetInputPath(const std::string& input_path) { name_ = OutputNameFor(input_path); }
  /// What is saved from now on holds a run that failed.
  void SetRunFailed() { run_failed_ = true; }

  /// The file a document is built in: in the output folder, else in the
  /// user's documents folder; the output folder's failure when neither takes it.
  Result<std::unique_ptr<PendingFile>> NewOutput();

  /// Keeps |doc| of |kind| until SaveAll.  |visible| is its application's
  /// Visible, read when the document is saved.
  void Keep(std::shared_ptr<ServerDocument> doc, const DocumentKind& kind, std::shared_ptr<const bool> visible);

  /// The one save point: writes and names every document kept, in the order
  /// they were added, hands those of a visible application to the user and
  /// shows each failure.  False when any save failed, now or before.
  bool SaveAll();

  const std::vector<SavedDocument>& saved() const { return saved_; }

  /// Tells the host that the document |ext| is being saved, |percent| done
  /// (-1: not known).
  void Saving(std::string_view ext, int percent = -1) { host_.ShowSaving(name_.base + std::string(ext), percent); }

 private:
  struct Kept {
    std::shared_ptr<ServerDocument> doc;  ///< null once saved
    const DocumentKind* kind;
    std::shared_ptr<const bool> visible;
  };

  Status Save(Kept& kept);
  /// Names the finished |file| ("base" + ext), in the documents folder
  /// when the output folder refuses the name.
  Status Publish(PendingFile& file, const DocumentKind& kind, bool visible);
  void ShowCannotSave(const DocumentKind& kind, const std::string& reason);

  OfficeHost& host_;
  OutputName name_ = OutputNameFor("");
  std::vector<Kept> kept_;
  bool failed_ = false;
  bool run_failed_ = false;
  std::vector<SavedDocument> saved_;
};

}  // namespace tabelko::office
