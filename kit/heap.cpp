/*
 * Puts a budget over malloc: each block carries a 16-byte header with its size, and size plus
 * header is charged to heap_state. heap_free steps back from the block to that header to learn
 * what to refund, so it takes only pointers that heap_try_alloc or heap_alloc returned.
 */
#include "kit/heap.h"

#include <cstdlib>
#include <cstring>

#include "kit/exit.h"

namespace kit {

HeapState heap_state;

namespace {

constexpr uint64_t BLOCK_MAGIC = 0x4b49544845415021ull;  // "KITHEAP!"

struct alignas(16) BlockHeader {
    uint64_t magic;
    uint32_t bytes;
    uint32_t reserved;
};
static_assert(sizeof(BlockHeader) == HEAP_BLOCK_OVERHEAD_BYTES);

}  // namespace

void heap_reset(uint32_t budget_bytes) {
    // Blocks still out are the owners' to free; the accounting starts over.
    heap_state = HeapState{};
    heap_state.budget_bytes = budget_bytes;
}

void* heap_try_alloc(size_t bytes) {
    // Turning away oversized requests first keeps the sum below from wrapping and lets the size
    // fit the header's 32 bits.
    if (bytes > heap_state.budget_bytes) return nullptr;
    uint64_t cost = static_cast<uint64_t>(bytes) + HEAP_BLOCK_OVERHEAD_BYTES;
    // With a budget of 100, a request for 84 bytes costs 100 and fits; 85 does not.
    if (heap_state.used_bytes + cost > heap_state.budget_bytes) return nullptr;
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + bytes));
    if (header == nullptr) return nullptr;
    header->magic = BLOCK_MAGIC;
    header->bytes = static_cast<uint32_t>(bytes);
    header->reserved = 0;
    heap_state.used_bytes += static_cast<uint32_t>(cost);
    ++heap_state.block_count;
    return header + 1;
}

void* heap_alloc(size_t bytes) {
    void* p = heap_try_alloc(bytes);
    if (p == nullptr) kit_fatal("Kit: out of memory", 1);
    return p;
}

void heap_free(void* block) {
    if (block == nullptr) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->magic != BLOCK_MAGIC) kit_fatal("Kit: heap block damaged or freed twice", 1);
    header->magic = 0;
    uint32_t cost = header->bytes + HEAP_BLOCK_OVERHEAD_BYTES;
    // A block from before heap_reset can cost more than is now on the books; the total stops at 0
    // instead of wrapping.
    heap_state.used_bytes = heap_state.used_bytes >= cost ? heap_state.used_bytes - cost : 0;
    if (heap_state.block_count > 0) --heap_state.block_count;
    std::free(header);
}

uint32_t heap_free_bytes() {
    return heap_state.budget_bytes > heap_state.used_bytes
               ? heap_state.budget_bytes - heap_state.used_bytes
               : 0;
}

}  // namespace kit
