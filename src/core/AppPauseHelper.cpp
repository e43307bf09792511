/*
 * Keeps one static list of pause listeners; Init has to create it before Add or Notify.
 */
#include "core/AppPauseHelper.h"

#include "util/Exceptions.h"

namespace DarozEzud {

std::optional<std::vector<std::shared_ptr<IAppPauseListner>>> AppPauseHelper::_listnerList;

void AppPauseHelper::Init() { _listnerList.emplace(); }

void AppPauseHelper::Add(std::shared_ptr<IAppPauseListner> listner) {
  if (!_listnerList) throw InvalidOperationException("AppPauseHelper.Add before AppPauseHelper.Init");
  _listnerList->push_back(std::move(listner));
}

void AppPauseHelper::Notify(bool pause) {
  if (!_listnerList) throw InvalidOperationException("AppPauseHelper.Notify before AppPauseHelper.Init");
  // Walks a copy, so a listener may call Add or Dispose without invalidating the loop.
  const auto listeners = *_listnerList;
  for (const auto& listner : listeners) {
    if (listner) listner->ListenPause(pause);
  }
}

void AppPauseHelper::Dispose() {
  // Empties the list but keeps it, so Add still works afterwards without another Init.
  if (_listnerList) _listnerList->clear();
}

}  // namespace DarozEzud
