// SPDX-License-Identifier: MIT
// Writes SatNOGS DB frame exports and station frame files for tests and
// benchmarks.
#pragma once

#include "tests/support/capture_writer.h"

#include <span>
#include <string>
#include <string_view>

namespace ardune::capture {

// The AX.25 frame a SatNOGS export or frame file holds for a KISS data frame:
// the frame without its command byte.
Bytes Ax25Of(std::span<const std::uint8_t> kissFrame);

// Collects the lines of a SatNOGS DB export: "YYYY-MM-DD HH:MM:SS|HEX" as
// older exports have them, or "YYYY-MM-DD HH:MM:SS|HEX||OBSERVER" as the
// database writes them today.
class SatnogsWriter {
public:
    enum class Case { Upper, Lower };

    // Line end of the lines that follow ("\n" unless told).
    SatnogsWriter& LineEnd(std::string_view end);
    SatnogsWriter& HexCase(Case c);
    // One line for `ax25` received at `time`.
    SatnogsWriter& Line(std::string_view time, std::span<const std::uint8_t> ax25);
    // The same in today's form, heard by `observer`.
    SatnogsWriter& Line(std::string_view time, std::span<const std::uint8_t> ax25, std::string_view observer);
    // The line of a telemetry frame made by EncodeTelemetryFrame.
    SatnogsWriter& Telemetry(std::string_view time, const TelemetryFields& fields);
    SatnogsWriter& Telemetry(std::string_view time, const TelemetryFields& fields, std::string_view observer);
    // Text as it is, followed by the line end unless `withEnd` is false.
    SatnogsWriter& Text(std::string_view text, bool withEnd = true);

    const std::string& text() const { return text_; }
    std::span<const std::uint8_t> bytes() const
    {
        return {reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size()};
    }
    // Writes the export to a file; throws std::runtime_error on failure.
    void Save(const std::string& path) const;

private:
    std::string text_;
    std::string end_ = "\n";
    Case case_ = Case::Upper;
};

// Hex digits of `bytes`, upper or lower case.
std::string HexText(std::span<const std::uint8_t> bytes, SatnogsWriter::Case c = SatnogsWriter::Case::Upper);

} // namespace ardune::capture
