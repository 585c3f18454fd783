#include "framework/grid_write_behind.h"

#include <omp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "framework/diagnostic_log.h"
#include "framework/grid_error_codes.h"
#include "framework/model_error.h"

namespace tavrin {

namespace {
constexpr int kWriteErrorNumber = 18;
}  // namespace

void RaiseGridWriteFailure(DiagnosticLog* log, const GridWriteFailure& failure) {
  switch (failure.kind) {
    case GridWriteFailure::Kind::kNone:
      return;
    case GridWriteFailure::Kind::kWrite:
      if (log != nullptr) *log << "FATAL: write error " << failure.name << " ! (" << kWriteErrorNumber << ")" << kEndEntry;
      throw ModelError{error_code::kWrite};
    case GridWriteFailure::Kind::kClose:
      if (log != nullptr) *log << "FATAL: error closing " << failure.name << kEndEntry;
      throw ModelError{error_code::kGridWriteClose};
  }
}

GridWriteBehind& GridWriteBehind::Instance() {
  static GridWriteBehind instance;
  return instance;
}

bool GridWriteBehind::Applies(long long cells) const {
  return cells >= fewestCells_ && omp_get_max_threads() > 1 && omp_in_parallel() == 0;
}

// A grid is formatted only while a writer is free, so that the texts held
// are those of the files being written and of the one grid being
// formatted: one grid's more than a caller that writes its files itself
// holds.
std::vector<BlockText> GridWriteBehind::TakeTexts() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (writers_.empty()) StartWriters();
  const std::size_t most = writers_.size();
  jobDone_.wait(lock, [&] { return filesInFlight_.size() < most; });
  if (spareTexts_.empty()) return {};
  std::vector<BlockText> texts = std::move(spareTexts_.back());
  spareTexts_.pop_back();
  return texts;
}

// The writers block every signal, so that Ctrl-C and the other signals the
// run handles reach the main thread as before.
void GridWriteBehind::StartWriters() {
  const int count = std::clamp(omp_get_max_threads() - 1, 1, kMostWriters);
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  for (int k = 0; k < count; ++k) writers_.emplace_back([this] { Work(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

namespace {
template <class Identity>
Identity IdentityOfStatus(const struct stat& status) {
  return Identity{static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino), true};
}
}  // namespace

GridWriteBehind::FileIdentity GridWriteBehind::IdentityOfPath(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 ? IdentityOfStatus<FileIdentity>(status) : FileIdentity{};
}

GridWriteBehind::FileIdentity GridWriteBehind::IdentityOfOpen(const FileHandle& file) {
  struct stat status {};
  return ::fstat(fileno(file.get()), &status) == 0 ? IdentityOfStatus<FileIdentity>(status) : FileIdentity{};
}

void GridWriteBehind::WaitForFile(const std::string& name) {
  const FileIdentity identity = IdentityOfPath(name);
  if (!identity.known) return;  // no such file: none is being written
  std::unique_lock<std::mutex> lock(mutex_);
  jobDone_.wait(lock, [&] {
    return std::find(filesInFlight_.begin(), filesInFlight_.end(), identity) == filesInFlight_.end();
  });
}

void GridWriteBehind::Submit(FileHandle file, std::string name, std::vector<BlockText> texts, std::size_t blocks) {
  const FileIdentity identity = IdentityOfOpen(file);
  std::unique_lock<std::mutex> lock(mutex_);
  if (writers_.empty()) StartWriters();
  const std::size_t most = writers_.size();
  jobDone_.wait(lock, [&] { return filesInFlight_.size() < most; });  // free already where the texts were taken here
  filesInFlight_.push_back(identity);
  queue_.push_back(Job{std::move(file), std::move(name), std::move(texts), blocks, identity});
  jobReady_.notify_one();
}

GridWriteFailure GridWriteBehind::TakeFailure() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(failure_, GridWriteFailure{});
}

GridWriteFailure GridWriteBehind::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  jobDone_.wait(lock, [&] { return filesInFlight_.empty(); });
  return std::exchange(failure_, GridWriteFailure{});
}

// The blocks in order, then the close; a failed write ends the file's
// writing as it ends the caller's.
GridWriteFailure::Kind GridWriteBehind::Write(Job& job) {
  for (std::size_t b = 0; b < job.blocks; ++b) {
    const BlockText& text = job.texts[b];
    if (std::fwrite(text.Data(), 1, text.Size(), job.file.get()) != text.Size()) {
      job.file = FileHandle();
      return GridWriteFailure::Kind::kWrite;
    }
  }
  return job.file.Close() ? GridWriteFailure::Kind::kNone : GridWriteFailure::Kind::kClose;
}

void GridWriteBehind::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    jobReady_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, nothing left to write
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    const GridWriteFailure::Kind kind = Write(job);
    lock.lock();
    if (kind != GridWriteFailure::Kind::kNone && failure_.kind == GridWriteFailure::Kind::kNone) {
      failure_ = GridWriteFailure{kind, job.name};
    }
    spareTexts_.push_back(std::move(job.texts));
    filesInFlight_.erase(std::find(filesInFlight_.begin(), filesInFlight_.end(), job.identity));
    jobDone_.notify_all();
  }
}

GridWriteBehind::~GridWriteBehind() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  jobReady_.notify_all();
  for (std::thread& writer : writers_) writer.join();
}

}  // namespace tavrin
