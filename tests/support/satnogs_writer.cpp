// SPDX-License-Identifier: MIT
#include "tests/support/satnogs_writer.h"

namespace ardune::capture {

// Returns the frame minus its first byte; an empty frame gives an empty result instead of a range
// that starts past its end.
Bytes Ax25Of(std::span<const std::uint8_t> kissFrame)
{
    return Bytes(kissFrame.begin() + (kissFrame.empty() ? 0 : 1), kissFrame.end());
}

std::string HexText(std::span<const std::uint8_t> bytes, SatnogsWriter::Case c)
{
    // Each byte becomes two digits, high nibble first, with no separator: 0x3A gives "3A" in Upper
    // case and "3a" in Lower case.
    const char* digits = c == SatnogsWriter::Case::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 0x0F];
    }
    return hex;
}

SatnogsWriter& SatnogsWriter::LineEnd(std::string_view end)
{
    end_ = end;
    return *this;
}

SatnogsWriter& SatnogsWriter::HexCase(Case c)
{
    case_ = c;
    return *this;
}

SatnogsWriter& SatnogsWriter::Line(std::string_view time, std::span<const std::uint8_t> ax25)
{
    // The hex case is read when the line is written, so HexCase changes only the lines added after
    // it.
    return Text(std::string(time) + '|' + HexText(ax25, case_));
}

SatnogsWriter& SatnogsWriter::Line(std::string_view time, std::span<const std::uint8_t> ax25, std::string_view observer)
{
    // The field between the two bars stays empty, so the observer is the fourth field of the line.
    return Text(std::string(time) + '|' + HexText(ax25, case_) + "||" + std::string(observer));
}

SatnogsWriter& SatnogsWriter::Telemetry(std::string_view time, const TelemetryFields& fields)
{
    return Line(time, Ax25Of(EncodeTelemetryFrame(fields)));
}

SatnogsWriter& SatnogsWriter::Telemetry(std::string_view time, const TelemetryFields& fields, std::string_view observer)
{
    return Line(time, Ax25Of(EncodeTelemetryFrame(fields)), observer);
}

SatnogsWriter& SatnogsWriter::Text(std::string_view text, bool withEnd)
{
    // The line end appended is the one set at this moment, so LineEnd applies only to the lines
    // that follow it.
    text_ += text;
    if (withEnd)
        text_ += end_;
    return *this;
}

void SatnogsWriter::Save(const std::string& path) const
{
    // Writes exactly the bytes text() holds; the collected text stays, so later lines add to it.
    WriteFile(path, bytes());
}

} // namespace ardune::capture
