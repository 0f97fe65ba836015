// Loaded with LD_PRELOAD into the program (or the bare engine) by the memory benchmark only, to take
// one of the program's choices away at a time and see what it costs, without a switch in the program:
//
//   KESTROVA_BENCH_MALLOC=default     mallopt does nothing: glibc's own thresholds hand freed memory back
//   KESTROVA_BENCH_ICON=none          gtk_window_set_icon does nothing
//   KESTROVA_BENCH_SCRIPTS=none       no script is added to the documents (the page still draws)
//   KESTROVA_BENCH_DATA=ephemeral     the web context keeps its data in memory, not in the data folder
//   KESTROVA_BENCH_DATA=default       the web context of webkit_web_context_new(), with its default folders
//   KESTROVA_BENCH_MALLOC_REPORT=PATH on SIGUSR2, appends glibc's heap figures to PATH, hands the freed
//                                     memory back with malloc_trim and appends them again
//
// The variables are taken out of the environment at load, so the engine's own processes, started
// later, run as they always do.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

namespace {

bool g_default_malloc = false;
bool g_no_icon = false;
bool g_no_scripts = false;
// Plain pointers: the constructor below may run before this file's dynamic initialisers.
char const* g_data_mode = "";
char const* g_malloc_report = "";

char const* take_variable(char const* name)
{
    char const* value = std::getenv(name);
    char const* text = strdup(value ? value : "");
    unsetenv(name);
    return text;
}

bool equal(char const* text, char const* expected)
{
    return std::strcmp(text, expected) == 0;
}

template<typename Function> Function next_symbol(char const* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void append_heap_figures(FILE* file, char const* when)
{
    struct mallinfo2 info = mallinfo2();
    std::fprintf(file, "%s arena=%zu mmapped=%zu in_use=%zu free=%zu releasable=%zu\n", when, info.arena,
        info.hblkhd, info.uordblks, info.fordblks, info.keepcost);
}

// SIGUSR2 only wakes a thread of the library's own through a pipe, so that the heap is read outside
// any signal handler, whichever thread the signal lands on.
int g_report_pipe[2] = { -1, -1 };

void on_report_signal(int)
{
    char byte = 0;
    [[maybe_unused]] auto written = write(g_report_pipe[1], &byte, 1);
}

void* report_heap(void*)
{
    char byte = 0;
    while (read(g_report_pipe[0], &byte, 1) == 1) {
        FILE* file = std::fopen(g_malloc_report, "a");
        if (!file)
            continue;
        append_heap_figures(file, "before-trim");
        malloc_trim(0);
        append_heap_figures(file, "after-trim");
        std::fclose(file);
    }
    return nullptr;
}

__attribute__((constructor)) void load_variant()
{
    g_default_malloc = equal(take_variable("KESTROVA_BENCH_MALLOC"), "default");
    g_no_icon = equal(take_variable("KESTROVA_BENCH_ICON"), "none");
    g_no_scripts = equal(take_variable("KESTROVA_BENCH_SCRIPTS"), "none");
    g_data_mode = take_variable("KESTROVA_BENCH_DATA");
    g_malloc_report = take_variable("KESTROVA_BENCH_MALLOC_REPORT");
    unsetenv("LD_PRELOAD");
    if (!*g_malloc_report)
        return;
    if (pipe(g_report_pipe) != 0)
        return;
    pthread_t thread;
    pthread_create(&thread, nullptr, report_heap, nullptr);
    struct sigaction action = {};
    action.sa_handler = on_report_signal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR2, &action, nullptr);
    pthread_setname_np(thread, "bench-heap");
}

} // namespace

extern "C" {

int mallopt(int parameter, int value) noexcept
{
    if (g_default_malloc)
        return 1;
    static auto original = next_symbol<int (*)(int, int)>("mallopt");
    return original(parameter, value);
}

void gtk_window_set_icon(GtkWindow* window, GdkPixbuf* icon)
{
    if (g_no_icon)
        return;
    static auto original = next_symbol<void (*)(GtkWindow*, GdkPixbuf*)>("gtk_window_set_icon");
    original(window, icon);
}

void webkit_user_content_manager_add_script(WebKitUserContentManager* manager, WebKitUserScript* script)
{
    if (g_no_scripts)
        return;
    static auto original = next_symbol<void (*)(WebKitUserContentManager*, WebKitUserScript*)>(
        "webkit_user_content_manager_add_script");
    original(manager, script);
}

WebKitWebContext* webkit_web_context_new_with_website_data_manager(WebKitWebsiteDataManager* manager)
{
    static auto original = next_symbol<WebKitWebContext* (*)(WebKitWebsiteDataManager*)>(
        "webkit_web_context_new_with_website_data_manager");
    if (equal(g_data_mode, "ephemeral")) {
        WebKitWebsiteDataManager* ephemeral = webkit_website_data_manager_new_ephemeral();
        WebKitWebContext* context = original(ephemeral);
        g_object_unref(ephemeral);
        return context;
    }
    if (equal(g_data_mode, "default"))
        return webkit_web_context_new();
    return original(manager);
}
}
