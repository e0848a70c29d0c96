#pragma once
namespace zdl {
// Closes the shared connections to the management service at the end of the
// process (disconnect of the remote call channel).
void shutdownConnections();
}
