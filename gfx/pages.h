/// @file
/// Framebuffer pages: choosing the work and visible pages, page copy or presentation, and the
/// retrace wait.
#pragma once

#include <cstdint>

/// Waits for a value at a hardware port; only the wait for the vertical retrace,
/// `wait_port(0x3DA, 8, 0)`, is honoured: it waits for the display's next retrace (or one refresh
/// period), the pace of one frame. Every other call, and any call without a mode, returns at once.
/// @param port 0x3DA, the display status port.
/// @param and_mask 8, the retrace bit.
/// @param xor_mask 0.
void wait_port(int32_t port, int32_t and_mask, int32_t xor_mask);
/// Copies the viewport of one page onto another, or presents the frame. A copy onto the visible
/// page marks its rows to be shown. In an OpenGL mode it presents the OpenGL frame (and reads the
/// window's input) whatever the page numbers are: call it once per frame there.
/// `copy_page(-1, -1)` copies the work page onto the visible page. Page numbers out of range, or a
/// page onto itself, do nothing; so does a call without a mode.
/// @param src The source page, -1 for the work page.
/// @param dst The destination page, -1 for the visible page.
void copy_page(int32_t src, int32_t dst);
/// Chooses the page that drawing goes to and the page that is shown (page flipping: draw into one
/// page while the other is shown, then swap them). Without a mode it does nothing.
/// @param work The work page; out of range is ignored; negative leaves it (both negative: page 0
///        becomes work and visible page).
/// @param visible The visible page, likewise; a new visible page is shown whole.
void set_pages(int32_t work, int32_t visible);
