// SPDX-License-Identifier: MIT
#include "archive/frame_keys.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ardune::archive {

// The length seeds the hash, so {0x01} and {0x01, 0x00}, whose tail words are both 1, still
// differ: their seeds are 1 and 2 times the multiplier.
std::uint64_t FrameHash(std::span<const std::uint8_t> frame)
{
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    std::uint64_t hash = frame.size() * kMultiplier;
    std::size_t i = 0;
    const auto mix = [&hash](std::uint64_t word) {
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    };
    for (; i + 8 <= frame.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, frame.data() + i, sizeof word);
        if constexpr (std::endian::native == std::endian::big) // words are read little-endian everywhere
            word = __builtin_bswap64(word);
        mix(word);
    }
    // The tail is mixed even when no bytes are left, so a 16-byte frame mixes two full words and
    // then a zero tail.
    std::uint64_t tail = 0;
    for (int b = 0; i < frame.size(); ++i, ++b)
        tail |= std::uint64_t{frame[i]} << (8 * b);
    mix(tail);
    // The high half is folded into the low half before the last multiply, so the top 32 bits that
    // StoredKey keeps are mixed once more.
    hash ^= hash >> 32;
    return hash * kMultiplier;
}

std::int64_t StoredKey(std::uint64_t hash)
{
    // Through uint32 then int32 the key lands in [-2^31, 2^31-1]: a hash whose top 32 bits are
    // 0xFFFFFFFF stores as -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(hash >> 32));
}

namespace {

// Only the low 32 bits of the key count, which is all a stored key carries; they are spread over
// 64 bits to pick the filter's word and bits.
std::uint64_t Mix(std::int64_t key)
{
    std::uint64_t x = static_cast<std::uint32_t>(key) * 0x9E3779B97F4A7C15ULL;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ULL;
    return x ^ (x >> 29);
}

// Keys written by one statement (a statement's own cost is most of that of
// a one-row insert).
constexpr std::size_t kKeysAStatement = 64;

// One tuple plus 63 more: 64 rows and 128 parameters, bound by WriteKeys as 2i+1 and 2i+2.
std::string InsertKeysSql()
{
    std::string sql = "INSERT OR IGNORE INTO frame_key(hash, id) VALUES(?, ?)";
    for (std::size_t key = 1; key < kKeysAStatement; ++key)
        sql += ", (?, ?)";
    return sql;
}

} // namespace

void KeyFilter::Reset(std::size_t keys)
{
    // At least 1<<22 keys, or four times `keys`: 4,194,304 keys need 786,432 words, which bit_ceil
    // rounds to 1,048,576, giving mask 0xFFFFF.
    capacity_ = std::max<std::size_t>(4 * keys, std::size_t{1} << 22);
    // Twelve bits a key, three of them in one word for each key.
    words_.assign(std::bit_ceil(capacity_ * 12 / 64), 0);
    mask_ = words_.size() - 1;
    count_ = 0;
}

void KeyFilter::Add(std::int64_t key)
{
    const std::uint64_t x = Mix(key);
    // The word comes from bits 32 and up, the three bits from three 6-bit fields below; a
    // duplicate key still raises count_.
    words_[(x >> 32) & mask_] |= (1ULL << (x & 63)) | (1ULL << ((x >> 6) & 63)) | (1ULL << ((x >> 12) & 63));
    ++count_;
}

bool KeyFilter::MayHold(std::int64_t key) const
{
    const std::uint64_t x = Mix(key);
    const std::uint64_t bits = (1ULL << (x & 63)) | (1ULL << ((x >> 6) & 63)) | (1ULL << ((x >> 12) & 63));
    // True only when all three bits are set: a key added always passes, and another may pass by
    // chance.
    return (words_[(x >> 32) & mask_] & bits) == bits;
}

void FrameIdTable::Rebuild(std::size_t slots, std::int64_t dropUpTo)
{
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(slots, Slot{});
    // `slots` must be a power of two for the mask; with dropUpTo 0, as Add uses, every slot whose
    // id is above 0 is kept.
    mask_ = slots - 1;
    size_ = 0;
    for (const Slot& slot : old) {
        if (slot.id > dropUpTo)
            Add(slot.hash, slot.id);
    }
}

