/*
 * Runs tasks on a GLib thread pool that the first run call creates, exactly once even when several
 * threads call at the same time. Each task is moved onto the heap so its pointer can travel
 * through the pool, and run_task takes ownership of it. Before running a task, a worker thread
 * gets a stack overflow guard and a name, once per thread.
 */
#include "platform/gtk/worker_pool.h"

#include "base/crash_guards.h"
#include "base/fatal.h"
#include "platform/gtk/callback_guard.h"

#include <charconv>
#include <cstdlib>
#include <memory>
#include <pthread.h>
#include <string_view>

namespace kestrova::platform {

namespace {

constexpr char WORKERS_SETTING[] = "KESTROVA_WORKERS";
// Fifteen characters, the most a thread name holds.
constexpr char WORKER_THREAD_NAME[] = "kestrova-worker";

// Per thread, so each pool thread is prepared only once.
thread_local bool t_prepared = false;

int worker_count()
{
    if (char const* setting = std::getenv(WORKERS_SETTING)) {
        std::string_view text(setting);
        int count = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
        // "6" gives 6; "6x", "0" or "-2" falls back to the processor count.
        if (error == std::errc() && end == text.data() + text.size() && count > 0)
            return count;
    }
    return static_cast<int>(g_get_num_processors());
}

// Pool threads are GLib's own; each one is made ours when it first runs a task.
void prepare_worker_thread()
{
    if (t_prepared)
        return;
    t_prepared = true;
    install_stack_overflow_guard();
    pthread_setname_np(pthread_self(), WORKER_THREAD_NAME);
}

} // namespace

void WorkerPool::run(std::function<void()> task)
{
    std::call_once(m_started, [this] {
        GError* error = nullptr;
        m_pool = g_thread_pool_new(run_task, nullptr, worker_count(), TRUE, &error);
        if (!m_pool) {
            std::string message = "failed to start the worker threads: ";
            message += error ? error->message : "unknown error";
            g_clear_error(&error);
            fatal_stop(SourceLocation::here(), message);
        }
    });
    g_thread_pool_push(m_pool, new std::function<void()>(std::move(task)), nullptr);
}

void WorkerPool::run_task(gpointer task, gpointer)
{
    // Owning the pointer frees the task however the call ends.
    std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(task));
    guarded(CallbackKind::Program, [&] {
        prepare_worker_thread();
        (*owned)();
    });
}

} // namespace kestrova::platform
