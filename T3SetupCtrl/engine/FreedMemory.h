#pragma once

// How the programs' heap gives memory back between calibrations. A recognition run allocates a
// few hundred megabytes on its worker threads (images, contours) and frees them when it ends;
// by default the C library keeps most of it, in one arena per worker thread.

// From now on every block of 128 KiB or more (the run's 1280 x 720 images and their kin) is
// mapped on its own and unmapped when freed. The C library starts with that bound but raises it
// each time such a block is freed, after which the blocks stay in its arenas. Main thread, at
// start-up, before other threads run.
void mapLargeBlocksAlone();

// Gives back to the system the whole pages of freed memory in every arena. Takes about 30 ms
// after a recognition run. Any thread.
void returnFreedMemory();
