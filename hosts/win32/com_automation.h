// The automation layer over IDispatch.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <memory>
#include <string_view>

#include "platform/automation.h"
#include "platform/error.h"
#include "hosts/win32/com_ptr.h"

namespace tabelko::win32 {

/// One automation object reached through its IDispatch interface.
class DispatchObject : public AutoObject {
 public:
  explicit DispatchObject(ComPtr<IDispatch> dispatch) : dispatch_(std::move(dispatch)) {}

  bool GetIdsOfNames(std::span<const std::string_view> names, std::span<int32_t> ids) override;
  Variant Invoke(int32_t member, InvokeKind kind, bool want_result, std::span<WireArg> args,
                 std::span<const int32_t> named_ids) override;

  IDispatch* dispatch() const { return dispatch_.get(); }

 private:
  ComPtr<IDispatch> dispatch_;
};

/// An object for a ProgID that nothing is registered for; nullptr for none.
using StandIn = std::function<std::shared_ptr<AutoObject>(std::string_view prog_id)>;

/// Creates the object of |prog_id| (at most 127 characters are used).
/// Where nothing is registered for it (CLSIDFromProgID fails, or its class
/// is not registered), the object that |stand_in| gives takes its place.
/// Throws AppError (OleSysError) when no object can be had.
AutoHandle CreateDispatchObject(std::string_view prog_id, const TextCodec* codec, const StandIn& stand_in = {});

/// The error for a failing result code |hr|: the system's text or the code.
AppError SysError(HRESULT hr);

}  // namespace tabelko::win32
