// Reads the virtual display's pixels to tell, from outside, when a program has drawn something and
// where it is. A button is found as a block of rows that each hold a long run of one colour, so the
// search needs no window position and works the same for any program showing the page.
//
//   screen_probe start COLOUR MIN_RUN MIN_ROWS TIMEOUT_MS -- COMMAND [ARGUMENT...]
//       Starts the command and prints "drawn MS pid PID" once the block is on the screen, MS counted
//       from just before the process was created; then waits for the command to end.
//   screen_probe find COLOUR MIN_RUN MIN_ROWS TIMEOUT_MS
//       Prints "X Y WIDTH HEIGHT" of the first such block, once it is there.
//   screen_probe top COLOUR MIN_RUN
//       Prints "X Y WIDTH" of the topmost row holding such a run (a field's border, for example).
//
// COLOUR is RRGGBB; each channel may be off by two, as rounding in the renderer can leave it.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int CHANNEL_TOLERANCE = 2;
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(2);

struct Colour {
    int red { 0 };
    int green { 0 };
    int blue { 0 };
};

struct Block {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };
};

struct RowRun {
    int x { 0 };
    int length { 0 };
};

std::optional<Colour> parse_colour(char const* text)
{
    if (std::strlen(text) != 6)
        return std::nullopt;
    char* end = nullptr;
    long value = std::strtol(text, &end, 16);
    if (*end != '\0')
        return std::nullopt;
    return Colour { static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff),
        static_cast<int>(value & 0xff) };
}

// The root window's pixels through shared memory: a grab of the whole screen takes a few
// milliseconds, well below the start-up times measured with it.
class RootGrabber {
public:
    explicit RootGrabber(Display* display)
        : m_display(display)
    {
        int screen = DefaultScreen(display);
        m_root = RootWindow(display, screen);
        m_width = DisplayWidth(display, screen);
        m_height = DisplayHeight(display, screen);
        m_image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
            ZPixmap, nullptr, &m_segment, m_width, m_height);
        if (!m_image || m_image->bits_per_pixel != 32) {
            std::fprintf(stderr, "screen_probe: needs a 24-bit display with shared memory\n");
            std::exit(2);
        }
        m_segment.shmid = shmget(IPC_PRIVATE, m_image->bytes_per_line * m_height, IPC_CREAT | 0600);
        m_segment.shmaddr = m_image->data = static_cast<char*>(shmat(m_segment.shmid, nullptr, 0));
        m_segment.readOnly = False;
        XShmAttach(display, &m_segment);
        XSync(display, False);
        // Marked for removal now, so that the segment goes with the process however it ends.
        shmctl(m_segment.shmid, IPC_RMID, nullptr);
    }

    ~RootGrabber()
    {
        XShmDetach(m_display, &m_segment);
        shmdt(m_segment.shmaddr);
    }

    void grab() { XShmGetImage(m_display, m_root, m_image, 0, 0, AllPlanes); }

    // The longest run of the colour in one row.
    RowRun longest_run(int y, Colour colour) const
    {
        auto const* row = reinterpret_cast<std::uint32_t const*>(m_image->data + y * m_image->bytes_per_line);
        RowRun best;
        int start = -1;
        for (int x = 0; x <= m_width; ++x) {
            bool match = x < m_width && matches(row[x], colour);
            if (match && start < 0)
                start = x;
            if (!match && start >= 0) {
                if (x - start > best.length)
                    best = { start, x - start };
                start = -1;
            }
        }
        return best;
    }

    // Looks at every few rows only, since a whole screen's rows cost tens of milliseconds on a busy
    // machine, then follows a hit up and down row by row. A block of min_rows rows always holds a
    // looked-at row.
    std::optional<Block> find_block(Colour colour, int min_run, int min_rows) const
    {
        int const stride = std::max(1, min_rows / 2);
        for (int y = 0; y < m_height; y += stride) {
            RowRun run = longest_run(y, colour);
            if (run.length < min_run)
                continue;
            Block block { run.x, y, run.length, 1 };
            auto include = [&](int row) {
                RowRun next = longest_run(row, colour);
                if (next.length < min_run)
                    return false;
                int right = std::max(block.x + block.width, next.x + next.length);
                block.x = std::min(block.x, next.x);
                block.width = right - block.x;
                return true;
            };
            int top = y;
            while (top > 0 && include(top - 1))
                --top;
            int bottom = y;
            while (bottom + 1 < m_height && include(bottom + 1))
                ++bottom;
            block.y = top;
            block.height = bottom - top + 1;
            if (block.height >= min_rows)
                return block;
            y = bottom + 1 - stride;
        }
        return std::nullopt;
    }

    std::optional<Block> find_top_row(Colour colour, int min_run) const
    {
        for (int y = 0; y < m_height; ++y) {
            RowRun run = longest_run(y, colour);
            if (run.length >= min_run)
                return Block { run.x, y, run.length, 1 };
        }
        return std::nullopt;
    }

