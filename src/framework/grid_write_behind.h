#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/block_text.h"
#include "framework/file_handle.h"

// ASCII grids of a large grid written to their files on writer threads of
// their own, several files at a time, while the model goes on. Copying text
// into the page cache is bound to one core per file: one thread wrote the
// 280 MB of a 1000 x 1000 basin's end-of-run grids at 0.8 GB/s where the
// machine had to map the cache's pages afresh, four threads into four
// files at 3.1 GB/s; several threads into one file were no faster than one.
//
// The caller opens the file, writes its header into the stream and formats
// the blocks; Submit hands both to a writer. A failed write or close is
// kept and handed to the next call of TakeFailure or Finish, which the
// model's objects turn into the message and code of a failed write. A grid
// file is read or opened again only once its writer is done (WaitForFile),
// and Finish waits for every file handed over at the end of the run, so
// that no reader meets a file half written.

namespace tavrin {

struct GridWriteFailure {
  enum class Kind { kNone, kWrite, kClose };
  Kind kind = Kind::kNone;
  std::string name;
};

class DiagnosticLog;

// Logs the message of the failure and ends the run with its code, as the
// write or the close would have where the grid was written; nothing
// without a failure.
void RaiseGridWriteFailure(DiagnosticLog* log, const GridWriteFailure& failure);

class GridWriteBehind {
 public:
  // Files of grids with fewer cells are written by the caller, as on one
  // thread: their writing costs little.
  static constexpr long long kFewestCells = 100000;
  // Files being written at once, at most; each holds its grid's text, and
  // the grid after them is formatted once one of them is written.
  static constexpr int kMostWriters = 2;

  static GridWriteBehind& Instance();

  // Whether a grid of this many cells is written behind: with threads to
  // spare (more than one) and not from inside a parallel region.
  bool Applies(long long cells) const;
  // Moves the threshold; the tests write small grids behind so.
  void SetFewestCells(long long cells) { fewestCells_ = cells; }

  // Waits while a file handed over is the file of this name (the same
  // file, however named), so that a grid written again within a step's
  // writes does not open its file while a writer still writes it.
  void WaitForFile(const std::string& name);
  // Block texts to format a grid into: a set a writer is done with, or new;
  // waits while every writer is busy.
  std::vector<BlockText> TakeTexts();
  // Hands over the open file (its header in the stream) and the first
  // `blocks` texts; waits while kMostWriters files are being written.
  void Submit(FileHandle file, std::string name, std::vector<BlockText> texts, std::size_t blocks);
  // The first failure since the last call, without waiting.
  GridWriteFailure TakeFailure();
  // Waits until every file handed over is written and closed, then as
  // TakeFailure.
  GridWriteFailure Finish();

  // Writes the files still handed over, then ends the writers.
  ~GridWriteBehind();

 private:
  struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool known = false;  // false where the file's identity could not be read
    bool operator==(const FileIdentity& other) const = default;
  };
  struct Job {
    FileHandle file;
    std::string name;
    std::vector<BlockText> texts;
    std::size_t blocks = 0;
    FileIdentity identity;
  };

  GridWriteBehind() = default;
  // Not known where the file cannot be looked at.
  static FileIdentity IdentityOfPath(const std::string& name);
  static FileIdentity IdentityOfOpen(const FileHandle& file);
  void StartWriters();
  void Work();
  static GridWriteFailure::Kind Write(Job& job);

  std::mutex mutex_;
  std::condition_variable jobReady_;
  std::condition_variable jobDone_;
  std::deque<Job> queue_;  // handed over, not yet taken by a writer
  std::vector<FileIdentity> filesInFlight_;  // handed over, not yet closed
  std::vector<std::vector<BlockText>> spareTexts_;
  GridWriteFailure failure_;
  bool stopping_ = false;
  long long fewestCells_ = kFewestCells;
  std::vector<std::thread> writers_;
};

}  // namespace tavrin
