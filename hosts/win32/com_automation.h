// The automation layer over IDispatch.
#pragma once

#include <windows.h>
#include <oaidl.h>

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

/// Creates the object of |prog_id| (at most 127 characters are used).
/// Throws AppError (OleSysError) when it cannot be created.
AutoHandle CreateDispatchObject(std::string_view prog_id, const TextCodec* codec);

/// The error for a failing result code |hr|: the system's text or the code.
AppError SysError(HRESULT hr);

}  // namespace tabelko::win32
