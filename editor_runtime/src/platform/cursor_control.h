#pragma once
// The operating system's cursor as hidden-cursor drags use it: read the screen position,
// hide/show (a display counter: each hide is balanced by one show), put it back. On Windows
// these are GetCursorPos, ShowCursor and SetCursorPos; elsewhere the window shell's mouse
// position and our own counter, which the editor window reads to show no cursor.
// GUI thread only.

namespace runtime::cursor {

// Tests replace the system calls with a backend of their own.
class Backend {
public:
    virtual ~Backend() = default;
    virtual bool get_position(int& x, int& y) = 0;
    virtual void show(bool visible) = 0;
    virtual void set_position(int x, int y) = 0;
};

bool get_position(int& x, int& y);
// ShowCursor(TRUE/FALSE): moves the display counter by one.
void show(bool visible);
void set_position(int x, int y);

// The display counter as our calls moved it: 0 when every hide was undone, negative while
// hidden.
int display_count();
bool hidden();

// nullptr restores the system calls.
void set_backend(Backend* backend);

}  // namespace runtime::cursor
