// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace ardune {

// The only way the reader and the decoder report to the window. Texts are
// 8-bit (ISO 8859-1) byte strings.
class WindowHooks {
public:
    virtual ~WindowHooks() = default;
    // Busy pointer on or off; the last call wins.
    virtual void SetBusy(bool on) = 0;
    // The six-character source call of the data frame being handled.
    virtual void ShowSourceCall(std::string_view call) = 0;
    // One line for the debug page, without a line end.
    virtual void AppendDebugLine(std::string_view line) = 0;
    // False when debug lines go nowhere, so the decoder need not build them.
    virtual bool WantsDebugLines() const { return true; }
};

// Hooks for running the decoder without a window.
class NullWindowHooks final : public WindowHooks {
public:
    void SetBusy(bool) override {}
    void ShowSourceCall(std::string_view) override {}
    void AppendDebugLine(std::string_view) override {}
    bool WantsDebugLines() const override { return false; }
};

} // namespace ardune
