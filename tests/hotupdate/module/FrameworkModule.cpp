// The framework's hot module of the hot-code tests: a class that exists only here.
#include "host/platform/HotCodeExport.h"

namespace DarozEzud::HotFix {

class FrameworkOnly : public Host::HotObject {};

}  // namespace DarozEzud::HotFix

DZ_EXPORT_TYPES(DarozEzud::HotFix::FrameworkOnly)
