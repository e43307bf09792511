#pragma once
// The download scheduler: units wait in a ready queue, at most MAX_TASK_COUNT worker threads (started
// at most one a frame, only while the network is reachable) run their tasks one after another, and
// every frame the main thread reports completions, progress and errors from locked hand-over lists.
// Finished workers are joined by the next frame. A failed task goes back to the queue at once for its
// first two retries, then after a RetryDelay wait; a download that completes restarts the count of
// every task's failures in a row, since the server is answering again.
// Where the processor hashes several files for the price of one, a worker whose file is in place
// leaves its digest check in a list and goes on to its next download; once the list would fill the
// hashing lanes, or no download waits, the worker that finds it so checks the listed files together,
// read back from the page cache (or, for a small file gathered in memory, from the bytes it wrote),
// instead of every worker hashing its own file as a serial stream. A
// download started with none waiting, and a unit with work of its own on the finished file, are
// checked on the spot. A burst of downloads learns which of its files are missing from one read of
// each folder (FolderIndex) instead of looking each file up.
// Disposing never waits for a worker: the ones still running are set aside, end on their own once
// their stopped attempt returns, and are joined by a later frame or by the destructor.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/IModule.h"
#include "core/Singleton.h"
#include "net/DownloadTask.h"
#include "net/IDownloadModule.h"
#include "util/Md5Lanes.h"

namespace DarozEzud {

class DownloadModule final : public Singleton<DownloadModule>, public IDownloadModule, public IUpdate {
 public:
  // Stops every unit and joins every worker, also those Dispose set aside: they use this module.
  ~DownloadModule() override;

  // Empties the queue and the hand-over lists; `intent` is ignored.
  void Init(const std::any& intent) override;
  void DownloadAsync(std::shared_ptr<DownloadUnit> unit) override;
  bool DownloadSync(std::shared_ptr<DownloadUnit> unit) override;
  void StopDownload(const std::shared_ptr<DownloadUnit>& unit) override;
  void StopAll() override;
  // Main thread: reports completions, then progress, then errors, then releases finished workers and
  // starts one more when work waits. Callback failures are logged at Fatal and the step goes on.
  void Update(int elapse) override;
  // Stops every unit, runs one worker pass, then empties everything without waiting: a worker still
  // running sees its unit's stop within a poll of its request (a size probe and a transfer alike)
  // and ends on its own.
  void Dispose() override;

  // Worker threads started and not yet released.
  int WorkerCount() const;
  // Tasks waiting for a worker.
  int ReadyCount() const;
  // Failed tasks waiting out their retry delay.
  int DelayedCount() const;

  // Whether workers leave the digest checks of files on disk for a check of several files at once,
  // so that a worker goes on to its next download meanwhile; on by default where the processor hashes
  // several files for about the price of one (tests set it either way).
  void SetCheckTogether(bool together);

  using TimeSource = std::function<std::chrono::steady_clock::time_point()>;
  using DrawSource = std::function<double()>;
  // What the retry delays are measured and drawn with: the steady clock and a number in [0, 1) from
  // a generator of this module unless replaced (tests replace them); an empty function restores one.
  void SetRetrySources(TimeSource now, DrawSource draw);

 private:
  friend class Singleton<DownloadModule>;
  DownloadModule();

  struct Worker {
    std::thread thread;
    std::shared_ptr<DownloadTask> task;  // the task it runs, or none
    bool ended = false;                  // its loop has finished; joining it does not wait
  };
  struct DelayedTask {
    std::chrono::steady_clock::time_point due;
    std::shared_ptr<DownloadTask> task;
  };
  struct ErrorReport {
    std::shared_ptr<DownloadTask> task;
    // The failure as it was when reported: the task is queued again at once and its next attempt
    // may already be rewriting its Error.
    std::string error;
  };

  void ReportCompletions();
  void ReportProgress();
  void ReportErrors();
  void ManageWorkers();
  // Queues a task whose attempt failed, at once or after its retry delay; under _lock.
  void Requeue(const std::shared_ptr<DownloadTask>& task);
  void WorkerLoop(int workerId);
  // Takes every task waiting for its check into _checking, when there are enough to fill the lanes
  // or `now`; under _lock.
  std::vector<std::shared_ptr<DownloadTask>> TakeChecks(bool now);
  // Hashes the files of `tasks` together and hands each on: completed, or queued first for its
  // refetch. On a worker, without _lock.
  void CheckTogether(const std::vector<std::shared_ptr<DownloadTask>>& tasks);
  void JoinAllWorkers();
  // Drops what a burst of downloads kept for its files: the folder index and the idle hashing engines.
  // Without _lock.
  void ForgetBurst();
  // The record of a worker, whether it is listed or was set aside by Dispose; under _lock.
  Worker& WorkerOf(int workerId);

  // Guards _readyQueue, _delayed, _runTaskDict, the check lists, _completeList, _errorList and the
  // retry sources. Never held while an attempt, a check or a callback runs.
  mutable std::mutex _lock;
  std::condition_variable _workerEnded;  // with _lock: a worker's loop has finished
  std::deque<std::shared_ptr<DownloadTask>> _readyQueue;
  std::vector<DelayedTask> _delayed;
  // Counts completed downloads; a task's failures in a row restart when it moved since its last one.
  std::uint64_t _completions = 0;
  TimeSource _now;
  DrawSource _draw;
  std::mt19937_64 _random{std::random_device{}()};
  std::map<int, Worker> _runTaskDict;
  // Workers that were running when Dispose emptied _runTaskDict, until they end and are joined.
  std::map<int, Worker> _retired;
  // Tasks whose files are in place and wait for their digest check, and those being checked.
  std::vector<std::shared_ptr<DownloadTask>> _checkList;
  std::vector<std::shared_ptr<DownloadTask>> _checking;
  bool _checkTogether;
  // What the folders of a burst of downloads held when first asked about, so that the files they lack
  // are not looked up one by one; used while at least kIndexedBurst tasks wait, forgotten once the
  // queue is empty. It has a lock of its own, never taken under _lock.
  FolderIndex _folders;
  static constexpr std::size_t kIndexedBurst = 64;
  // Hashing engines between the shared checks of a burst, so that a check does not map and unmap the
  // lanes' buffer each time (an unmap interrupts every core running a worker); released when the
  // queue is empty. Guarded by _lanesLock, never taken under _lock.
  std::mutex _lanesLock;
  std::vector<std::unique_ptr<Md5Lanes>> _idleLanes;
  std::vector<std::shared_ptr<DownloadUnit>> _completeList;
  std::vector<ErrorReport> _errorList;
  int _nextWorkerId = 1;
  // Scratch lists of the main thread.
  std::vector<int> _removeList;
  std::vector<std::shared_ptr<DownloadTask>> _tempList;
};

}  // namespace DarozEzud
