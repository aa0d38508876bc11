#include "action/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/Text.h"

namespace targetsum {
namespace {

// Big enough that a write call costs little per line, small enough to
// report a full disk soon after it fills.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

std::string Message(std::string_view path, std::string_view what, int error) {
  std::string text = "Cannot save " + Quoted(path) + ": ";
  text.append(what);
  if (error != 0) {
    text.append(": ");
    text.append(std::strerror(error));
  }
  text.append(". Nothing was written under that name.");
  return text;
}

// The process's file creation mask, read without changing it where the
// system tells it (umask() can only be read by setting it, and another
// thread creating a file meanwhile would get the wrong mask).
mode_t CurrentUmask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name a symbolic link at `path` leads to, link by link, whether or
// not that file exists yet (a link to a file still to be written names
// where to write it); `path` itself where it is no link. Fails where a
// link cannot be read or the chain does not end.
Result<std::string> LinkTarget(const std::string& path) {
  constexpr int kMostLinks = 40;  // as the system follows them
  std::string name = path;
  for (int hops = 0; hops < kMostLinks; ++hops) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
    std::string link(PATH_MAX, '\0');
    const ssize_t size = ::readlink(name.c_str(), link.data(), link.size());
    const int error = size < 0 ? errno : static_cast<std::size_t>(size) >= link.size() ? ENAMETOOLONG : 0;
    if (error != 0) return targetsum::Error{Message(path, "cannot follow its symbolic link", error)};
    link.resize(static_cast<std::size_t>(size));
    name = link.front() == '/' ? link : Folder(name) + "/" + link;
  }
  return targetsum::Error{Message(path, "cannot follow its symbolic link", ELOOP)};
}

}  // namespace

Result<AtomicFile> AtomicFile::Create(const std::string& path) {
  if (path.empty() || path.back() == '/') return targetsum::Error{Message(path, "that is not a file name", 0)};
  // Saving over a symbolic link replaces the file it points to, not the link.
  Result<std::string> followed = LinkTarget(path);
  if (!followed) return followed.error();
  std::string target = std::move(*followed);
  mode_t mode = 0666 & ~CurrentUmask();
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return targetsum::Error{Message(path, "it is a folder", 0)};
    // A pipe or a device would be replaced by a plain file, not written to.
    if (!S_ISREG(info.st_mode)) return targetsum::Error{Message(path, "it is not a file (a pipe or a device, say)", 0)};
    // A file the user may not write is not replaced behind its back: the
    // rename needs only the folder's permission.
    if (::access(target.c_str(), W_OK) != 0) return targetsum::Error{Message(path, "it is read-only", errno)};
    mode = info.st_mode & 07777;
  }
  // A hidden name beside the target, so that the rename stays within one
  // file system; the base name is cut so the whole stays a legal name.
  std::string temporary = Folder(target) + "/." + BaseName(target).substr(0, NAME_MAX - 24) + ".part-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return targetsum::Error{Message(path, "cannot create a file in its folder", errno)};
  if (::fchmod(fd, mode) != 0) {
    const int code = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return targetsum::Error{Message(path, "cannot set its permissions", code)};
  }
  return AtomicFile(path, std::move(target), std::move(temporary), fd);
}

AtomicFile::AtomicFile(std::string path, std::string target, std::string temporary, int fd)
    : path_(std::move(path)), target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {
  buffer_.reserve(kBufferSize);
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      error_(std::move(other.error_)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    temporary_ = std::exchange(other.temporary_, {});
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    error_ = std::move(other.error_);
  }
  return *this;
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Fail(std::string_view what, int error) {
  if (error_.empty()) error_ = Message(path_, what, error);
  Discard();
}

bool AtomicFile::WriteAll(const char* data, std::size_t left) {
  while (left > 0) {
    const ssize_t written = ::write(fd_, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("writing failed", errno);
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

bool AtomicFile::Flush() {
  if (!WriteAll(buffer_.data(), buffer_.size())) return false;
  buffer_.clear();
  return true;
}

bool AtomicFile::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  if (buffer_.size() + bytes.size() > kBufferSize) {
    if (!Flush()) return false;
    if (bytes.size() >= kBufferSize) {
      // Too big to be worth copying: write it straight from the caller.
      return WriteAll(bytes.data(), bytes.size());
    }
  }
  buffer_.append(bytes);
  return true;
}

bool AtomicFile::WriteLine(std::string_view line) {
  if (fd_ < 0) return false;
  if (buffer_.size() + line.size() + 1 > kBufferSize && !Flush()) return false;
  if (line.size() + 1 > kBufferSize) return Write(line) && Write("\n");
  buffer_.append(line);
  buffer_.push_back('\n');
  return true;
}

Result<Done> AtomicFile::Commit() {
  if (fd_ < 0) {
    if (error_.empty()) error_ = Message(path_, "the file was already closed", 0);
    return targetsum::Error{error_};
  }
  if (!Flush()) return targetsum::Error{error_};
  // The data must be on disk before the new name points at it, or a crash
  // could leave an empty file where the old one was.
  if (::fsync(fd_) != 0) {
    Fail("writing failed", errno);
    return targetsum::Error{error_};
  }
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) {
    Fail("writing failed", errno);
    return targetsum::Error{error_};
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    Fail("cannot replace it", errno);
    return targetsum::Error{error_};
  }
  temporary_.clear();
  // Make the rename itself durable; the file is complete either way.
  const std::string folder = Folder(target_);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return Done{};
}

void AtomicFile::Discard() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) ::unlink(std::exchange(temporary_, {}).c_str());
  buffer_.clear();
}

Result<Done> WriteLinesAtomically(const std::string& path, std::size_t count,
                                  const std::function<std::string_view(std::size_t)>& line,
                                  const KeepWriting& keepWriting) {
  Result<AtomicFile> file = AtomicFile::Create(path);
  if (!file) return file.error();
  for (std::size_t i = 0; i < count; ++i) {
    if (keepWriting && i % kLinesBetweenAsks == 0 && i > 0 && !keepWriting(i, count)) {
      file->Discard();
      return targetsum::Error{Message(path, "stopped before its end", 0)};
    }
    if (!file->WriteLine(line(i))) break;
  }
  return file->Commit();
}

}  // namespace targetsum
