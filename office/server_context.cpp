/*
 * Holds a run's documents and carries them to disk at the save point. NewOutput picks the folder a
 * file is built in, Keep lists the document, and SaveAll has each listed document write its file,
 * then names it, records it and tells the host. A failure is shown and remembered, and the next
 * document still gets its turn.
 */
#include "office/server_context.h"

#include <new>
#include <stdexcept>

#include "platform/codepage.h"

namespace tabelko::office {

namespace {

// A copy of |file| under its first free name in |folder|.
Result<std::string> PublishCopy(const PendingFile& file, const std::string& folder, const std::string& base,
                                std::string_view ext) {
  Result<std::unique_ptr<PendingFile>> copy = PendingFile::Create(folder);
  if (!copy.ok()) return copy.status();
  // Returning early here discards the copy, which has not been published yet, along with its
  // owner.
  if (Status copied = CopyContents(file.fd(), copy.value()->fd()); !copied.ok()) return copied;
  return copy.value()->Publish(base, ext);
}

}  // namespace

Result<std::unique_ptr<PendingFile>> ServerContext::NewOutput() {
  Result<std::unique_ptr<PendingFile>> file = PendingFile::Create(name_.folder);
  if (file.ok()) return file;
  std::string documents = host_.DocumentsFolder();
  if (documents.empty() || documents == name_.folder) return file;
  Result<std::unique_ptr<PendingFile>> elsewhere = PendingFile::Create(documents);
  // When both folders fail, the first failure is the one returned, since the message shown later
  // names a path in the output folder.
  return elsewhere.ok() ? std::move(elsewhere) : std::move(file);
}

void ServerContext::Keep(std::shared_ptr<ServerDocument> doc, const DocumentKind& kind,
                         std::shared_ptr<const bool> visible) {
  kept_.push_back({std::move(doc), &kind, std::move(visible)});
}

bool ServerContext::SaveAll() {
  for (Kept& kept : kept_) {
    if (!kept.doc) continue;
    Status saved = Save(kept);
    // Let go after a failure too: a later SaveAll does not try this document again, but failed_
    // still makes it return false.
    kept.doc.reset();
    if (!saved.ok()) ShowCannotSave(*kept.kind, saved.reason());
  }
  return !failed_;
}

Status ServerContext::Save(Kept& kept) {
  try {
    Result<std::unique_ptr<PendingFile>> file = kept.doc->Write(*this);
    if (!file.ok()) return file.status();
    return Publish(*file.value(), *kept.kind, *kept.visible);
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base, so that the user gets the program's own text for
    // it.
    return Status::Failure(TextFor(UserText::OutOfMemory));
  } catch (const std::exception& e) {
    // A library's own failure; office/ code throws none here.
    return Status::Failure(e.what());
  }
}

Status ServerContext::Publish(PendingFile& file, const DocumentKind& kind, bool visible) {
  Result<std::string> path = file.Publish(name_.base, kind.ext);
  // The file may have been built in the documents folder already; then there is no second place to
  // try.
  bool elsewhere = file.folder() != name_.folder;
  std::string documents = host_.DocumentsFolder();
  if (!path.ok() && !elsewhere && !documents.empty() && documents != name_.folder) {
    // The folder took the file but not its name: a copy goes where it can.
    Result<std::string> copy = PublishCopy(file, documents, name_.base, kind.ext);
    if (!copy.ok()) return path.status();
    path = std::move(copy);
    elsewhere = true;
  }
  if (!path.ok()) return path.status();
  saved_.push_back({kind.saved_as, path.value(), run_failed_});
  const std::string shown = host_.PathToUtf8(path.value());
  if (elsewhere) {
    host_.ShowMessage(FormatText(UserText::SavedElsewhere, TextFor(kind.noun), shown));
  } else if (!path.value().starts_with(CandidatePath(name_, "", 1))) {
    // With base path "/d/run", a final "/d/run (2).xlsx" still begins with it and passes quietly;
    // this branch is for a path that does not.
    host_.ShowMessage(FormatText(UserText::NameShortened, TextFor(kind.noun), shown));
  }
  if (run_failed_) host_.ShowMessageAbout(path.value(), FormatText(UserText::SavedIncomplete, TextFor(kind.noun)));
  if (visible) host_.OpenDocument(path.value());
  return {};
}

void ServerContext::ShowCannotSave(const DocumentKind& kind, const std::string& reason) {
  failed_ = true;
  host_.ShowMessageAbout(CandidatePath(name_, kind.ext, 1), FormatText(UserText::CannotSave, TextFor(kind.noun), reason));
}

}  // namespace tabelko::office