void FrameIdTable::Add(std::uint64_t hash, std::int64_t id)
{
    // Growth keeps the table at most half full: with 1024 slots and 512 held, the next Add
    // rebuilds to 2048; the first Add on an empty table makes 1024.
    if (2 * (size_ + 1) > slots_.size())
        Rebuild(std::max<std::size_t>(2 * slots_.size(), 1024), 0);
    std::size_t i = hash & mask_;
    // Linear probing ends because at least half the slots are always empty.
    while (slots_[i].id != 0)
        i = (i + 1) & mask_;
    slots_[i] = Slot{hash, id};
    ++size_;
}

void FrameIdTable::EraseUpTo(std::int64_t id)
{
    // Erasing rebuilds at the same size rather than emptying slots in place, which would cut the
    // probe chains ForEach follows.
    if (!slots_.empty())
        Rebuild(slots_.size(), id);
}

void FrameIdTable::Clear()
{
    // After Clear the next Add sees an empty table and allocates 1024 slots again.
    slots_.clear();
    mask_ = 0;
    size_ = 0;
}

int FrameKeys::Prepare(sqlite3* db, std::int64_t batch, std::int64_t filterAfter)
{
    // At least 1, so the divisions by batch_ in KeysDue and WriteCompleteBatches never divide by
    // zero.
    batch_ = std::max<std::int64_t>(batch, 1);
    filterAfter_ = filterAfter;
    const std::string insertKeys = InsertKeysSql();
    const std::pair<Statement*, const char*> all[] = {
        {&selectState_, "SELECT upto, removals FROM frame_key_state"},
        {&selectFramesAfter_, "SELECT id, bytes FROM frame WHERE id>?1 ORDER BY id"},
        {&insertKey_, "INSERT OR IGNORE INTO frame_key(hash, id) VALUES(?, ?)"},
        {&insertKeys_, insertKeys.c_str()},
        {&updateUpto_, "UPDATE frame_key_state SET upto=?1"},
        {&updateAfterRemoval_, "UPDATE frame_key_state SET upto=?1, removals=removals+1"},
        {&selectMaxId_, "SELECT coalesce(max(id), 0) FROM frame"},
        {&selectKeys_, "SELECT hash FROM frame_key"},
    };
    for (const auto& [statement, sql] : all) {
        // Preparation stops at the first failure; Finalize later goes over all eight statements.
        if (const int code = statement->Prepare(db, sql); code != SQLITE_OK)
            return code;
    }
    return SQLITE_OK;
}

void FrameKeys::Finalize()
{
    for (Statement* statement : {&selectState_, &selectFramesAfter_, &insertKey_, &insertKeys_, &updateUpto_,
                                 &updateAfterRemoval_, &selectMaxId_, &selectKeys_})
        statement->Finalize();
}

int FrameKeys::ReadState(std::int64_t& upto, std::int64_t& removals)
{
    const int code = selectState_.ForOneRow([&] {
        upto = selectState_.Int(0);
        removals = selectState_.Int(1);
    });
    // An empty frame_key_state gives SQLITE_DONE, reported as SQLITE_CORRUPT; a row gives
    // SQLITE_OK.
    return code == SQLITE_ROW ? SQLITE_OK : code == SQLITE_DONE ? SQLITE_CORRUPT : code;
}

int FrameKeys::ReadFramesAfter(std::int64_t id)
{
    return selectFramesAfter_.Bind(1, id).ForEachRow(
        [this] { Add(FrameHash(selectFramesAfter_.Blob(1)), selectFramesAfter_.Int(0)); });
}

int FrameKeys::Sync()
{
    std::int64_t upto = 0, removals = 0;
    if (const int code = ReadState(upto, removals); code != SQLITE_OK)
        return code;
    if (!loaded_ || removals != removals_) {
        // Ids may have been used again: every key in memory may be stale.
        unkeyed_.Clear();
        lastId_ = upto;
    } else if (upto > upto_) {
        // Another writer keyed a batch.
        unkeyed_.EraseUpTo(upto);
        lastId_ = std::max(lastId_, upto);
    }
    // Any change of state, an advanced upto included, clears the filter, since keys written by
    // another writer are not in it; this connection's own writes set upto_ itself and so keep it.
    if (!loaded_ || removals != removals_ || upto != upto_) {
        filter_.Clear();
        addedWithoutFilter_ = 0;
    }
    upto_ = upto;
    removals_ = removals;
    // After a reset this reads every frame after upto, otherwise only those after the last id this
    // connection knew; a failure leaves loaded_ false so the next Sync starts over.
    const int code = ReadFramesAfter(lastId_);
    loaded_ = code == SQLITE_OK;
    return code;
}

void FrameKeys::ForEachUnkeyed(std::uint64_t hash, const std::function<bool(std::int64_t)>& each) const
{
    unkeyed_.ForEach(hash, each);
}

