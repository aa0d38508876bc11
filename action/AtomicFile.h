// Writing a file so that it is either written whole or not at all.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace targetsum {

/// A file written through a temporary file beside it, which replaces the
/// target only when every byte is on disk. Until Commit() succeeds the
/// target keeps what it held (or stays absent); a failed or abandoned
/// write removes the temporary file, so no half file is left anywhere.
/// Writes go through a buffer of its own, so lines may be fed one by one.
class AtomicFile {
 public:
  /// Starts writing `path`: creates the temporary file in the same folder.
  /// Fails with a message naming the file when it cannot (no such folder,
  /// no permission, a read-only disk); nothing is created then.
  [[nodiscard]] static Result<AtomicFile> Create(const std::string& path);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  /// Removes the temporary file unless Commit() succeeded.
  ~AtomicFile();

  /// Appends `bytes`. Returns false once any write has failed (the disk is
  /// full, say); later writes then do nothing and Error() says why.
  [[nodiscard]] bool Write(std::string_view bytes);
  /// Appends `line` and a line feed; false as for Write().
  [[nodiscard]] bool WriteLine(std::string_view line);

  /// Writes out the buffer, syncs the file and renames it over the target.
  /// Fails, with the temporary file removed, the target as it was and
  /// Error() set to the same message, on any failure now or in an earlier
  /// write.
  [[nodiscard]] Result<Done> Commit();

  /// Gives up: removes the temporary file and leaves the target as it was.
  void Discard() noexcept;

  /// Why the write failed, naming the file; empty while all is well.
  [[nodiscard]] const std::string& Error() const { return error_; }
  /// The temporary file being written; empty once committed or discarded.
  [[nodiscard]] const std::string& TemporaryPath() const { return temporary_; }

 private:
  AtomicFile(std::string path, std::string target, std::string temporary, int fd);
  bool WriteAll(const char* data, std::size_t size);
  bool Flush();
  void Fail(std::string_view what, int error);

  std::string path_;     // the name the caller gave
  std::string target_;   // the file replaced: path_ with a symbolic link followed
  std::string temporary_;
  int fd_ = -1;
  std::string buffer_;
  std::string error_;
};

/// Asked while lines are written: `written` of `count` lines are out;
/// false stops the writing.
using KeepWriting = std::function<bool(std::size_t written, std::size_t count)>;

/// Lines written between two questions to a KeepWriting.
inline constexpr std::size_t kLinesBetweenAsks = 4096;

/// Writes `count` lines to `path` through an AtomicFile, line `i` being
/// `line(i)`, each ended by a line feed. Fails with a message naming the
/// file (and the target as it was) when any step fails, or when
/// `keepWriting` (if given, asked every kLinesBetweenAsks lines) says stop.
/// `line` is called once per line, in order, and its view need only live
/// until the next call.
[[nodiscard]] Result<Done> WriteLinesAtomically(const std::string& path, std::size_t count,
                                                const std::function<std::string_view(std::size_t)>& line,
                                                const KeepWriting& keepWriting = {});

}  // namespace targetsum
