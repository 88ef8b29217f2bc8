// SPDX-License-Identifier: MIT
#include "core/kiss_reader.h"

#include "core/telemetry_decoder.h"
#include "core/utc_time.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ardune {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// "00 " to "FF ": the three characters of each byte value.
constexpr auto kHexTriples = [] {
    // The lambda runs at compile time and fills 256 entries: 0x9A gives '9' from 0x9A >> 4, 'A'
    // from 0x9A & 0x0F, then a space. SetFrameHex then copies three bytes per frame byte instead
    // of doing two lookups.
    std::array<std::array<char, 3>, 256> triples{};
    for (std::size_t b = 0; b < triples.size(); ++b)
        triples[b] = {kHexDigits[b >> 4], kHexDigits[b & 0x0F], ' '};
    return triples;
}();

// Builds the frame's hex text ("00 9A 0F ") in place.
void SetFrameHex(std::string& hex, std::span<const std::uint8_t> frame)
{
    // The text has exactly three characters per byte, trailing space included, so a 3-byte frame
    // gives 9 characters.
    hex.resize(frame.size() * 3);
    char* out = hex.data();
    for (const std::uint8_t b : frame) {
        std::memcpy(out, kHexTriples[b].data(), 3);
        out += 3;
    }
}

// Rounds b / 2 to the nearest integer, an exact half to the even neighbour.
char HalveToEven(std::uint8_t b)
{
    // Examples: 7 gives half 3, which is odd, so the result is 4. 5 gives half 2, which is even,
    // so the result stays 2. An even byte such as 0x82 halves exactly to 0x41.
    int half = b >> 1;
    if ((b & 1) != 0 && (half & 1) != 0)
        ++half; // k + 0.5 with k odd rounds up to the even k + 1
    return static_cast<char>(half);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        // A failed open leaves a negative descriptor, which is never closed. Copying is deleted so
        // that only one owner closes the descriptor.
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads `fd` to its end in chunks while `onChunk` returns true; false when
// a read fails.
bool ReadDescriptorChunksWhile(int fd, const std::function<bool(std::span<const std::uint8_t>)>& onChunk)
{
    std::array<std::uint8_t, 64 * 1024> buffer;
    for (;;) {
        // A return of 0 means end of input. EINTR is retried. Any other failure returns false and
        // leaves errno for the caller to read. A false from onChunk ends the loop as a success.
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!onChunk(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n))))
            return true;
    }
}

} // namespace

std::string HexByte(std::uint8_t b)
{
    return {kHexDigits[b >> 4], kHexDigits[b & 0x0F]};
}

std::string SourceCallText(const DecoderState& state)
{
    std::string call(6, '\0');
    for (int i = 0; i < 6; ++i)
        call[static_cast<std::size_t>(i)] = HalveToEven(state.FrameBuf[static_cast<std::size_t>(8 + i)]);
    return call;
}

void TakeRxTime(DecoderState& state)
{
    // FrameLen may exceed the kept buffer, so it is clamped and only bytes actually stored are
    // passed. A negative length passes nothing.
    const auto length = static_cast<std::size_t>(std::clamp<int>(state.FrameLen, 0, kFrameBufSize));
    AssignTimestampText({state.FrameBuf.data(), length}, state.RxTime);
}

FrameKind KindOfCurrentFrame(const DecoderState& state)
{
    return KindOfFrame(state.FrameBuf[0], static_cast<std::size_t>(std::max<int>(state.FrameLen, 0)));
}

