// Prints the name of the cursor the X server shows now, as the cursor theme named it, or nothing for
// a cursor without a name.

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <cstdio>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    int event_base = 0;
    int error_base = 0;
    if (!XFixesQueryExtension(display, &event_base, &error_base))
        return 1;
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image)
        return 1;
    std::printf("%s\n", image->name ? image->name : "");
    XFree(image);
    XCloseDisplay(display);
    return 0;
}
