#pragma once
// The process's heap towards the system.
//
//   queue.clear();                       // a large share of the heap is free now
//   Platform::ReturnFreeHeapMemory();    // and the system gets it back
//
// Threading: any thread; the heap takes its own locks while it walks its pages.

namespace Platform {

// Gives the pages the heap keeps free back to the system. A heap may keep what a large
// release freed, for reuse, wherever a block still in use lies above it or in another
// thread's arena, so the process goes on holding it. Walks the whole heap: for after a
// large release, never per block.
void ReturnFreeHeapMemory();

} // namespace Platform
