// Tests that probe for reads and writes out of bounds, where the address sanitizer is the only
// judge: in a build without it (the Windows build) such a test passes whatever the code does, so
// it is skipped there rather than counted as a pass.
#pragma once

#include <gtest/gtest.h>

#include "gfx/sanitizer_checks.h"

#ifdef TILEVIEW_ASAN
#define SKIP_WITHOUT_ADDRESS_SANITIZER() static_cast<void>(0)
#else
#define SKIP_WITHOUT_ADDRESS_SANITIZER() GTEST_SKIP() << "only the address sanitizer sees what this test probes"
#endif
