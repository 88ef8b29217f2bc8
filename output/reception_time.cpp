// SPDX-License-Identifier: MIT
#include "output/reception_time.h"

#include "core/utc_time.h"

namespace ardune {
namespace {

// 1678-01-01 00:00:00 and 2262-01-01 00:00:00 UTC (`date -u -d ... +%s`).
constexpr std::int64_t kFirstSecond = -9214560000;
// The end is exclusive: accepted seconds lie in [kFirstSecond, kEndSecond), so seconds times 1e9
// fits a signed 64-bit number.
constexpr std::int64_t kEndSecond = 9214646400;

} // namespace

std::optional<std::int64_t> ReceptionSeconds(std::string_view rxTime)
{
    const std::optional<std::int64_t> seconds = UtcSeconds(rxTime);
    if (!seconds || *seconds < kFirstSecond || *seconds >= kEndSecond)
        return std::nullopt;
    return seconds;
}

std::optional<std::string> ReceptionIsoText(std::string_view rxTime)
{
    if (!ReceptionSeconds(rxTime))
        return std::nullopt;
    std::string iso(rxTime);
    // Index 10 is the character between date and time, so both accepted shapes give "T", e.g.
    // "2026-03-01 14:05:09" becomes "2026-03-01T14:05:09Z".
    iso[10] = 'T';
    iso += 'Z';
    return iso;
}

} // namespace ardune
