#pragma once
// The kit's heap: an accounting allocator over a fixed budget, so that the
// free memory can be reported (the Info box) and running out is noticed the
// same way every time. Blocks come from the C++ heap; the budget is what the
// programs' memory would have been.
#include <cstddef>
#include <cstdint>

namespace kit {

constexpr uint32_t HEAP_BUDGET_BYTES = 400u * 1024u;
constexpr uint32_t HEAP_BLOCK_OVERHEAD_BYTES = 16;  // counted per block, as a real heap spends it

struct HeapState {
    uint32_t budget_bytes = HEAP_BUDGET_BYTES;
    uint32_t used_bytes = 0;
    uint32_t block_count = 0;
};
extern HeapState heap_state;
void heap_reset(uint32_t budget_bytes = HEAP_BUDGET_BYTES);

// nullptr when the budget cannot hold it.
void* heap_try_alloc(size_t bytes);
// Ends the program with the kit's out-of-memory message when it cannot be had.
void* heap_alloc(size_t bytes);
void heap_free(void* block);
uint32_t heap_free_bytes();

}  // namespace kit
