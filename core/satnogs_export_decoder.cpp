// SPDX-License-Identifier: MIT
#include "core/satnogs_export_decoder.h"

#include "core/utc_time.h"

#include <array>
#include <cstring>
#include <utility>

namespace ardune {
namespace {

// The longest line that can be good: time, "|", the hex digits of the
// longest frame and a CR.
constexpr std::size_t kMaxLineLength = kSatnogsPrefixLength + 2 * TimedFrameFeeder::kMaxPayload + 1;
constexpr std::uint8_t kNotHex = 0xFF;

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

} // namespace

bool LooksLikeSatnogsExport(std::span<const std::uint8_t> start)
{
    static constexpr char kPattern[] = "dddd-dd-dd dd:dd:dd|";
    static_assert(sizeof kPattern - 1 == kSatnogsPrefixLength);
    if (start.size() < kSatnogsPrefixLength)
        return false;
    for (std::size_t i = 0; i < kSatnogsPrefixLength; ++i) {
        const bool digit = start[i] >= '0' && start[i] <= '9';
        if (kPattern[i] == 'd' ? !digit : start[i] != static_cast<std::uint8_t>(kPattern[i]))
            return false;
    }
    return true;
}

SatnogsExportDecoder::SatnogsExportDecoder(DecoderState& state, WindowHooks& hooks,
                                           KissStreamDecoder::FrameObserver observer)
    : hooks_(hooks), feeder_(state, hooks, std::move(observer))
{}

void SatnogsExportDecoder::Feed(std::span<const std::uint8_t> chunk)
{
    const char* const begin = reinterpret_cast<const char*>(chunk.data());
    const char* const end = begin + chunk.size();
    const char* p = begin;
    while (p < end) {
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* const stop = lf ? lf : end;
        const auto length = static_cast<std::size_t>(stop - p);
        if (lf && pending_.empty() && !overlong_) {
            Line(std::string_view(p, length)); // the whole line lies in this chunk
        } else if (!overlong_) {
            if (pending_.size() + length > kMaxLineLength) {
                overlong_ = true;
                pending_.clear();
            } else {
                pending_.append(p, length);
            }
        }
        if (!lf)
            break;
        if (!pending_.empty() || overlong_) {
            Line(pending_);
            pending_.clear();
        }
        p = lf + 1;
        lineStart_ = consumed_ + static_cast<std::uint64_t>(p - begin);
    }
    consumed_ += chunk.size();
}

void SatnogsExportDecoder::Finish()
{
    if (!pending_.empty() || overlong_)
        Line(pending_);
    pending_.clear();
}

void SatnogsExportDecoder::Line(std::string_view line)
{
    ++lineNumber_;
    // An overlong line is cut off the same way whatever the chunks were.
    const bool overlong = std::exchange(overlong_, false);
    if (overlong || line.size() > kMaxLineLength)
        return Bad("frame too long");
    line = TrimEnd(line);
    if (line.empty())
        return; // blank
    const std::size_t bar = line.find('|');
    if (bar == std::string_view::npos)
        return Bad("no |");
    if (!IsUtcText(line.substr(0, bar)))
        return Bad("not a time");
    const std::string_view hex = line.substr(bar + 1);
    if (hex.empty())
        return Bad("no frame");
    if (hex.size() % 2 != 0)
        return Bad(IsHex(hex) ? "odd number of hex digits" : "not hex");
    if (hex.size() / 2 > TimedFrameFeeder::kMaxPayload)
        return Bad("frame too long");
    if (!DecodeHex(hex, feeder_.payload()))
        return Bad("not hex");
    feeder_.Feed(lineStart_, line.substr(0, bar), hex.size() / 2);
}

void SatnogsExportDecoder::Bad(const char* why)
{
    ++badLines_;
    std::string text = "line " + std::to_string(lineNumber_) + ": " + why;
    hooks_.AppendDebugLine(text);
    if (firstBadLine_.empty())
        firstBadLine_ = std::move(text);
}

} // namespace ardune