void FrameKeys::Add(std::uint64_t hash, std::int64_t id)
{
    unkeyed_.Add(hash, id);
    lastId_ = std::max(lastId_, id);
    ++addedWithoutFilter_;
}

bool FrameKeys::MayBeKeyed(std::uint64_t hash) const
{
    // With no filter built, any hash may be in frame_key, so it must be searched.
    return !filter_.Built() || filter_.MayHold(StoredKey(hash));
}

int FrameKeys::BuildFilter()
{
    filter_.Reset(static_cast<std::size_t>(std::max<std::int64_t>(upto_, 0)));
    const int code = selectKeys_.ForEachRow([this] { filter_.Add(selectKeys_.Int(0)); });
    // A partly filled filter could answer "no" for a key it missed, so it is cleared and
    // MayBeKeyed falls back to "yes".
    if (code != SQLITE_OK)
        filter_.Clear();
    return code;
}

// Writes the keys of the frames up to `upto` in key order (each page of
// frame_key is visited once) and forgets them here.
int FrameKeys::WriteKeys(std::int64_t upto)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> keys;
    unkeyed_.ForAll([&keys, upto](std::uint64_t hash, std::int64_t id) {
        if (id <= upto)
            keys.emplace_back(StoredKey(hash), id);
    });
    std::sort(keys.begin(), keys.end());
    for (std::size_t first = 0; first < keys.size();) {
        // Full 64-row statements while 64 keys remain, then single rows: 150 keys go as two 64-row
        // runs and 22 single inserts.
        Statement& insert = keys.size() - first >= kKeysAStatement ? insertKeys_ : insertKey_;
        const std::size_t count = &insert == &insertKey_ ? 1 : kKeysAStatement;
        for (std::size_t i = 0; i < count; ++i)
            insert.Bind(static_cast<int>(2 * i + 1), keys[first + i].first)
                .Bind(static_cast<int>(2 * i + 2), keys[first + i].second);
        if (const int code = insert.Run(); code != SQLITE_DONE)
            return code;
        first += count;
    }
    if (filter_.Built()) {
        for (const auto& key : keys)
            filter_.Add(key.first);
    }
    if (filter_.Full()) {
        filter_.Clear();
        // Setting the count to filterAfter_ meets the test in WriteCompleteBatches, so the next
        // call builds a filter sized from the larger upto_.
        addedWithoutFilter_ = filterAfter_; // built again, larger, at the next batch
    }
    // Keys leave memory only once every insert succeeded; an earlier failure returns with them
    // still held.
    unkeyed_.EraseUpTo(upto);
    return SQLITE_OK;
}

int FrameKeys::WriteCompleteBatches()
{
    // The filter is built before the keys are written, so WriteKeys adds the new keys to it.
    if (loaded_ && !filter_.Built() && addedWithoutFilter_ >= filterAfter_) {
        if (const int code = BuildFilter(); code != SQLITE_OK)
            return code;
    }
    // Rounded down to a whole batch: with batch 1000 and lastId_ 2345, frames up to 2000 are keyed
    // and 2001–2345 stay in memory.
    const std::int64_t upto = lastId_ / batch_ * batch_;
    if (!loaded_ || upto <= upto_)
        return SQLITE_OK;
    if (const int code = WriteKeys(upto); code != SQLITE_OK)
        return code;
    if (const int code = updateUpto_.Bind(1, upto).Run(); code != SQLITE_DONE)
        return code;
    upto_ = upto;
    return SQLITE_OK;
}

int FrameKeys::WriteAllAfterRemoval()
{
    // The frames left after upto, read again: some of those held here went.
    unkeyed_.Clear();
    lastId_ = upto_;
    int code = ReadFramesAfter(upto_);
    std::int64_t maxId = 0;
    if (code == SQLITE_OK)
        code = selectMaxId_.ForOneRow([&] { maxId = selectMaxId_.Int(0); }) == SQLITE_ROW ? SQLITE_OK : SQLITE_CORRUPT;
    // Every frame left is keyed, not only complete batches, so upto may end off a batch multiple.
    if (code == SQLITE_OK)
        code = WriteKeys(maxId);
    // Raising removals makes every other connection's Sync see the change and reload all its keys.
    if (code == SQLITE_OK && (code = updateAfterRemoval_.Bind(1, maxId).Run()) == SQLITE_DONE)
        code = SQLITE_OK;
    // Read again, as another writer would, at the next transaction.
    loaded_ = false;
    return code;
}

} // namespace ardune::archive
