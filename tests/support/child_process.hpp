#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace ostwend::support {

/// A program started in the background for a test; killed and reaped on destruction.
class ChildProcess {
public:
    /// Starts argv[0] (searched on PATH) with its standard output and error sent to log_path.
    ChildProcess(const std::vector<std::string>& argv, const std::string& log_path);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

/// A TCP port on 127.0.0.1 that was free a moment ago.
int free_loopback_port();

/// Waits until something accepts TCP connections on 127.0.0.1:port; false after timeout_ms.
bool wait_for_loopback_port(int port, int timeout_ms);

}  // namespace ostwend::support
