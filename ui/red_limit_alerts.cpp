// SPDX-License-Identifier: MIT
#include "ui/red_limit_alerts.h"

namespace ardune {

void RedLimitAlerts::Reset()
{
    alerted_.fill(false);
    acknowledged_.fill(false);
}

// Each channel raises one alert per entry into red, and a return to Nominal re-arms it. For
// example, Red, Yellow, Red gives one alert, while Red, Nominal, Red gives two.
std::vector<limits::Event> RedLimitAlerts::Follow(std::span<const limits::Event> events)
{
    std::vector<limits::Event> alerts;
    for (const limits::Event& e : events) {
        const auto ch = static_cast<std::size_t>(e.channel);
        if (e.to == limits::State::Nominal) {
            alerted_[ch] = false;
            acknowledged_[ch] = false;
        } else if (limits::SeverityOf(e.to) == limits::Severity::Red && !alerted_[ch]) {
            alerted_[ch] = true;
            acknowledged_[ch] = false;
            alerts.push_back(e);
        }
    }
    return alerts;
}

void RedLimitAlerts::Acknowledge(int channel)
{
    const auto ch = static_cast<std::size_t>(channel);
    acknowledged_[ch] = true;
    // Acknowledging clears alerted_ as well, so the channel's next Red event alerts again even
    // without a return to Nominal.
    alerted_[ch] = false;
}

} // namespace ardune
