#include "storage/Persistence.h"

#include "storage/SettingsStorePersistence.h"

namespace DarozEzud {

namespace {

// Constant-initialised, so it is usable from any other static initialiser.
constinit SettingsStorePersistence settingsStore;

}  // namespace

IPersistence& Persistence::_persistence = settingsStore;

}  // namespace DarozEzud
