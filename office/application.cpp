/*
 * Answers automation calls on an application object and on the document collection it hands out.
 * Add on a collection goes to the application, which makes the document through its DocumentKind,
 * gives it to the shared context and returns a new object for it. Collections hold no state of
 * their own, so all those of one application report the same count.
 */
#include "office/application.h"

#include "office/dispatch.h"

namespace tabelko::office {

namespace {

class ApplicationObject final : public ServerObject, public std::enable_shared_from_this<ApplicationObject> {
 public:
  ApplicationObject(std::shared_ptr<ServerContext> context, const DocumentKind& kind)
      : ServerObject(kind.application_members), context_(std::move(context)), kind_(kind) {}

  Variant Invoke(int32_t member, InvokeKind kind, bool, std::span<WireArg> args,
                 std::span<const int32_t>) override;

  Variant Add() {
    std::shared_ptr<ServerDocument> doc = kind_.make(*context_);
    // Passes the shared flag, not its present value, so a later write to Visible changes the same
    // bool.
    context_->Keep(doc, kind_, visible_);
    ++count_;
    return ObjectResult(doc->NewObject());
  }
  int32_t count() const { return count_; }

 private:
  enum class Member { Visible, Collection };

  std::shared_ptr<ServerContext> context_;
  // Held by reference: the kind must outlive the application object.
  const DocumentKind& kind_;
  std::shared_ptr<bool> visible_ = std::make_shared<bool>(false);
  int32_t count_ = 0;
};

// Keeps the application alive after a client lets go of it; the application holds no pointer back,
// so no cycle forms.
class CollectionObject final : public ServerObject {
 public:
  explicit CollectionObject(std::shared_ptr<ApplicationObject> app) : ServerObject(kMembers), app_(std::move(app)) {}

  Variant Invoke(int32_t member, InvokeKind kind, bool, std::span<WireArg> args,
                 std::span<const int32_t>) override {
    ExpectRead(kind);
    switch (static_cast<Member>(member)) {
      case Member::Add: ExpectArgCount(args, 0, 0); return app_->Add();
      case Member::Count: return Variant::Int32(app_->count());
    }
    throw NotSupported();
  }

 private:
  // The order must match kMembers.
  enum class Member { Add, Count };
  static constexpr std::array<std::string_view, 2> kMembers{"Add", "Count"};
  std::shared_ptr<ApplicationObject> app_;
};

Variant ApplicationObject::Invoke(int32_t member, InvokeKind kind, bool, std::span<WireArg> args,
                                  std::span<const int32_t>) {
  switch (static_cast<Member>(member)) {
    case Member::Visible:
      if (kind != InvokeKind::Write) return Variant::Bool(*visible_);
      ExpectArgCount(args, 1, 1);
      *visible_ = IntArg(args[0]) != 0;
      return {};
    case Member::Collection:
      ExpectRead(kind);
      // shared_from_this() needs an owning shared_ptr, which NewApplication provides through
      // make_shared.
      return ObjectResult(std::make_shared<CollectionObject>(shared_from_this()));
  }
  throw NotSupported();
}

}  // namespace

std::shared_ptr<AutoObject> NewApplication(std::shared_ptr<ServerContext> context, const DocumentKind& kind) {
  return std::make_shared<ApplicationObject>(std::move(context), kind);
}

}  // namespace tabelko::office
