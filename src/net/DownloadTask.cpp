#include "net/DownloadTask.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <utility>

#include "net/HttpModule.h"
#include "net/ResServerList.h"
#include "net/WebException.h"
#include "util/DirectoryUtil.h"
#include "util/FileUtil.h"
#include "util/StringFormat.h"

namespace DarozEzud {

const char* DownloadTaskStateName(DownloadTaskState state) {
  switch (state) {
    case DownloadTaskState::None: return "None";
    case DownloadTaskState::ReadSize: return "ReadSize";
    case DownloadTaskState::Download: return "Download";
    case DownloadTaskState::Md5: return "Md5";
    case DownloadTaskState::Complete: return "Complete";
    case DownloadTaskState::Error: return "Error";
  }
  return "Unknown";
}

DownloadTask::DownloadTask(std::shared_ptr<DownloadUnit> unit)
    : Unit(std::move(unit)), _httpModule(HttpModule::Inst()) {
  if (!Unit) throw ArgumentNullException("A download task needs a unit");
}

// Only leaves a request, because a worker may already be running the task again; the next Run does
// the clearing on its own thread.
void DownloadTask::Reset() { _resetRequested.store(true); }

// Exact matches keep the attempts between them quiet: the third failure is reported, the fourth to
// ninth are not, and the tenth is again.
bool DownloadTask::IsNeedErrorCall() const {
  const int tries = TryCount.load();
  return tries == 3 || tries == 10 || tries == 100;
}

void DownloadTask::Run(bool checkLater, FolderIndex* folders) {
  if (_resetRequested.exchange(false)) {
    State = DownloadTaskState::None;
    TryCount = 0;
    Error.clear();
    fs.reset();
    _refetch = false;
  }
  _failureMovesServer = false;
  if (_refetch) {
    // The attempt whose file a later check found wrong goes on: the file is fetched once more.
    _refetch = false;
    if (Transfer() && CheckMd5()) State = DownloadTaskState::Complete;
  } else {
    ++TryCount;
    FollowServerInUse();
    // A unit with work of its own on the finished file is checked on the spot, so that its work still
    // runs on the worker that fetched it, beside the other workers' rather than after a shared check.
    checkLater = checkLater && !Unit->FinishOnWorker;
    const auto attempt = [this, checkLater, folders] {
      if (!ReadSize()) return;
      if (!Transfer(checkLater, folders)) return;
      if (checkLater && !_digestReady && !Unit->Md5.empty()) {
        State = DownloadTaskState::Md5;
        return;
      }
      if (CheckMd5()) {
        State = DownloadTaskState::Complete;
        return;
      }
      // The mismatching file is gone: fetch it once more within this attempt.
      if (!Transfer()) return;
      if (CheckMd5()) State = DownloadTaskState::Complete;
    };
    attempt();
  }
  if (State == DownloadTaskState::Error && _failureMovesServer && !Unit->StayOnServer) {
    ResServerList::MoveOn(ResServerList::IndexOf(Unit->DownUrl));
  }
}

void DownloadTask::FollowServerInUse() {
  if (Unit->StayOnServer) return;
  const std::size_t index = ResServerList::IndexOf(Unit->DownUrl);
  const std::size_t current = ResServerList::Current();
  if (index == ResServerList::None || index == current) return;
  Unit->DownUrl = ResServerList::OnServer(Unit->DownUrl, current);
  // Bytes of another server are only joined to these when a digest will judge the whole.
  if (Unit->Md5.empty()) {
    fs.reset();
    try {
      FileUtil::Delete(Unit->SavePath + ".temp");
    } catch (const std::exception&) {
      // The transfer's own open of the temp file reports what is wrong with it.
    }
  }
}

bool DownloadTask::ReadSize() {
  State = DownloadTaskState::ReadSize;
  if (Unit->Size <= 0 || _sizeProbed) {
    _httpModule.LoadFileSize(
        Unit->DownUrl,
        [this](std::int64_t size) {
          if (size > std::numeric_limits<std::int32_t>::max()) {
            throw NotSupportedException(Format("{0} declares {1} bytes, more than a download unit can describe",
                                               Unit->DownUrl, size));
          }
          if (Unit->MaxSize > 0 && size > Unit->MaxSize) {
            throw WebException(Format("{0} declares {1} bytes, more than the {2} this file may have", Unit->DownUrl,
                                      size, Unit->MaxSize));
          }
          Unit->Size = static_cast<std::int32_t>(size);
          _sizeProbed = true;
        },
        [this](const std::string& message) {
          Error = "readeSize error : " + message;
          State = DownloadTaskState::Error;
          _failureMovesServer = HttpModule::LastFailureMovesServer();
        },
        [this] { return Unit->IsStop.load(); });
    if (Unit->IsStop && State == DownloadTaskState::ReadSize) {
      State = DownloadTaskState::None;
      return false;
    }
  }
  CurSize = 0;
  AllSize = Unit->Size.load();
  return State != DownloadTaskState::Error;
}

std::unique_ptr<FileStream> DownloadTask::OpenTemp(const std::string& temp) {
  try {
    return std::make_unique<FileStream>(temp, FileMode::OpenOrCreate, FileAccess::ReadWrite, FileShare::None);
  } catch (const std::exception&) {
    // Most often the folder is missing; otherwise the second try says what is wrong.
    const std::string folder = std::filesystem::path(temp).parent_path().string();
    if (folder.empty() || DirectoryUtil::Exists(folder)) throw;
    DirectoryUtil::Create(folder);
    return std::make_unique<FileStream>(temp, FileMode::OpenOrCreate, FileAccess::ReadWrite, FileShare::None);
  }
}

namespace {

// Temp file and final file share a folder, so one rename puts a file in place; the general move
// (with its checks) is only the fallback.
void PutInPlace(const std::string& temp, const std::string& savePath) {
  if (std::rename(temp.c_str(), savePath.c_str()) != 0) FileUtil::MoveFile(temp, savePath);
}

}  // namespace

namespace {

// Writes the whole of `bytes` to `fd`; false at the first failure.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t got = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

void DownloadTask::WriteInPlace(const std::string& savePath, std::span<const std::uint8_t> bytes, bool checked) {
  const std::string folder = std::filesystem::path(savePath).parent_path().string();
  // Opens with `open`, making the folder first when it is missing.
  const auto inFolder = [&folder](const auto& open) {
    int fd = open();
    if (fd < 0 && errno == ENOENT && !folder.empty()) {
      DirectoryUtil::Create(folder);
      fd = open();
    }
    return fd;
  };
  if (checked) {
    // Made only where nothing is: a file that appeared meanwhile is replaced through the temp file.
    const int fd = inFolder([&savePath] { return ::open(savePath.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666); });
    if (fd >= 0) {
      const bool written = WriteAll(fd, bytes);
      if (::close(fd) == 0 && written) return;
      ::unlink(savePath.c_str());
    }
  } else {
    const char* where = folder.empty() ? "." : folder.c_str();
    const int fd = inFolder([where] { return ::open(where, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
    if (fd >= 0) {
      // An unnamed file gets its name only once it is whole.
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      const bool linked = WriteAll(fd, bytes) &&
                          ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, savePath.c_str(), AT_SYMLINK_FOLLOW) == 0;
      ::close(fd);
      if (linked) return;
    }
  }
  // A file system without unnamed files, a file that appeared meanwhile, or a failed write (which the
  // temp file's own write then reports): through a temp file.
  const std::string temp = savePath + ".temp";
  {
    const auto stream = OpenTemp(temp);
    stream->SetLength(0);
    stream->Write(bytes);
  }
  PutInPlace(temp, savePath);
}

bool DownloadTask::AcceptDigest(const std::string& actual) {
  ReleaseGathered();
  if (actual == Unit->Md5) {
    State = DownloadTaskState::Complete;
    return true;
  }
  try {
    FileUtil::Delete(Unit->SavePath);
  } catch (const std::exception&) {
    // The refetch's own open of the file reports what is wrong with it.
  }
  _refetch = true;
  return false;
}

bool DownloadTask::Transfer(bool checkLater, FolderIndex* folders) {
  State = DownloadTaskState::Download;
  _digestReady = false;
  _gathered.clear();
  const auto exists = [folders](const std::string& path) {
    return (!folders || folders->MayExist(path)) && FileUtil::Exists(path);
  };
  const std::string& savePath = Unit->SavePath;
  if (exists(savePath)) {
    // The file is there already; the digest check decides whether it stays.
    CurSize = Unit->Size.load();
    return true;
  }
  const std::string temp = savePath + ".temp";
  // A small file with nothing to resume is gathered in memory and written in one step: a stop leaves
  // nothing behind, and fetching it again costs less than the file operations a temp file needs.
  const bool inMemory = !fs && Unit->Size > 0 && Unit->Size <= kGatherLimit && !exists(temp);
  // A file left for a check beside other files' is not hashed as it arrives; one gathered in memory
  // keeps its bytes for that check, so that they are not read back.
  const bool hashing = !Unit->Md5.empty() && !checkLater;
  bool keep = false;
  std::int64_t offset = 0;
  _digest.Restart();
  if (!inMemory) {
    try {
      if (!fs) fs = OpenTemp(temp);
      offset = fs->Length();
      if (offset == Unit->Size) {
        fs.reset();
        PutInPlace(temp, savePath);
        CurSize = Unit->Size.load();
        return true;
      }
      // A resumed file is hashed once: the bytes it holds now, then the rest as it arrives.
      if (hashing && offset > 0) _digest.UpdateFrom(*fs, offset);
      fs->SetPosition(offset);
    } catch (const std::exception& e) {
      fs.reset();
      State = DownloadTaskState::Error;
      Error = std::string("read or create temp file error : ") + e.what();
      return false;
    }
  }
  CurSize = static_cast<std::int32_t>(offset);
  if (inMemory) _gathered.reserve(static_cast<std::size_t>(Unit->Size.load()));

  _httpModule.Download(
      Unit->DownUrl, offset,
      [this, hashing, inMemory](std::span<const std::uint8_t> chunk) {
        // A server must not fill the disk: the listed size, or the cap of a file without one, ends the
        // transfer before the first byte past it is written.
        const std::int64_t limit = Unit->Size > 0 ? Unit->Size.load() : Unit->MaxSize;
        if (limit > 0 && CurSize.load() + static_cast<std::int64_t>(chunk.size()) > limit) {
          throw WebException(Format("{0} sent more than the {1} bytes this file may have", Unit->DownUrl, limit));
        }
        if (inMemory) {
          // The limit above keeps the whole file within the reserved size.
          if (hashing) _digest.Update(chunk);
          _gathered.insert(_gathered.end(), chunk.begin(), chunk.end());
        } else if (fs) {
          // Straight from the client's buffer to the file: a process that dies keeps every byte that
          // arrived for the resume.
          if (hashing) _digest.Update(chunk);
          fs->Write(chunk);
        }
        CurSize += static_cast<std::int32_t>(chunk.size());
      },
      [this, hashing, inMemory, &keep, &temp, &savePath](std::int64_t size) {
        // A server that sends fewer (or more) bytes than the file list names has not sent the file.
        if (Unit->Size > 0 && size != Unit->Size) {
          throw WebException(Format("{0} ended at {1} bytes, but the file has {2}", Unit->DownUrl, size, Unit->Size.load()));
        }
        const bool streamed = fs != nullptr || inMemory;
        if (inMemory) {
          WriteInPlace(savePath, _gathered, !Unit->Md5.empty());
          keep = !hashing && !Unit->Md5.empty();
          if (!keep) ReleaseGathered();
        } else {
          fs.reset();
          PutInPlace(temp, savePath);
        }
        CurSize = static_cast<std::int32_t>(size);
        if (hashing && streamed) {
          _digestHex = _digest.Finish();
          _digestReady = true;
        }
        // A server that declared no length leaves the size to be learnt from the file itself.
        if (Unit->Size <= 0) {
          Unit->Size = static_cast<std::int32_t>(size);
          AllSize = static_cast<std::int32_t>(size);
        }
      },
      [this, &temp](const std::string& message) {
        _failureMovesServer = HttpModule::LastFailureMovesServer();
        ReleaseGathered();
        FailTransfer(message, temp);
      },
      [this] {
        if (!Unit->IsStop) return false;
        // The temp file keeps every byte that arrived, and it and its open stream stay for a later
        // resume; a file gathered in memory starts over.
        State = DownloadTaskState::None;
        return true;
      },
      {});
  if (!keep) ReleaseGathered();
  return State != DownloadTaskState::None && State != DownloadTaskState::Error;
}

void DownloadTask::ReleaseGathered() {
  _gathered.clear();
  // A worker keeps no file's bytes between its transfers.
  if (_gathered.capacity() > 0) std::vector<std::uint8_t>().swap(_gathered);
}

void DownloadTask::FailTransfer(const std::string& message, const std::string& tempPath) {
  State = DownloadTaskState::Error;
  Error = "download error : " + message;
  // The stream has to be closed before its file is deleted. A failed deletion is added to the
  // text, so the first cause stays in front.
  fs.reset();
  // What arrived cannot be trusted: the next attempt starts from nothing.
  const std::string* paths[] = {&tempPath, &Unit->SavePath};
  for (const std::string* path : paths) {
    try {
      FileUtil::Delete(*path);
    } catch (const std::exception& e) {
      Error += std::string("; delete file error : ") + e.what();
    }
  }
}

bool DownloadTask::CheckMd5() {
  State = DownloadTaskState::Md5;
  if (Unit->Md5.empty()) return true;
  const std::string actual = _digestReady ? _digestHex : Md5Digest::OfFile(Unit->SavePath);
  _digestReady = false;
  if (actual == Unit->Md5) return true;
  State = DownloadTaskState::Error;
  Error = "Check MD5 Error";
  try {
    FileUtil::Delete(Unit->SavePath);
  } catch (const std::exception& e) {
    Error += std::string("; delete file error : ") + e.what();
  }
  return false;
}

}  // namespace DarozEzud
