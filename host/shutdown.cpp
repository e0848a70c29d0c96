#include "shutdown.h"

namespace zdl {
// The remote call channel hooks its disconnect in here once it exists.
void shutdownConnections() {}
}
