/*
 * Hands out blocks of a few fixed sizes cut from pieces of about 32 KiB, each piece serving one
 * block size and kept in a map keyed by its start address. Take tries the piece used last, then
 * searches the others, and only then allocates a new piece. Within a piece, blocks given back form
 * a list linked through their own first bytes, and fresh blocks are cut in address order. GiveBack
 * finds a block's piece by address and frees the piece once its last held block returns. Every
 * call takes the pool's mutex.
 */
#include "engine/events/piece_pool.h"

#include "engine/events/aligned_memory.h"

#include <algorithm>
#include <iterator>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, bytes) ((void)(address), (void)(bytes))
#define ASAN_UNPOISON_MEMORY_REGION(address, bytes) ((void)(address), (void)(bytes))
#endif

namespace
{
// About this much memory per piece: few pieces per instance, little left unused in the last one.
constexpr std::size_t kPieceBytes = 32 * 1024;
} // namespace

PiecePool::PiecePool(std::size_t alignment) : alignment_(alignment) {}

// Frees every piece, even one whose blocks are still held; unpoisoning first leaves no poisoned
// memory behind once it is released.
PiecePool::~PiecePool()
{
    for (auto& [memory, piece] : pieces_)
    {
        ASAN_UNPOISON_MEMORY_REGION(memory, piece.blockBytes * piece.blockCount);
        aligned_memory::release(memory);
    }
}

void* PiecePool::Take(std::size_t bytes)
{
    std::lock_guard lock(mutex_);
    // The hint spares a scan of every piece in the common case of many blocks of one size in a
    // row.
    auto piece = hint_ != pieces_.end() && hint_->second.HasRoom(bytes) ? hint_ : FindRoom(bytes);
    if (piece == pieces_.end())
    {
        // For example, 544-byte blocks give 32768 / 544 = 60 blocks a piece; a block larger than
        // 32 KiB gets a piece to itself.
        const std::size_t count = std::max<std::size_t>(1, kPieceBytes / bytes);
        char* memory = static_cast<char*>(aligned_memory::allocate(alignment_, bytes * count));
        if (!memory)
            return nullptr;
        // Under the address sanitizer only the blocks held can be touched, as if each were a heap
        // block of its own: a read past a plug or a block's samples is caught.
        ASAN_POISON_MEMORY_REGION(memory, bytes * count);
        piece = pieces_.emplace(memory, Piece{bytes, count}).first;
    }
    hint_ = piece;
    Piece& p = piece->second;
    void* block = p.given;
    if (block)
    {
        // Unpoisoned before the link in its first bytes is read.
        ASAN_UNPOISON_MEMORY_REGION(block, bytes);
        p.given = *static_cast<void**>(block);
    }
    else
    {
        block = piece->first + bytes * p.cut++;
        ASAN_UNPOISON_MEMORY_REGION(block, bytes);
    }
    ++p.held;
    return block;
}

void PiecePool::GiveBack(void* block)
{
    if (!block)
        return;
    std::lock_guard lock(mutex_);
    // The last piece starting at or below the block is its own; the block must have come from
    // Take.
    const auto piece = std::prev(pieces_.upper_bound(static_cast<char*>(block)));
    Piece& p = piece->second;
    if (--p.held == 0)
    {
        // Cleared so that the hint never refers to an erased map entry.
        if (hint_ == piece)
            hint_ = pieces_.end();
        ASAN_UNPOISON_MEMORY_REGION(piece->first, p.blockBytes * p.blockCount);
        aligned_memory::release(piece->first);
        pieces_.erase(piece);
        return;
    }
    *static_cast<void**>(block) = p.given;
    // The link is written before poisoning, because a poisoned block cannot be written.
    ASAN_POISON_MEMORY_REGION(block, p.blockBytes);
    p.given = block;
    hint_ = piece;
}

std::size_t PiecePool::PiecesHeld()
{
    std::lock_guard lock(mutex_);
    return pieces_.size();
}

PiecePool::Pieces::iterator PiecePool::FindRoom(std::size_t bytes)
{
    return std::find_if(pieces_.begin(), pieces_.end(),
                        [bytes](const Pieces::value_type& entry) { return entry.second.HasRoom(bytes); });
}
