// SPDX-License-Identifier: MIT
#include "core/satnogs_export_decoder.h"

#include "core/utc_time.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace ardune {
namespace {

// The longest two-field line that can be good: time, "|", the hex digits of
// the longest frame and a CR.
constexpr std::size_t kMaxLineLength = kSatnogsPrefixLength + 2 * TimedFrameFeeder::kMaxPayload + 1;
// Bytes of a line that are read: room after the frame for the third field,
// the observer and the bars and blanks around them.
constexpr std::size_t kKeptLineLength = kMaxLineLength + 1024;
constexpr std::uint8_t kNotHex = 0xFF;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A spool entry: the line's offset (8 bytes), its time text, the observer's
// length (2 bytes), the observer, the frame.
constexpr std::size_t kEntryHeader = 8 + kUtcTextLength + 2;
constexpr unsigned kPlaceSizeBits = 16;
static_assert(kEntryHeader + kMaxObserverLength + TimedFrameFeeder::kMaxPayload < (1u << kPlaceSizeBits));
static_assert(kEntryHeader + kMaxObserverLength + TimedFrameFeeder::kMaxPayload <= LineSpool::kBufferSize);

constexpr std::array<std::uint8_t, 256> MakeHexValues()
{
    std::array<std::uint8_t, 256> values{};
    for (auto& v : values)
        v = kNotHex;
    for (int i = 0; i < 10; ++i)
        values[static_cast<std::size_t>('0' + i)] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < 6; ++i) {
        values[static_cast<std::size_t>('A' + i)] = static_cast<std::uint8_t>(10 + i);
        values[static_cast<std::size_t>('a' + i)] = static_cast<std::uint8_t>(10 + i);
    }
    return values;
}
constexpr std::array<std::uint8_t, 256> kHexValues = MakeHexValues();

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view TrimEnd(std::string_view text)
{
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view Trim(std::string_view text)
{
    text = TrimEnd(text);
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

// The text up to the next "|" (all of it when there is none), and the rest
// after that "|" (nothing when there is none).
std::pair<std::string_view, std::string_view> SplitField(std::string_view text)
{
    const std::size_t bar = text.find('|');
    if (bar == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, bar), text.substr(bar + 1)};
}

// The observer of the fields after the frame ("third|observer|..."): the
// fourth field without blanks at its ends, cut to kMaxObserverLength bytes
// where no UTF-8 character is split.
std::string_view ObserverOf(std::string_view afterFrame)
{
    const std::string_view observer = Trim(SplitField(SplitField(afterFrame).second).first);
    if (observer.size() <= kMaxObserverLength)
        return observer;
    std::size_t cut = kMaxObserverLength;
    for (int back = 0; back < 3 && (static_cast<unsigned char>(observer[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    return observer.substr(0, cut);
}

bool IsHex(std::string_view text)
{
    for (const char c : text)
        if (kHexValues[static_cast<unsigned char>(c)] == kNotHex)
            return false;
    return true;
}

// Decodes pairs of hex digits into `out`; false at the first non-hex digit.
bool DecodeHex(std::string_view hex, std::uint8_t* out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(hex.data());
    for (std::size_t i = 0; i < hex.size() / 2; ++i) {
        const std::uint8_t high = kHexValues[p[2 * i]];
        const std::uint8_t low = kHexValues[p[2 * i + 1]];
        if ((high | low) > 0x0F)
            return false;
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

// Where the first line starts: after a byte-order mark and blank lines. The
// size of `start` while it may still be in them.
std::size_t FirstLineStart(std::string_view start)
{
    std::size_t at = 0;
    if (start.substr(0, kByteOrderMark.size()) == kByteOrderMark.substr(0, start.size()))
        at = std::min(start.size(), kByteOrderMark.size());
    const std::size_t text = start.find_first_not_of(" \t\r\n", at);
    return text == std::string_view::npos ? start.size() : text;
}

std::string_view TextOf(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void PutU64(std::uint8_t* out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t GetU64(const std::uint8_t* in)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    return v;
}

} // namespace

bool LooksLikeSatnogsExport(std::span<const std::uint8_t> start)
{
    static constexpr char kPattern[] = "dddd-dd-dd dd:dd:dd|";
    static_assert(sizeof kPattern - 1 == kSatnogsPrefixLength);
    const std::string_view text = TextOf(start);
    const std::size_t line = FirstLineStart(text);
    const bool atLineStart =
        line == 0 || text[line - 1] == '\n' || text[line - 1] == '\r' || text.substr(0, line) == kByteOrderMark;
    if (!atLineStart || text.size() - line < kSatnogsPrefixLength)
        return false;
    for (std::size_t i = 0; i < kSatnogsPrefixLength; ++i) {
        const char c = text[line + i];
        const bool digit = c >= '0' && c <= '9';
        if (kPattern[i] == 'd' ? !digit : c != kPattern[i])
            return false;
    }
    return true;
}

std::size_t SatnogsHeadNeeded(std::span<const std::uint8_t> start)
{
    return std::min(kSatnogsHeadLimit, FirstLineStart(TextOf(start)) + kSatnogsPrefixLength);
}

SatnogsExportDecoder::SatnogsExportDecoder(DecoderState& state, WindowHooks& hooks,
                                           KissStreamDecoder::FrameObserver observer)
    : state_(state), hooks_(hooks), feeder_(state, hooks, std::move(observer))
{}

SatnogsExportDecoder::SatnogsExportDecoder(DecoderState& state, WindowHooks& hooks, int spoolFd,
                                           KissStreamDecoder::FrameObserver observer)
    : state_(state), hooks_(hooks), feeder_(state, hooks, std::move(observer)), spool_(spoolFd)
{}

const char* SatnogsExportDecoder::FindLineEnd(const char* p, const char* end) const
{
    const auto n = static_cast<std::size_t>(end - p);
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', n));
    if (ends_ == LineEnds::Lf)
        return lf ? lf : end;
    const auto* cr = static_cast<const char*>(std::memchr(p, '\r', lf ? static_cast<std::size_t>(lf - p) : n));
    return cr ? cr : lf ? lf : end;
}

void SatnogsExportDecoder::Feed(std::span<const std::uint8_t> chunk)
{
    const char* const begin = reinterpret_cast<const char*>(chunk.data());
    const char* const end = begin + chunk.size();
    const char* p = begin;
    while (p < end) {
        if (std::exchange(skipLf_, false) && *p == '\n') {
            lineStart_ = consumed_ + static_cast<std::uint64_t>(++p - begin);
            continue;
        }
        if (std::exchange(crOpen_, false)) { // the held line's CR decides
            ends_ = *p == '\n' ? LineEnds::Lf : LineEnds::Cr;
            if (ends_ == LineEnds::Cr) {
                if (!cut_ && !pending_.empty())
                    pending_.pop_back(); // the CR that ended it
                EndHeldLine();
                lineStart_ = consumed_ + static_cast<std::uint64_t>(p - begin);
                continue;
            }
        }
        const char* e = FindLineEnd(p, end);
        if (e != end && *e == '\n' && ends_ == LineEnds::Unknown)
            ends_ = LineEnds::Lf;
        if (e != end && *e == '\r' && ends_ == LineEnds::Unknown) {
            if (e + 1 == end) {
                crOpen_ = true;
                e = end; // held with its CR until the next byte is known
            } else {
                ends_ = e[1] == '\n' ? LineEnds::Lf : LineEnds::Cr;
                e += ends_ == LineEnds::Lf ? 1 : 0; // the CR stays in the line as a blank
            }
        }
        if (e == end) {
            Hold(p, end);
            break;
        }
        EndLine(p, e);
        p = e + 1;
        if (*e == '\r' && p == end)
            skipLf_ = true;
        else if (*e == '\r' && *p == '\n')
            ++p;
        lineStart_ = consumed_ + static_cast<std::uint64_t>(p - begin);
    }
    consumed_ += chunk.size();
}

void SatnogsExportDecoder::Hold(const char* p, const char* end)
{
    const std::size_t room = kKeptLineLength - pending_.size();
    const auto length = static_cast<std::size_t>(end - p);
    pending_.append(p, std::min(room, length));
    cut_ = cut_ || length > room;
}

void SatnogsExportDecoder::EndLine(const char* p, const char* end)
{
    if (pending_.empty() && !cut_)
        return Line(std::string_view(p, static_cast<std::size_t>(end - p)), false); // all in this chunk
    Hold(p, end);
    EndHeldLine();
}

void SatnogsExportDecoder::EndHeldLine()
{
    Line(pending_, cut_);
    pending_.clear();
    cut_ = false;
}

void SatnogsExportDecoder::Line(std::string_view line, bool cut)
{
    ++lineNumber_;
    if (line.size() > kKeptLineLength) {
        line = line.substr(0, kKeptLineLength); // as a chunk boundary would have cut it
        cut = true;
    }
    if (lineNumber_ == 1 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        line.remove_prefix(kByteOrderMark.size());
    line = TrimEnd(line);
    if (line.empty())
        return; // blank
    const std::size_t bar = line.find('|');
    if (bar == std::string_view::npos)
        return Bad(cut ? "frame too long" : "no |");
    const std::string_view time = line.substr(0, bar);
    if (!IsUtcText(time))
        return Bad("not a time");
    const auto [frameField, afterFrame] = SplitField(line.substr(bar + 1));
    if (cut && frameField.size() == line.size() - bar - 1)
        return Bad("frame too long"); // the frame goes on past the bytes read
    const std::string_view hex = TrimEnd(frameField);
    if (hex.empty())
        return Bad("no frame");
    if (hex.size() % 2 != 0)
        return Bad(IsHex(hex) ? "odd number of hex digits" : "not hex");
    if (hex.size() / 2 > TimedFrameFeeder::kMaxPayload)
        return Bad("frame too long");
    const std::string_view observer = ObserverOf(afterFrame);
    entry_.resize(kEntryHeader + observer.size() + hex.size() / 2);
    if (!DecodeHex(hex, entry_.data() + kEntryHeader + observer.size()))
        return Bad("not hex");
    Keep(*UtcSeconds(time), time, hex.size() / 2, observer);
}

void SatnogsExportDecoder::Keep(std::int64_t seconds, std::string_view time, std::size_t frameLength,
                                std::string_view observer)
{
    static_assert(sizeof(IndexEntry) == 16, "the index's memory per line");
    std::uint8_t* out = entry_.data();
    PutU64(out, lineStart_);
    std::memcpy(out + 8, time.data(), kUtcTextLength);
    out[8 + kUtcTextLength] = static_cast<std::uint8_t>(observer.size());
    out[8 + kUtcTextLength + 1] = static_cast<std::uint8_t>(observer.size() >> 8);
    if (!observer.empty()) // an empty view may have no data at all
        std::memcpy(out + kEntryHeader, observer.data(), observer.size());
    const std::uint64_t offset = spool_.size();
    if (!spool_.Append(std::span<const std::uint8_t>(entry_.data(), kEntryHeader + observer.size() + frameLength))) {
        ++unspooled_;
        return;
    }
    index_.push_back({seconds, offset << kPlaceSizeBits | entry_.size()});
}

void SatnogsExportDecoder::Bad(const char* why)
{
    ++badLines_;
    std::string text = "line " + std::to_string(lineNumber_) + ": " + why;
    hooks_.AppendDebugLine(text);
    if (firstBadLine_.empty())
        firstBadLine_ = std::move(text);
}

void SatnogsExportDecoder::BadCount(std::int64_t lines, const std::string& why)
{
    if (lines == 0)
        return;
    badLines_ += lines;
    spoolLost_ += lines;
    std::string text = std::to_string(lines) + (lines == 1 ? " good line" : " good lines") + " left out: " + why;
    hooks_.AppendDebugLine(text);
    if (firstBadLine_.empty())
        firstBadLine_ = std::move(text);
}

void SatnogsExportDecoder::Finish()
{
    crOpen_ = false; // a CR at the very end ends the last line
    if (!pending_.empty() || cut_)
        EndHeldLine();
    Replay();
}

// Drops the index entries whose bytes did not all reach the spool file.
void SatnogsExportDecoder::DropUnstored()
{
    const auto end = [](const IndexEntry& e) {
        return (e.place >> kPlaceSizeBits) + (e.place & ((1u << kPlaceSizeBits) - 1));
    };
    while (!index_.empty() && end(index_.back()) > spool_.stored()) {
        index_.pop_back();
        ++unspooled_;
    }
}

void SatnogsExportDecoder::Replay()
{
    spool_.Flush();
    DropUnstored();
    BadCount(unspooled_, spool_.error());
    // Oldest first; of the same time, the later line first.
    std::sort(index_.begin(), index_.end(), [](const IndexEntry& a, const IndexEntry& b) {
        return a.seconds != b.seconds ? a.seconds < b.seconds : a.place > b.place;
    });
    const Reception file = state_.CurrentSource;
    std::int64_t unread = 0;
    for (const IndexEntry& e : index_) {
        const auto bytes = spool_.Read(e.place >> kPlaceSizeBits, e.place & ((1u << kPlaceSizeBits) - 1));
        unread += Hand(bytes, file) ? 0 : 1;
    }
    state_.CurrentSource = file;
    BadCount(unread, spool_.error());
    index_ = {};
}

// Hands on the frame of one spool entry; false when there is none.
bool SatnogsExportDecoder::Hand(std::span<const std::uint8_t> entry, const Reception& file)
{
    if (entry.size() <= kEntryHeader)
        return false;
    const std::size_t observerLength = static_cast<std::size_t>(entry[8 + kUtcTextLength]) |
                                       static_cast<std::size_t>(entry[8 + kUtcTextLength + 1]) << 8;
    const std::size_t frameLength = entry.size() - kEntryHeader - observerLength;
    Reception& source = state_.CurrentSource;
    source.kind = observerLength > 0 ? SourceKind::Station : file.kind;
    if (observerLength > 0)
        source.source.assign(reinterpret_cast<const char*>(entry.data() + kEntryHeader), observerLength);
    else
        source.source = file.source;
    std::memcpy(feeder_.payload(), entry.data() + kEntryHeader + observerLength, frameLength);
    const std::string_view time(reinterpret_cast<const char*>(entry.data() + 8), kUtcTextLength);
    feeder_.Feed(GetU64(entry.data()), time, frameLength);
    return true;
}

} // namespace ardune
