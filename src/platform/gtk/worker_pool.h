#pragma once

#include <functional>
#include <glib.h>
#include <mutex>

namespace kestrova::platform {

// The built-in services' worker threads: a GThreadPool of exclusive threads, started at the first task,
// one per processor unless KESTROVA_WORKERS asks for another positive number. Never stopped: the threads
// end with the process.
class WorkerPool {
public:
    // Safe from any thread.
    void run(std::function<void()> task);

private:
    static void run_task(gpointer task, gpointer);

    std::once_flag m_started;
    GThreadPool* m_pool { nullptr };
};

} // namespace kestrova::platform
