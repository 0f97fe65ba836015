/*
 * Reports a thread's stack overflow on standard error before the process dies. Each calling thread
 * records its own stack bounds and gets its own alternate signal stack, so the handler can run
 * when the thread's stack is exhausted. The SIGSEGV handler is installed once for the process, and
 * the action it replaced is kept. Faults just below a recorded stack get the report; other faults
 * go to the previous handler or the default action.
 */
#include "base/crash_guards.h"

#include "base/process.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace kestrova {

namespace {

// Keep this much stack in reserve for the handler itself.
constexpr std::size_t RESERVE_BYTES = 20480;

// Filled by the first install only; the handler chains to it for faults that are not overflows.
struct sigaction g_previous_action { };

// Zero in a thread that never installed the guard, or whose bounds could not be read, so none of
// its faults count as overflows.
thread_local std::uintptr_t t_stack_low = 0;
thread_local std::uintptr_t t_stack_high = 0;

void write_all(char const* text, std::size_t length)
{
    while (length > 0) {
        ssize_t written = ::write(STDERR_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void on_segmentation_fault(int signal, siginfo_t* info, void* context)
{
    auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    // A fault within a guard's reach below the stack is an overflow; anything else is not ours.
    bool overflow = t_stack_low != 0 && address < t_stack_low && address + 65536 >= t_stack_low;
    if (overflow) {
        char name[64] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        // Only async-signal-safe calls from here: the line is put together by hand.
        char id_digits[24];
        std::size_t id_length = 0;
        unsigned long id = static_cast<unsigned long>(process::current_thread_id());
        // Digits come out least significant first and are reversed below; the do-while turns id 0
        // into "0". Example: 305 is collected as "503" and written as "305".
        do {
            id_digits[id_length++] = static_cast<char>('0' + id % 10);
            id /= 10;
        } while (id != 0 && id_length < sizeof id_digits);
        char id_text[24];
        for (std::size_t i = 0; i < id_length; ++i)
            id_text[i] = id_digits[id_length - 1 - i];
        char const* thread_name = process::is_start_thread() ? process::START_THREAD_NAME
            : name[0]                                        ? name
                                                             : "<unnamed>";
        // The lengths are counted by hand, e.g. 9 for newline, thread, space and quote; they must
        // change with the texts.
        write_all("\nthread '", 9);
        write_all(thread_name, std::strlen(thread_name));
        write_all("' (", 3);
        write_all(id_text, id_length);
        write_all(") has overflowed its stack\n", 27);
        std::signal(SIGSEGV, SIG_DFL);
        return; // The fault repeats with the default action and ends the process.
    }
    // A SA_SIGINFO handler gets all three arguments and a plain one only the signal. With default
    // or ignore, the default action is restored so that the repeated fault ends the process.
    if (g_previous_action.sa_flags & SA_SIGINFO) {
        if (g_previous_action.sa_sigaction) {
            g_previous_action.sa_sigaction(signal, info, context);
            return;
        }
    } else if (g_previous_action.sa_handler != SIG_DFL && g_previous_action.sa_handler != SIG_IGN) {
        g_previous_action.sa_handler(signal);
        return;
    }
    std::signal(SIGSEGV, SIG_DFL);
}

} // namespace

void install_stack_overflow_guard()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* stack = nullptr;
        std::size_t size = 0;
        pthread_attr_getstack(&attributes, &stack, &size);
        pthread_attr_destroy(&attributes);
        t_stack_low = reinterpret_cast<std::uintptr_t>(stack);
        t_stack_high = t_stack_low + size;
    }

    // sigaltstack applies only to the calling thread, so every thread needs its own stack,
    // RESERVE_BYTES on top of SIGSTKSZ.
    stack_t alternate {};
    alternate.ss_size = RESERVE_BYTES + SIGSTKSZ;
    alternate.ss_sp = new char[alternate.ss_size];
    sigaltstack(&alternate, nullptr);

    // The signal action is process-wide, so later calls only record bounds and set up a stack.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    struct sigaction action { };
    action.sa_sigaction = on_segmentation_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &g_previous_action);
}

} // namespace kestrova
