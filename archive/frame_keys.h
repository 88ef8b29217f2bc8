// SPDX-License-Identifier: MIT
#pragma once

// How an archive finds a frame by its bytes. Every frame has a key, the top
// 32 bits of a 64-bit hash of its bytes. The keys of frames up to
// frame_key_state.upto are in the table frame_key, sorted; those of later
// frames are held in memory only, read from the frames themselves when a
// connection first writes, and are written to frame_key together, in key
// order, once a whole batch of frame ids is complete. So an import touches
// each page of frame_key once a batch, where a key written with its frame
// would land on a page of its own almost every time.

#include "archive/statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace ardune::archive {

// A 64-bit hash of a frame's bytes. Fixed: its top 32 bits are stored.
std::uint64_t FrameHash(std::span<const std::uint8_t> frame);

// The key as stored: the top 32 bits of the hash, so that the key table
// stays small; frames are told apart by their bytes in the end.
std::int64_t StoredKey(std::uint64_t hash);

// Which keys a key table may hold, so that a new frame needs no search of
// the table: never "no" for a key added, "yes" for about one other key in a
// hundred while it holds no more keys than it was sized for.
class KeyFilter {
public:
    // Empty, sized for about `keys` keys and three times as many again.
    void Reset(std::size_t keys);
    void Clear() { words_.clear(); }
    bool Built() const { return !words_.empty(); }
    // More keys than it was sized for: it answers "yes" too often.
    bool Full() const { return count_ > capacity_; }
    void Add(std::int64_t key);
    bool MayHold(std::int64_t key) const;

private:
    std::vector<std::uint64_t> words_;
    std::uint64_t mask_ = 0;
    std::size_t count_ = 0, capacity_ = 0;
};

// Frame ids by the 64-bit hash of their frames, several to a hash if need
// be: a table of open addressing (one memory access a search, no allocation
// a frame).
class FrameIdTable {
public:
    void Add(std::uint64_t hash, std::int64_t id);
    // Calls `each` with every id of `hash` until it returns false.
    template <typename Each> void ForEach(std::uint64_t hash, Each&& each) const
    {
        if (slots_.empty())
            return;
        for (std::size_t i = hash & mask_; slots_[i].id != 0; i = (i + 1) & mask_) {
            if (slots_[i].hash == hash && !each(slots_[i].id))
                return;
        }
    }
    // Forgets the ids up to `id`.
    void EraseUpTo(std::int64_t id);
    void Clear();
    // Every (hash, id) held, in no order.
    template <typename Each> void ForAll(Each&& each) const
    {
        for (const Slot& slot : slots_) {
            if (slot.id != 0)
                each(slot.hash, slot.id);
        }
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::int64_t id = 0; // 0: empty
    };
    void Rebuild(std::size_t slots, std::int64_t dropUpTo);

    std::vector<Slot> slots_;
    std::size_t mask_ = 0, size_ = 0;
};

// One connection's side of the keys: those of the frames after
// frame_key_state.upto in memory, the writing of complete batches, the filter.
class FrameKeys {
public:
    // Prepares the statements on `db`; frame ids are keyed in batches of
    // `batch` (frame_key_state.upto is a multiple of it after every import's
    // commit; a removal keys everything); the filter of keys is built once
    // `filterAfter` new frames were added. Returns SQLite's code.
    int Prepare(sqlite3* db, std::int64_t batch, std::int64_t filterAfter);
    void Finalize();

    // Inside a write transaction: brings the keys held in memory up to date
    // with the archive (all of them the first time and after a removal; the
    // frames added by other writers since, else). Returns SQLite's code.
    int Sync();
    bool Loaded() const { return loaded_; }
    // The id the next new frame takes: the one after the archive's last
    // frame (or the last one added), as SQLite would give it.
    std::int64_t NextId() const { return lastId_ + 1; }
    // The keys in memory no longer match the archive (a rollback): the next
    // Sync reads them all again.
    void Forget() { loaded_ = false; }

    // Calls `each` with the id of every frame not yet in frame_key whose
    // bytes hash to `hash`, until it returns false.
    void ForEachUnkeyed(std::uint64_t hash, const std::function<bool(std::int64_t)>& each) const;
    // A frame added in the open transaction.
    void Add(std::uint64_t hash, std::int64_t id);
    // False: no frame of this hash is in frame_key (no need to search it).
    bool MayBeKeyed(std::uint64_t hash) const;

    // Before a commit: writes the keys of every complete batch of frame ids
    // to frame_key (and builds the filter, once due). Returns SQLite's code.
    int WriteCompleteBatches();
    // How many keys WriteCompleteBatches would write now.
    std::int64_t KeysDue() const { return loaded_ ? std::max<std::int64_t>(lastId_ / batch_ * batch_ - upto_, 0) : 0; }
    // The frames there are (as far as this connection knows).
    std::int64_t LastId() const { return lastId_; }
    // Inside a removal's transaction, after frames went: writes the keys of
    // every frame left and tells the other writers that frame ids may be used
    // again (their keys in memory are stale). Returns SQLite's code.
    int WriteAllAfterRemoval();

private:
    int ReadState(std::int64_t& upto, std::int64_t& removals);
    int ReadFramesAfter(std::int64_t id);
    int WriteKeys(std::int64_t upto);
    int BuildFilter();

    Statement selectState_, selectFramesAfter_, insertKey_, insertKeys_, updateUpto_, updateAfterRemoval_;
    Statement selectMaxId_, selectKeys_;
    // Built once a connection has added many frames (an import), from
    // frame_key, and kept up with the keys this connection writes; built
    // again after another writer wrote keys.
    KeyFilter filter_;
    std::int64_t addedWithoutFilter_ = 0;
    FrameIdTable unkeyed_;
    std::int64_t batch_ = 1, filterAfter_ = 0, upto_ = 0, removals_ = 0, lastId_ = 0;
    bool loaded_ = false;
};

} // namespace ardune::archive
