/*
 * Wraps a task's Run so that no exception leaves its thread. A failure is kept, the task is
 * finished unless it loops, and only then is the failure logged. The object must stay alive past
 * FinishOwnTask, since the logging still calls ToString on it.
 */
#include "net/AsyncTask.h"

#include <exception>
#include <typeinfo>

#include "diagnostics/Log.h"
#include "host/platform/StackTrace.h"
#include "net/MultiThreadModule.h"

namespace DarozEzud {

std::string AsyncTask::ToString() const { return Host::Demangle(typeid(*this).name()); }

void AsyncTask::Execute() {
  std::exception_ptr failure;
  try {
    Run();
  } catch (...) {
    failure = std::current_exception();
  }
  // Read after Run, so a task can change Loop while working. A task whose Run threw is finished
  // here too.
  if (!Loop) {
    try {
      MultiThreadModule::Inst().FinishOwnTask(*this);
    } catch (const std::exception& e) {
      DZ_LOG_EXCEPTION("AsyncTask.Execute: finishing the task failed", e);
    } catch (...) {
      DZ_LOG_ERROR("AsyncTask.Execute: finishing {0} failed with an exception of unknown type", ToString());
    }
  }
  if (!failure) return;
  try {
    // Rethrown only to recover its type, so that a standard exception is logged with its details.
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    DZ_LOG_EXCEPTION(Format("AsyncTask.Run of {0} failed", ToString()), e);
  } catch (...) {
    DZ_LOG_ERROR("AsyncTask.Run of {0} failed with an exception of unknown type", ToString());
  }
}

}  // namespace DarozEzud
