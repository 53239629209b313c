// The mark for entry points of routines compiled for SSE2 or SSSE3: on 32-bit x86 they realign
// the stack, because a thread that Windows starts gives only 4-byte alignment while compiled SSE
// code may keep 16-byte values on the stack. Elsewhere the mark is nothing.
#pragma once

#if defined(__i386__)
#define VECTOR_ENTRY __attribute__((force_align_arg_pointer))
#else
#define VECTOR_ENTRY
#endif