std::optional<int> HandleFrame(DecoderState& state, WindowHooks& hooks, std::span<const std::uint8_t> frame)
{
    // The framer never delivers more than 32767 bytes, so the size fits in int16. FrameLen keeps
    // the full length while FrameBuf keeps only its first FrameBuf.size() bytes.
    state.FrameLen = static_cast<std::int16_t>(frame.size());
    std::copy_n(frame.begin(), std::min<std::size_t>(frame.size(), state.FrameBuf.size()), state.FrameBuf.begin());
    if (hooks.WantsDebugLines())
        SetFrameHex(state.FrameHex, frame);
    else
        state.FrameHex.clear(); // only the debug line reads it
    // The kind is judged on the whole span, not the clipped buffer. A timestamp frame returns
    // before ShowSourceCall, so the shown call stays that of the last other frame.
    const FrameKind kind = KindOfFrame(frame);
    if (kind == FrameKind::Timestamp) {
        TakeRxTime(state);
        return std::nullopt;
    }
    hooks.ShowSourceCall(SourceCallText(state));
    return kind == FrameKind::Telemetry ? DecodeTelemetry(state, hooks) : std::nullopt;
}

KissStreamDecoder::KissStreamDecoder(DecoderState& state, WindowHooks& hooks, FrameObserver observer)
    : state_(state), hooks_(hooks), observer_(std::move(observer))
{}

void KissStreamDecoder::OnFrame(std::uint64_t offset, std::span<const std::uint8_t> frame)
{
    // The record slot from HandleFrame is dropped. The observer sees the state as this frame left
    // it.
    HandleFrame(state_, hooks_, frame);
    if (observer_)
        observer_(offset, state_);
}

bool ReadFileChunks(const std::string& path, const std::function<void(std::span<const std::uint8_t>)>& onChunk)
{
    std::string reason;
    return ReadFileChunks(path, onChunk, reason);
}

bool ReadFileChunks(const std::string& path, const std::function<void(std::span<const std::uint8_t>)>& onChunk,
                    std::string& reason)
{
    // Returning true for every chunk turns the stop-early variant into a read-to-end.
    return ReadFileChunksWhile(
        path,
        [&onChunk](std::span<const std::uint8_t> chunk) {
            onChunk(chunk);
            return true;
        },
        reason);
}

bool ReadFileChunksWhile(const std::string& path, const std::function<bool(std::span<const std::uint8_t>)>& onChunk,
                         std::string& reason)
{
    // O_NONBLOCK keeps the open itself from waiting on a FIFO without writer.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
        // Both a failed open and a failed fstat leave errno set, so one message covers both.
        reason = std::strerror(errno);
        return false;
    }
    // A file that is not regular is rejected before any read, so onChunk is never called for it.
    if (!S_ISREG(info.st_mode)) { // a device such as /dev/zero would never end
        reason = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        return false;
    }
    if (ReadDescriptorChunksWhile(file.get(), onChunk))
        return true;
    // The reason is taken before the return, so close() in the FileDescriptor destructor cannot
    // change errno first.
    reason = std::strerror(errno);
    return false;
}

bool ReadDescriptorChunks(int fd, const std::function<void(std::span<const std::uint8_t>)>& onChunk)
{
    return ReadDescriptorChunksWhile(fd, [&onChunk](std::span<const std::uint8_t> chunk) {
        onChunk(chunk);
        return true;
    });
}

FileCounts DecodeKissFile(DecoderState& state, WindowHooks& hooks, const std::string& path)
{
    hooks.SetBusy(true);
    state.InputMergesCopies = false;
    FileCounts counts;
    // The observer counts every frame the framer hands over. Telemetry is judged on the state
    // after HandleFrame has stored the frame.
    KissStreamDecoder decoder(state, hooks, [&counts](std::uint64_t, const DecoderState& s) {
        ++counts.frames;
        counts.telemetryFrames += IsTelemetryFrame(s) ? 1 : 0;
    });
    // On a read error mid-file, frames already handled stay counted and readError holds the
    // reason. Bytes after the last FEND are never flushed as a frame.
    counts.read = ReadFileChunks(
        path, [&decoder](std::span<const std::uint8_t> chunk) { decoder.Feed(chunk); }, counts.readError);
    hooks.SetBusy(false);
    return counts;
}

} // namespace ardune
