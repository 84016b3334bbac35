// The application object of both servers: Visible and a collection of
// documents (Add, Count); what a server adds is its DocumentKind.
#pragma once

#include <memory>

#include "office/server_context.h"
#include "platform/automation.h"

namespace tabelko::office {

/// The spreadsheet server's kind (workbooks, .xlsx) and the document
/// server's (documents, .docx).
extern const DocumentKind kWorkbooks;
extern const DocumentKind kDocuments;

/// A new application object whose collection adds documents of |kind|,
/// kept by |context| until it saves them.
std::shared_ptr<AutoObject> NewApplication(std::shared_ptr<ServerContext> context, const DocumentKind& kind);

}  // namespace tabelko::office
