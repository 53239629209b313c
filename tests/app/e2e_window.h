// What the viewer's end-to-end checker asks of the window system, one file per platform.
#pragma once

// Sends the viewer's window the close request that its close box sends. 0 when sent.
int send_close();
// 0 when the program carries the icon resource that its window class uses, 1 when not, 2 when it
// cannot be read or the platform has no such resources.
int check_icon(const char* program);
