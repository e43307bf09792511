#include "net/DownloadModule.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>

#include "diagnostics/Log.h"
#include "host/platform/Exception.h"
#include "net/HttpModule.h"
#include "net/NetHelper.h"
#include "net/ResServerList.h"
#include "net/RetryDelay.h"
#include "util/FileStream.h"

namespace DarozEzud {

namespace {

// The stack trace a failure recorded, after its kind and message, so that the line says what went
// wrong as well as where.
std::string TraceOf(const std::exception& e) {
  std::string text = Host::TypeNameOf(e) + ": " + e.what();
  const std::string trace = Host::StackTraceOf(e);
  if (!trace.empty()) text += "\n" + trace;
  return text;
}

const char* const kUnknownFailure = "a failure of unknown type";

// The unit's work on its finished file, on the thread that downloaded it (such a unit's check is not
// left for later); a stopped unit's is skipped, since its completion will not be reported.
void FinishOnWorker(DownloadUnit& unit) {
  if (!unit.FinishOnWorker || unit.IsStop) return;
  try {
    unit.FinishOnWorker(unit);
  } catch (const std::exception& e) {
    DZ_LOG_ERROR("FinishOnWorker {0} StackTrace : {1}", unit.Name, TraceOf(e));
  } catch (...) {
    DZ_LOG_ERROR("FinishOnWorker {0} StackTrace : {1}", unit.Name, kUnknownFailure);
  }
}

}  // namespace

// The tasks call the HTTP module from the workers, so it is made first: singletons are torn down newest
// first, and it must outlive the workers this module joins when it goes.
DownloadModule::DownloadModule() : _checkTogether(Md5Lanes::Best() != Md5Lanes::Kernel::Scalar) { HttpModule::Inst(); }

void DownloadModule::SetCheckTogether(bool together) {
  std::lock_guard guard(_lock);
  _checkTogether = together;
}

// The flags must be set before waiting, since a worker ends only when the queue is empty or its
// task fails. After Dispose the worker map is empty and the wait returns at once.
DownloadModule::~DownloadModule() {
  StopAll();
  JoinAllWorkers();
}

void DownloadModule::Init(const std::any&) {
  ResServerList::UsePrimary();
  {
    std::lock_guard guard(_lock);
    _readyQueue.clear();
    _delayed.clear();
    _completeList.clear();
    _errorList.clear();
  }
  ForgetBurst();
}

void DownloadModule::ForgetBurst() {
  _folders.Clear();
  std::lock_guard guard(_lanesLock);
  _idleLanes.clear();
}

void DownloadModule::DownloadAsync(std::shared_ptr<DownloadUnit> unit) {
  auto task = std::make_shared<DownloadTask>(std::move(unit));
  std::lock_guard guard(_lock);
  _readyQueue.push_back(std::move(task));
}

bool DownloadModule::DownloadSync(std::shared_ptr<DownloadUnit> unit) {
  DownloadTask task(std::move(unit));
  for (int attempt = 0; attempt < 3; ++attempt) {
    try {
      task.Run();
    } catch (const std::exception& e) {
      DZ_LOG_ERROR("DownloadSync Error {0} {1} {2}", DownloadTaskStateName(task.State), task.Unit->Name, e.what());
      return false;
    } catch (...) {
      DZ_LOG_ERROR("DownloadSync Error {0} {1} {2}", DownloadTaskStateName(task.State), task.Unit->Name,
                   kUnknownFailure);
      return false;
    }
    if (task.State == DownloadTaskState::Complete) {
      FinishOnWorker(*task.Unit);
      return true;
    }
  }
  return false;
}

void DownloadModule::StopDownload(const std::shared_ptr<DownloadUnit>& unit) {
  if (!unit) return;
  std::lock_guard guard(_lock);
  unit->IsStop = true;
}

void DownloadModule::StopAll() {
  std::lock_guard guard(_lock);
  for (const auto& task : _readyQueue) task->Unit->IsStop = true;
  for (const auto& delayed : _delayed) delayed.task->Unit->IsStop = true;
  for (const auto* workers : {&_runTaskDict, &_retired}) {
    for (const auto& [id, worker] : *workers) {
      if (worker.task) worker.task->Unit->IsStop = true;
    }
  }
  for (const auto* tasks : {&_checkList, &_checking}) {
    for (const auto& task : *tasks) task->Unit->IsStop = true;
  }
  for (const auto& unit : _completeList) unit->IsStop = true;
}

void DownloadModule::Update(int) {
  ReportCompletions();
  ReportProgress();
  ReportErrors();
  ManageWorkers();
}

void DownloadModule::ReportCompletions() {
  std::vector<std::shared_ptr<DownloadUnit>> completed;
  {
    std::lock_guard guard(_lock);
    if (_completeList.empty()) return;
    // The list is swapped out so that callbacks run without the lock; one that queues another
    // download needs that same non-recursive mutex.
    completed.swap(_completeList);
  }
  for (const auto& unit : completed) {
    // A unit completes once.
    if (unit->IsStop.exchange(true)) continue;
    try {
      const int size = unit->Size;
      // Progress is sampled once a frame and can miss the end, so a full report such as 1000 of
      // 1000 precedes the completion call.
      if (size != 0 && unit->ProgressHandle) unit->ProgressHandle(*unit, size, size);
      if (unit->CompleteHandle) unit->CompleteHandle(*unit);
    } catch (const std::exception& e) {
      DZ_LOG_FATAL("UpdateComplete StackTrace : {0}", TraceOf(e));
    } catch (...) {
      DZ_LOG_FATAL("UpdateComplete StackTrace : {0}", kUnknownFailure);
    }
  }
}

void DownloadModule::ReportProgress() {
  _tempList.clear();
  {
    std::lock_guard guard(_lock);
    if (_runTaskDict.empty()) return;
    for (const auto& [id, worker] : _runTaskDict) {
      // The copied pointers keep the tasks alive after the lock is released, even if a worker
      // finishes with one meanwhile.
      if (worker.task) _tempList.push_back(worker.task);
    }
  }
  for (const auto& task : _tempList) {
    DownloadUnit& unit = *task->Unit;
    const int allSize = task->AllSize;
    if (unit.IsStop || !unit.ProgressHandle || allSize == 0) continue;
    try {
      unit.ProgressHandle(unit, task->CurSize, allSize);
    } catch (const std::exception& e) {
      DZ_LOG_FATAL("UpdateProgress StackTrace : {0}", TraceOf(e));
    } catch (...) {
      DZ_LOG_FATAL("UpdateProgress StackTrace : {0}", kUnknownFailure);
    }
  }
  _tempList.clear();
}

void DownloadModule::ReportErrors() {
  std::vector<ErrorReport> reports;
  {
    std::lock_guard guard(_lock);
    if (_errorList.empty()) return;
    reports.swap(_errorList);
  }
  for (const auto& report : reports) {
    DownloadUnit& unit = *report.task->Unit;
    // Skipping also leaves out the Reset below, so without an error handler the count runs on
    // towards 10 and 100.
    if (unit.IsStop || !unit.ErrorHandle) continue;
    try {
      unit.ErrorHandle(unit, report.error);
    } catch (const std::exception& e) {
      DZ_LOG_FATAL("{0}", TraceOf(e));
    } catch (...) {
      DZ_LOG_FATAL("{0}", kUnknownFailure);
    }
    report.task->Reset();
  }
}

void DownloadModule::ManageWorkers() {
  std::vector<std::thread> finished;
  {
    std::lock_guard guard(_lock);
    if (_readyQueue.empty() && _runTaskDict.empty() && _retired.empty() && _delayed.empty()) return;
    const auto now = _now ? _now() : std::chrono::steady_clock::now();
    std::erase_if(_delayed, [&](DelayedTask& delayed) {
      if (delayed.task->Unit->IsStop) {
        delayed.task->CloseStream();
        return true;
      }
      if (delayed.due > now) return false;
      _readyQueue.push_back(std::move(delayed.task));
      return true;
    });
    _removeList.clear();
    for (auto& [id, worker] : _runTaskDict) {
      if (!worker.ended) continue;
      // A worker that ended holding a stopped task gives it back; it is dropped when next dequeued.
      if (worker.task) _readyQueue.push_back(std::move(worker.task));
      _removeList.push_back(id);
    }
    for (const int id : _removeList) {
      const auto found = _runTaskDict.find(id);
      finished.push_back(std::move(found->second.thread));
      _runTaskDict.erase(found);
    }
    for (auto it = _retired.begin(); it != _retired.end();) {
      if (!it->second.ended) {
        ++it;
        continue;
      }
      finished.push_back(std::move(it->second.thread));
      it = _retired.erase(it);
    }
  }
  // Their loops are over, so these joins do not wait on any work.
  for (auto& thread : finished) thread.join();

  if (!NetHelper::IsNetConnect()) return;
  std::lock_guard guard(_lock);
  if (static_cast<int>(_runTaskDict.size()) >= DownloadDefine::MAX_TASK_COUNT || _readyQueue.empty()) return;
  const int id = _nextWorkerId++;
  Worker& worker = _runTaskDict[id];
  try {
    // The new thread waits for the lock held here before it looks at the queue.
    worker.thread = std::thread([this, id] { WorkerLoop(id); });
  } catch (const std::system_error& e) {
    _runTaskDict.erase(id);
    DZ_LOG_ERROR("DownloadModule: no worker thread could be started ({0}); the queue waits for the next frame", e.what());
  }
}

void DownloadModule::WorkerLoop(int workerId) {
  for (;;) {
    std::shared_ptr<DownloadTask> task;
    std::vector<std::shared_ptr<DownloadTask>> dropped;
    std::vector<std::shared_ptr<DownloadTask>> checks;
    bool checkLater = false;
    bool indexed = false;
    {
      std::lock_guard guard(_lock);
      Worker& self = WorkerOf(workerId);
      while (!_readyQueue.empty()) {
        task = std::move(_readyQueue.front());
        _readyQueue.pop_front();
        self.task = task;
        if (!task->Unit->IsStop) break;
        self.task = nullptr;
        dropped.push_back(std::move(task));
      }
      // With no download left to run beside them, the files waiting for their check are checked now.
      if (!task) checks = TakeChecks(true);
      if (!task && checks.empty()) self.ended = true;
      // With no other download waiting there are no files to check this one beside: hashed as it
      // arrives, it costs nothing while the transfer waits for the network.
      checkLater = _checkTogether && !_readyQueue.empty();
      indexed = _readyQueue.size() >= kIndexedBurst;
    }
    for (const auto& stopped : dropped) stopped->CloseStream();
    // The burst is over: the next one reads its folders afresh and maps its own hashing lanes.
    if (!task) ForgetBurst();
    if (!checks.empty()) {
      CheckTogether(checks);
      continue;
    }
    if (!task) {
      _workerEnded.notify_all();
      return;
    }

    task->Run(checkLater, indexed ? &_folders : nullptr);
    if (task->State == DownloadTaskState::Complete) FinishOnWorker(*task->Unit);

    bool end = false;
    {
      std::lock_guard guard(_lock);
      Worker& self = WorkerOf(workerId);
      switch (task->State.load()) {
        case DownloadTaskState::Complete:
          ++_completions;
          _completeList.push_back(task->Unit);
          self.task = nullptr;
          break;
        case DownloadTaskState::Md5:
          _checkList.push_back(task);
          self.task = nullptr;
          checks = TakeChecks(_readyQueue.empty());
          break;
        case DownloadTaskState::Error:
          // Tried again by the next worker, at once or after its delay; the failure is reported now
          // and then.
          task->Unit->FailedTries = task->TryCount.load();
          Requeue(task);
          if (task->IsNeedErrorCall()) _errorList.push_back({task, task->Error});
          self.task = nullptr;
          end = true;
          // A worker that ends leaves no file waiting for a check that no other worker may come for:
          // it checks them first, and counts as ended only after that.
          checks = TakeChecks(true);
          if (checks.empty()) self.ended = true;
          break;
        default:
          // Stopped: the task stays recorded until the next one replaces it or the worker is released.
          break;
      }
    }
    if (!checks.empty()) {
      CheckTogether(checks);
      if (end) {
        std::lock_guard guard(_lock);
        WorkerOf(workerId).ended = true;
      }
    }
    if (end) {
      _workerEnded.notify_all();
      return;
    }
  }
}

std::vector<std::shared_ptr<DownloadTask>> DownloadModule::TakeChecks(bool now) {
  std::vector<std::shared_ptr<DownloadTask>> taken;
  const std::size_t lanes = Md5Lanes::LaneCount(Md5Lanes::Best());
  if (_checkList.empty() || (!now && _checkList.size() < lanes)) return taken;
  taken.swap(_checkList);
  _checking.insert(_checking.end(), taken.begin(), taken.end());
  return taken;
}

void DownloadModule::CheckTogether(const std::vector<std::shared_ptr<DownloadTask>>& tasks) {
  std::vector<std::unique_ptr<FileStream>> files;
  std::vector<Md5Lanes::Message> messages;
  std::vector<std::size_t> taskOf;  // the task of each message
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const std::span<const std::uint8_t> placed = tasks[i]->PlacedBytes();
    if (!placed.empty()) {
      // A file gathered in memory is hashed from the bytes that were written.
      Md5Lanes::Message message;
      message.length = placed.size();
      message.read = [placed](std::uint64_t offset, std::span<std::uint8_t> into) {
        const std::size_t count = std::min(into.size(), placed.size() - static_cast<std::size_t>(offset));
        std::memcpy(into.data(), placed.data() + offset, count);
        return count;
      };
      messages.push_back(std::move(message));
      taskOf.push_back(i);
      continue;
    }
    try {
      auto file = std::make_unique<FileStream>(tasks[i]->Unit->SavePath, FileMode::Open, FileAccess::Read, FileShare::Read);
      Md5Lanes::Message message;
      message.length = static_cast<std::uint64_t>(file->Length());
      message.read = [stream = file.get()](std::uint64_t offset, std::span<std::uint8_t> into) {
        stream->SetPosition(static_cast<std::int64_t>(offset));
        return stream->Read(into);
      };
      files.push_back(std::move(file));
      messages.push_back(std::move(message));
      taskOf.push_back(i);
    } catch (const std::exception&) {
      // A file that cannot be read back cannot be vouched for: it fails its check as a wrong one does.
    }
  }
  std::unique_ptr<Md5Lanes> lanes;
  {
    std::lock_guard guard(_lanesLock);
    if (!_idleLanes.empty()) {
      lanes = std::move(_idleLanes.back());
      _idleLanes.pop_back();
    }
  }
  if (!lanes) lanes = std::make_unique<Md5Lanes>();
  Md5Lanes::DigestAll(messages, *lanes);
  std::vector<std::string> digests(tasks.size());
  for (std::size_t k = 0; k < messages.size(); ++k) {
    if (!messages[k].error) digests[taskOf[k]] = std::move(messages[k].digest);
  }
  files.clear();
  std::vector<bool> complete(tasks.size());
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    complete[i] = tasks[i]->AcceptDigest(digests[i]);
    if (complete[i]) FinishOnWorker(*tasks[i]->Unit);
  }
  bool burstGoesOn = false;
  {
    std::lock_guard guard(_lock);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      std::erase(_checking, tasks[i]);
      if (complete[i]) {
        ++_completions;
        _completeList.push_back(tasks[i]->Unit);
      } else {
        // The refetch belongs to the same attempt, so it goes before the tasks that wait.
        _readyQueue.push_front(tasks[i]);
      }
    }
    burstGoesOn = !_readyQueue.empty();
  }
  // The engine waits for the next check while downloads go on; the last check of a burst lets it go.
  if (burstGoesOn) {
    std::lock_guard guard(_lanesLock);
    _idleLanes.push_back(std::move(lanes));
  }
}

