#include "T3SetupCtrl/engine/FreedMemory.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Blocks of this size or more are mapped on their own, bytes: the C library's starting bound.
constexpr int kOwnMappingBytes = 128 * 1024;

}  // namespace

void mapLargeBlocksAlone()
{
#if defined(__GLIBC__)
    // A fixed bound also fixes the trim threshold at its default, so that a freed top of the
    // main arena goes back too.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
#endif
}

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
