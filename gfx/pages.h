// Framebuffer pages: choosing the work and visible pages, page copy or presentation, and the
// retrace wait.
#pragma once

#include <cstdint>

void wait_port(int32_t port, int32_t and_mask, int32_t xor_mask);
void copy_page(int32_t src, int32_t dst);
void set_pages(int32_t work, int32_t visible);