void DownloadModule::Requeue(const std::shared_ptr<DownloadTask>& task) {
  const int failures = task->CountFailure(_completions);
  if (RetryDelay::Ceiling(failures).count() == 0) {
    _readyQueue.push_back(task);
    return;
  }
  const double draw = _draw ? _draw() : std::uniform_real_distribution<double>(0.0, 1.0)(_random);
  const auto now = _now ? _now() : std::chrono::steady_clock::now();
  _delayed.push_back({now + RetryDelay::After(failures, draw), task});
}

void DownloadModule::SetRetrySources(TimeSource now, DrawSource draw) {
  std::lock_guard guard(_lock);
  _now = std::move(now);
  _draw = std::move(draw);
}

DownloadModule::Worker& DownloadModule::WorkerOf(int workerId) {
  const auto listed = _runTaskDict.find(workerId);
  return listed != _runTaskDict.end() ? listed->second : _retired.at(workerId);
}

void DownloadModule::JoinAllWorkers() {
  std::vector<std::thread> threads;
  {
    std::unique_lock guard(_lock);
    const auto allEnded = [](const std::map<int, Worker>& workers) {
      return std::all_of(workers.begin(), workers.end(), [](const auto& entry) { return entry.second.ended; });
    };
    _workerEnded.wait(guard, [&] { return allEnded(_runTaskDict) && allEnded(_retired); });
    for (auto* workers : {&_runTaskDict, &_retired}) {
      for (auto& [id, worker] : *workers) threads.push_back(std::move(worker.thread));
      workers->clear();
    }
  }
  for (auto& thread : threads) thread.join();
}

void DownloadModule::Dispose() {
  StopAll();
  ManageWorkers();
  std::unique_lock guard(_lock);
  // A running worker finds its record by its id in either map.
  while (!_runTaskDict.empty()) _retired.insert(_runTaskDict.extract(_runTaskDict.begin()));
  _readyQueue.clear();
  _delayed.clear();
  _checkList.clear();
  _completeList.clear();
  _errorList.clear();
  _removeList.clear();
  guard.unlock();
  ForgetBurst();
}

int DownloadModule::WorkerCount() const {
  std::lock_guard guard(_lock);
  return static_cast<int>(_runTaskDict.size());
}

int DownloadModule::ReadyCount() const {
  std::lock_guard guard(_lock);
  return static_cast<int>(_readyQueue.size());
}

int DownloadModule::DelayedCount() const {
  std::lock_guard guard(_lock);
  return static_cast<int>(_delayed.size());
}

}  // namespace DarozEzud
