#pragma once

// Counts the allocations the calling thread makes through operator new
// between a start and a stop. allocation_counter.cpp replaces the program's
// operator new; a program that links it counts this way and no other.

namespace tavrin::test {

void StartCountingAllocations();
// The allocations since the start; counting ends.
long StopCountingAllocations();

}  // namespace tavrin::test
