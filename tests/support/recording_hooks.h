// SPDX-License-Identifier: MIT
#pragma once

#include "core/window_hooks.h"

#include <string>
#include <vector>

namespace ardune::testing {

// Window hooks that remember every call, in order.
class RecordingHooks final : public WindowHooks {
public:
    // Each hook appends to its own list and to `events`, so tests can check both the values and
    // the order of calls across hooks.
    void SetBusy(bool on) override
    {
        busy.push_back(on);
        events.push_back(on ? "busy on" : "busy off");
    }
    void ShowSourceCall(std::string_view call) override
    {
        calls.emplace_back(call);
        events.push_back("call " + std::string(call));
    }
    void AppendDebugLine(std::string_view line) override
    {
        debugLines.emplace_back(line);
        // The debug event carries no text; the line itself is kept only in debugLines.
        events.push_back("debug");
    }

    std::vector<bool> busy;
    std::vector<std::string> calls;
    std::vector<std::string> debugLines;
    std::vector<std::string> events;
};

} // namespace ardune::testing
