// A desktop session ends programs with SIGTERM (or SIGHUP); closing the windows then keeps the settings.
#pragma once

namespace toolkit {

// From then on SIGTERM, SIGINT and SIGHUP close every window, as the close box would. No-op off Unix.
void closeWindowsOnTerminationSignals();

} // namespace toolkit
