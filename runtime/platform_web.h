// The runtime's operating-system seam in the browser, beyond the platform_ops table: the page
// runs the program on its one thread, so every wait of the program is where the browser gets
// its turn (events, drawing) and where a display driver without a thread of its own presents.
#pragma once

// Called at the start and at the end of every wait of the platform layer (the sleeps, and through
// them the retrace wait and the key waits): before the program yields to the browser and when it
// resumes; null: none. A display driver that shows the framebuffer from the program thread sets
// it while it runs.
extern void (*web_wait_hook)();