private:
    static bool matches(std::uint32_t pixel, Colour colour)
    {
        int red = static_cast<int>((pixel >> 16) & 0xff);
        int green = static_cast<int>((pixel >> 8) & 0xff);
        int blue = static_cast<int>(pixel & 0xff);
        return std::abs(red - colour.red) <= CHANNEL_TOLERANCE
            && std::abs(green - colour.green) <= CHANNEL_TOLERANCE
            && std::abs(blue - colour.blue) <= CHANNEL_TOLERANCE;
    }

    Display* m_display;
    Window m_root {};
    int m_width { 0 };
    int m_height { 0 };
    XImage* m_image { nullptr };
    XShmSegmentInfo m_segment {};
};

double milliseconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::optional<Block> wait_for_block(RootGrabber& grabber, Colour colour, int min_run, int min_rows,
    double timeout_ms, std::chrono::steady_clock::time_point start)
{
    // One look at least, so that a timeout of zero asks about the screen as it is.
    while (true) {
        grabber.grab();
        if (auto block = grabber.find_block(colour, min_run, min_rows))
            return block;
        if (milliseconds_since(start) >= timeout_ms)
            return std::nullopt;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

int usage()
{
    std::fprintf(stderr,
        "usage: screen_probe start COLOUR MIN_RUN MIN_ROWS TIMEOUT_MS -- COMMAND [ARGUMENT...]\n"
        "       screen_probe find COLOUR MIN_RUN MIN_ROWS TIMEOUT_MS\n"
        "       screen_probe top COLOUR MIN_RUN\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    std::string const mode = argv[1];
    auto colour = parse_colour(argv[2]);
    if (!colour)
        return usage();
    int const min_run = std::atoi(argv[3]);

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "screen_probe: cannot open the display\n");
        return 2;
    }
    RootGrabber grabber(display);

    if (mode == "top") {
        grabber.grab();
        auto row = grabber.find_top_row(*colour, min_run);
        if (!row)
            return 1;
        std::printf("%d %d %d\n", row->x, row->y, row->width);
        return 0;
    }
    if (argc < 6)
        return usage();
    int const min_rows = std::atoi(argv[4]);
    double const timeout_ms = std::atof(argv[5]);

    if (mode == "find") {
        auto block = wait_for_block(
            grabber, *colour, min_run, min_rows, timeout_ms, std::chrono::steady_clock::now());
        if (!block)
            return 1;
        std::printf("%d %d %d %d\n", block->x, block->y, block->width, block->height);
        return 0;
    }
    if (mode != "start" || argc < 8 || std::string(argv[6]) != "--")
        return usage();

    // Nothing of the old screen may count as the new program's drawing.
    grabber.grab();
    if (grabber.find_block(*colour, min_run, min_rows)) {
        std::fprintf(stderr, "screen_probe: the colour is on the screen before the start\n");
        return 2;
    }
    auto const start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(argv[7], argv + 7);
        std::fprintf(stderr, "screen_probe: cannot start %s: %s\n", argv[7], std::strerror(errno));
        _exit(127);
    }
    if (child < 0) {
        std::perror("screen_probe: fork");
        return 2;
    }
    auto block = wait_for_block(grabber, *colour, min_run, min_rows, timeout_ms, start);
    if (block)
        std::printf("drawn %.1f pid %d\n", milliseconds_since(start), static_cast<int>(child));
    else
        std::printf("timeout pid %d\n", static_cast<int>(child));
    std::fflush(stdout);
    int status = 0;
    waitpid(child, &status, 0);
    return block ? 0 : 1;
}
