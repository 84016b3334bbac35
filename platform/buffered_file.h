// The buffer every platform's output file writes through.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace tabelko {

/// A WritableFile that gathers output in a buffer of its own and hands it to
/// the file in writes of the buffer's size; rows are filled straight into
/// that buffer through Room() and Commit().
class BufferedFile : public WritableFile {
 public:
  /// |size| is at least kMostRoom.
  explicit BufferedFile(size_t size);
  void Write(std::string_view bytes) final;
  std::span<char> Room(size_t least) final;
  void Commit(size_t used) final { used_ += used; }

 protected:
  /// Writes all of |bytes| to the file; throws AppError when it cannot.
  virtual void WriteThrough(std::string_view bytes) = 0;
  /// Empties the buffer into WriteThrough.  The buffer is emptied first, so
  /// that a failed write is not made again.
  void Flush();

 private:
  const size_t size_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

}  // namespace tabelko
