#pragma once
// Large buffers that are about to be written for the first time: backed by transparent huge
// pages where the kernel offers them, such a buffer takes one page fault every 2 MiB instead
// of one every 4 KiB, and page faults cost more than the writes on many virtual machines.

#include <cstddef>

namespace hollesmirn::core::util {

// Advises the 2 MiB-aligned part of [data, data + size); nothing for smaller ranges, or where
// the system has no such advice. Harmless for memory already written.
void advise_huge_pages(void* data, std::size_t size) noexcept;

}  // namespace hollesmirn::core::util
