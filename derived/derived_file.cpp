// SPDX-License-Identifier: MIT
#include "derived/derived_file.h"

#include "core/channel_names.h"
#include "core/input_decoder.h"
#include "core/kiss_reader.h"
#include "core/utf8_text.h"
#include "derived/expression.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <span>
#include <system_error>

namespace ardune {
namespace {

using derived::CompileExpression;
using derived::ExpressionProblem;
using derived::ExpressionScope;
using derived::ExpressionSlots;
using derived::ExpressionUse;
using derived::NumberedName;

// Bad lines listed one by one; a file of thousands ends with one line that
// counts the rest.
constexpr std::size_t kMaxListedDerivedProblems = 100;
// This limit is counted in UTF-8 characters through CharacterCount, not in bytes.
constexpr std::size_t kMaxNameCharacters = 32;
// Const names are ASCII identifiers, so bytes and characters coincide.
constexpr std::size_t kMaxConstNameBytes = 64;
// Line breaks are not blanks: lines are split at '\n', and WithoutComment drops a trailing '\r'.
constexpr std::string_view kBlanks = " \t\v\f";
constexpr std::string_view kHeader = "# ardune derived";

// A field of a line and where it starts.
struct Field {
    std::string_view text;
    std::size_t offset = 0;
};

// The next blank-separated field at or after `pos`; moves `pos` past it.
std::optional<Field> NextField(std::string_view line, std::size_t& pos)
{
    // Over a rest that holds only blanks, this gives nothing and moves pos to the end. For
    // example, "d1 x" from pos 0 gives "d1" at offset 0 and leaves pos at 2.
    const std::size_t start = line.find_first_not_of(kBlanks, pos);
    if (start == std::string_view::npos) {
        pos = line.size();
        return std::nullopt;
    }
    std::size_t end = line.find_first_of(kBlanks, start);
    if (end == std::string_view::npos)
        end = line.size();
    pos = end;
    return Field{line.substr(start, end - start), start};
}

// The line without its comment ('#' outside a quoted name) and line end.
std::string_view WithoutComment(std::string_view line)
{
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Each '"' toggles the state, so a '#' inside a channel name is kept. For example, `d1 "No
        // #1" V c1 # note` loses only "# note".
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == '#' && !quoted)
            return line.substr(0, i);
    }
    // The '\r' is stripped only when no comment was cut. When there is a comment, the '\r' goes
    // with it.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

std::string_view TrimRight(std::string_view text)
{
    const std::size_t end = text.find_last_not_of(kBlanks);
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// Characters (UTF-8 sequences) of `text`: continuation bytes do not count.
std::size_t CharacterCount(std::string_view text)
{
    // For well-formed UTF-8 this count equals the number of code points. It gives both the name
    // length and the column number.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool HasControlCharacter(std::string_view text)
{
    // Tab counts as a control character here, so tabs cannot appear in names or units.
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// A finite number in C notation with '.' whatever the locale.
std::optional<double> ParseConstValue(std::string_view text)
{
    // std::from_chars takes no leading '+', so one is dropped. It is kept before a '-', so "+-1"
    // still fails.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars is locale-independent. The finiteness check refuses "inf", "nan" and values that
    // overflow to infinity.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool IsIdentifier(std::string_view name)
{
    // Only ASCII letters and underscore may start an identifier; ASCII digits may follow.
    const auto start = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    return !name.empty() && start(name.front()) &&
           std::all_of(name.begin(), name.end(), [&start](char c) { return start(c) || (c >= '0' && c <= '9'); });
}

bool IsAnyNumberedName(std::string_view name)
{
    // The second clause refuses any c, p or d followed by digits alone, such as "d0" or "c999",
    // whether or not NumberedName accepts it. name.front() is reached only for names that already
    // passed IsIdentifier, so the name is never empty there.
    return NumberedName(name, 'c') >= 0 || NumberedName(name, 'p') >= 0 || NumberedName(name, 'd') >= 0 ||
           ((name.front() == 'c' || name.front() == 'p' || name.front() == 'd') && name.size() > 1 &&
            std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

// A line that is not blank once its comment is gone, with its number.
struct ContentLine {
    std::string_view raw;  // the whole line as written, for columns
    std::string_view text; // without comment and line end
    int number = 0;
};

// Where each id and constant name is first written, whatever becomes of the
// line: tells "used before its line" from "not defined".
struct FirstLines {
    // This is indexed by K from 1 to kMaxDerivedChannels; index 0 is unused.
    std::array<int, kMaxDerivedChannels + 1> id{}; // by K, 0 = nowhere
    // std::less<> lets lookups use a string_view without building a string.
    std::map<std::string, int, std::less<>> constant;
    // Every non-const line counts, bad ones too, toward the channel limit.
    int channelLines = 0;
};

FirstLines ScanFirstLines(const std::vector<ContentLine>& lines)
{
    FirstLines first;
    for (const ContentLine& line : lines) {
        std::size_t pos = 0;
        // head always has a value: SplitLines keeps only lines with a non-blank character.
        const std::optional<Field> head = NextField(line.text, pos);
        if (head->text == "const") {
            if (const std::optional<Field> name = NextField(line.text, pos))
                first.constant.emplace(std::string(name->text), line.number);
            continue;
        }
        ++first.channelLines;
        const int k = NumberedName(head->text, 'd');
        // Only the first line that writes an id is recorded.
        if (k >= 1 && k <= kMaxDerivedChannels && first.id[static_cast<std::size_t>(k)] == 0)
            first.id[static_cast<std::size_t>(k)] = line.number;
    }
    return first;
}

// Parses the lines of one file into `file`.
class FileParser {
public:
    // file and first are held by reference and must outlive the parser.
    FileParser(DerivedFile& file, std::string_view fileName, const FirstLines& first, DerivedNames names)
        : file_(file), fileName_(fileName), first_(first), names_(names)
    {}

    // Lines must be fed in file order, because constants_, seen_ and file_.channels know only the
    // lines before the current one.
    void ParseLine(const ContentLine& line)
    {
        std::size_t pos = 0;
        const std::optional<Field> head = NextField(line.text, pos);
        if (head->text == "const")
            ParseConst(line, pos);
        else
            ParseChannel(line, *head, pos);
    }

    void Finish()
    {
        // Call this once, after the last line, so the count covers every problem past the limit.
        if (unlisted_ > 0)
            file_.problems.push_back(std::string(fileName_) + ": " + std::to_string(unlisted_) +
                                     " more problems not listed");
    }

private:
    void Problem(const ContentLine& line, std::size_t offset, const std::string& reason)
    {
        // Once kMaxListedDerivedProblems lines are listed, further problems are only counted.
        if (file_.problems.size() >= kMaxListedDerivedProblems) {
            ++unlisted_;
            return;
        }
        // line.text is a prefix of line.raw, so offsets into text are offsets into raw. The column
        // is 1-based and counted in characters. For example, offset 3 in "d1 x" is column 4, and a
        // two-byte "é" before the offset counts as one.
        const std::size_t column = CharacterCount(line.raw.substr(0, std::min(offset, line.raw.size()))) + 1;
        file_.problems.push_back(std::string(fileName_) + ": line " + std::to_string(line.number) + ", column " +
                                 std::to_string(column) + ": " + reason);
    }

    void ParseConst(const ContentLine& line, std::size_t pos)
    {
        const std::optional<Field> name = NextField(line.text, pos);
        const std::optional<Field> value = NextField(line.text, pos);
        // Without a name there is no value either, so the problem then points at the end of the
        // text.
        if (!value) {
            Problem(line, name ? name->offset : line.text.size(), "expected a name and a value after const");
            return;
        }
        if (const std::optional<Field> extra = NextField(line.text, pos)) {
            Problem(line, extra->offset, "unexpected " + std::string(extra->text) + " after the const's value");
            return;
        }
        // The field count is checked before the name, and the name before the value, so each line
        // reports one problem.
        const std::string why = ConstNameProblem(name->text);
        if (!why.empty()) {
            Problem(line, name->offset, why);
            return;
        }
        const std::optional<double> number = ParseConstValue(value->text);
        if (!number) {
            Problem(line, value->offset, "bad const value " + std::string(value->text));
            return;
        }
        // ConstNameProblem has refused duplicates, so this insert always succeeds. Later lines
        // look the value up through constants_.
        file_.constants.emplace_back(std::string(name->text), *number);
        constants_.emplace(name->text, *number);
    }

    std::string ConstNameProblem(std::string_view name) const
    {
        const std::string text(name);
        // An invalid or over-long name gets only this message, before the more specific checks
        // below.
        if (!IsIdentifier(name) || name.size() > kMaxConstNameBytes)
            return "bad const name " + text;
        if (IsAnyNumberedName(name))
            return "bad const name " + text + ": a channel's name";
        if (derived::IsFunctionName(name))
            return "bad const name " + text + ": a function's name";
        if (constants_.contains(name))
            return "bad const name " + text + ": defined before";
        return {};
    }

    void ParseChannel(const ContentLine& line, const Field& head, std::size_t pos)
    {
        const int k = NumberedName(head.text, 'd');
        // A bad or duplicate id leaves seen_, leftOut_ and file_.leftOut unchanged: the line only
        // becomes a problem.
        if (k < 1 || k > kMaxDerivedChannels) {
            Problem(line, head.offset, "bad id " + std::string(head.text) + " (d1 to d50)");
            return;
        }
        if (seen_[static_cast<std::size_t>(k)]) {
            Problem(line, head.offset, "duplicate id " + std::string(head.text));
            return;
        }
        // The id counts as taken even if the rest of the line fails, so a later line with the same
        // id reports it as a duplicate.
        seen_[static_cast<std::size_t>(k)] = true;
        leftOut_[static_cast<std::size_t>(k)] = true; // until the line proves good
        DerivedChannel channel;
        channel.id = k;
        channel.line = line.number;
        // The steps run in order and stop at the first failure, and each reports its own problem.
        if (!ReadName(line, pos, channel) || !ReadUnit(line, pos, channel) || !ReadExpression(line, pos, channel)) {
            file_.leftOut.push_back({k, line.number});
            return;
        }
        leftOut_[static_cast<std::size_t>(k)] = false;
        file_.channels.push_back(std::move(channel));
    }

    bool ReadName(const ContentLine& line, std::size_t& pos, DerivedChannel& channel)
    {
        const std::size_t open = line.text.find_first_not_of(kBlanks, pos);
        if (open == std::string_view::npos || line.text[open] != '"') {
            // When only blanks remain, npos is clamped to the end of the text for the column.
            Problem(line, std::min(open, line.text.size()), "expected a name in double quotes");
            return false;
        }
        // The name ends at the next quote, so it can never hold one.
        const std::size_t close = line.text.find('"', open + 1);
        if (close == std::string_view::npos) {
            Problem(line, open, "name without its closing quote");
            return false;
        }
        const std::string_view name = line.text.substr(open + 1, close - open - 1);
        const std::string why = NameProblem(name);
        if (!why.empty()) {
            Problem(line, open, why);
            return false;
        }
        pos = close + 1;
        // The closing quote must be followed by a blank or by the end of the line. For example,
        // `"A"B` is refused at B.
        if (pos < line.text.size() && kBlanks.find(line.text[pos]) == std::string_view::npos) {
            Problem(line, pos, "expected a blank after the name");
            return false;
        }
        channel.name = std::string(name);
        return true;
    }

    std::string NameProblem(std::string_view name) const
    {
        const std::string quoted = "\"" + std::string(name) + "\"";
        if (!IsUtf8(name))
            return "name is not UTF-8";
        if (HasControlCharacter(name))
            return "control character in the name";
        if (name.empty())
            return "empty name";
        if (CharacterCount(name) > kMaxNameCharacters)
            return "name " + quoted + " longer than 32 characters";
        // In UTF-8, every character from U+0100 on starts with a byte from 0xC4 on.
        if (names_ == DerivedNames::Latin1 &&
            std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xC4; }))
            return "name " + quoted + " has a character beyond ISO 8859-1, which the CSV header cannot write";
        // If ChannelNameOf leaves nothing, the name has no JSON name to write.
        const std::string json = ChannelNameOf(name);
        if (json.empty())
            return "name " + quoted + " has no ASCII letter or digit for its JSON name";
        const auto& names = ChannelNames();
        // A clash with a fixed channel names that channel's index.
        if (const auto same = std::find(names.begin(), names.end(), json); same != names.end())
            return "name " + quoted + " has the JSON name " + json + " of channel " +
                   std::to_string(same - names.begin());
        // Only earlier channels that were accepted are compared. Names on lines that were left out
        // never block a later name.
        for (const DerivedChannel& other : file_.channels)
            if (ChannelNameOf(other.name) == json)
                return "name " + quoted + " has the JSON name " + json + " of d" + std::to_string(other.id);
        return {};
    }

    bool ReadUnit(const ContentLine& line, std::size_t& pos, DerivedChannel& channel)
    {
        // The unit is one blank-free field.
        const std::optional<Field> unit = NextField(line.text, pos);
        if (!unit) {
            Problem(line, line.text.size(), "expected a unit after the name ('-' for none)");
            return false;
        }
        if (!IsUtf8(unit->text) || HasControlCharacter(unit->text) || unit->text.find('"') != std::string_view::npos) {
            Problem(line, unit->offset, "bad unit " + std::string(unit->text));
            return false;
        }
        // A "-" is stored as an empty unit.
        channel.unit = unit->text == "-" ? std::string() : std::string(unit->text);
        return true;
    }

    bool ReadExpression(const ContentLine& line, std::size_t pos, DerivedChannel& channel)
    {
        // rest is a prefix of line.text, so offsets found in it are line offsets.
        std::string_view rest = TrimRight(line.text); // offsets stay the line's
        const std::size_t start = rest.find_first_not_of(kBlanks, pos);
        if (start == std::string_view::npos) {
            Problem(line, line.text.size(), "expected an expression");
            return false;
        }
        // An optional display format ends the line.
        const std::size_t lastBlank = rest.find_last_of(kBlanks);
        // The format must be the last blank-separated field.
        const std::size_t lastStart = lastBlank == std::string_view::npos ? 0 : lastBlank + 1;
        if (rest.substr(lastStart).starts_with("format=")) {
            // If the format field is also the first field after the unit, the line has no
            // expression.
            if (lastStart == start) {
                Problem(line, start, "expected an expression before the format");
                return false;
            }
            // 7 is the length of "format=".
            const std::string_view format = rest.substr(lastStart + 7);
            if (format == "0.00")
                channel.format = DisplayFormat::Fixed2;
            else if (format == "0.000")
                channel.format = DisplayFormat::Fixed3;
            else if (format == "general")
                channel.format = DisplayFormat::General;
            else {
                Problem(line, lastStart, "unknown format " + std::string(format) + " (0.00, 0.000 or general)");
                return false;
            }
            // For example, `d1 "V" V c1*2 format=0.00` leaves "c1*2" with Fixed2.
            rest = TrimRight(rest.substr(0, lastStart));
        }
        channel.expression = std::string(rest.substr(start));
        return Compile(line, start, channel);
    }

    bool Compile(const ContentLine& line, std::size_t start, DerivedChannel& channel)
    {
        ExpressionScope scope;
        // Only the ids of earlier accepted channels count as defined, at index id - 1. The
        // constants are those of earlier accepted const lines.
        for (const DerivedChannel& earlier : file_.channels)
            scope.derivedDefined[static_cast<std::size_t>(earlier.id - 1)] = true;
        scope.constants = &constants_;
        mu::Parser parser;
        ExpressionUse use;
        ExpressionProblem problem;
        if (!CompileExpression(parser, channel.expression, scope, slots_, use, problem)) {
            // problem.offset is counted within the expression, so adding start gives the offset in
            // the line.
            Problem(line, start + problem.offset,
                    problem.unknownName.empty() ? problem.reason : UnknownNameReason(problem, line.number));
            return false;
        }
        channel.usesPrevious = !use.previous.empty();
        // This inherits through chains: an earlier channel's flag was already set from its own
        // dependencies when it was compiled.
        for (const int index : use.derived)
            for (const DerivedChannel& earlier : file_.channels)
                if (earlier.id == index + 1 && earlier.usesPrevious)
                    channel.usesPrevious = true;
        return true;
    }

    // Our words for a name muParser did not know.
    std::string UnknownNameReason(const ExpressionProblem& problem, int lineNumber) const
    {
        const std::string& name = problem.unknownName;
        // A name such as "c12x" fails this test and falls through to muParser's own reason.
        const bool digitsAfterLetter =
            name.size() > 1 && std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digitsAfterLetter && (name.front() == 'c' || name.front() == 'p'))
            return "unknown channel " + name;
        if (digitsAfterLetter && name.front() == 'd') {
            const int k = NumberedName(name, 'd');
            if (k < 1 || k > kMaxDerivedChannels)
                return "unknown derived channel " + name + " (d1 to d50)";
            // firstLine is 0 when no line has the id, which leads to "is not defined".
            const int firstLine = first_.id[static_cast<std::size_t>(k)];
            if (firstLine == lineNumber)
                return name + " uses itself";
            // leftOut_ is set only by lines already parsed, so a true value means an earlier bad
            // line.
            if (leftOut_[static_cast<std::size_t>(k)])
                return "uses " + name + ", which was left out (line " + std::to_string(firstLine) + ")";
            if (firstLine > lineNumber)
                return name + " used before its line";
            return name + " is not defined";
        }
        // These two names get a hint to define them with const.
        if (name == "_pi" || name == "_e")
            return name + " is not offered: define it with const";
        if (const auto constant = first_.constant.find(name); constant != first_.constant.end())
            return constant->second > lineNumber
                       ? name + " used before its line"
                       : "uses " + name + ", which was left out (line " + std::to_string(constant->second) + ")";
        return problem.reason;
    }

    DerivedFile& file_;
    std::string_view fileName_;
    const FirstLines& first_;
    const DerivedNames names_;
    std::array<bool, kMaxDerivedChannels + 1> seen_{};     // by K: an earlier line had the id
    std::array<bool, kMaxDerivedChannels + 1> leftOut_{};  // by K: its line was bad
    std::map<std::string, double, std::less<>> constants_; // file_.constants by name
    // The same slots object serves every line of the file.
    ExpressionSlots slots_;
    // This counts problems past the listing limit, for Finish.
    std::size_t unlisted_ = 0;
};

// The lines of `text` that hold something, and the header's version check:
// returns why the whole text is refused ("" when it is not).
std::string SplitLines(std::string_view text, std::vector<ContentLine>& lines)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF"; // some editors start UTF-8 text with it
    std::size_t pos = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    int number = 0;
    // Line numbers count every line, blank and comment lines too, so they match an editor. A
    // trailing '\n' adds no empty line, because the loop stops when pos reaches the size.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        ++number;
        // A file that does not start with the header is read anyway; only a header with a wrong
        // version is refused.
        if (number == 1 && raw.starts_with(kHeader)) {
            // Dropping the '#' first stops WithoutComment from cutting the whole line. The
            // remaining header text is then skipped, so "# ardune derived 1  # note" yields "1".
            std::string_view version = WithoutComment(raw.substr(1)).substr(kHeader.size() - 1);
            // std::min handles npos when only blanks follow, which leaves the version empty.
            version = TrimRight(version.substr(std::min(version.find_first_not_of(kBlanks), version.size())));
            if (version.empty())
                return "no format version after \"# ardune derived\" (this program reads version 1)";
            if (version != "1")
                return "format version " + std::string(version) + " is not read (this program reads version 1)";
        }
        const std::string_view content = WithoutComment(raw);
        if (content.find_first_not_of(kBlanks) != std::string_view::npos)
            lines.push_back({raw, content, number});
    }
    return {};
}

// Parses `text`; `refusal` says why the whole of it was refused.
DerivedFile ParseText(std::string_view text, std::string_view fileName, DerivedNames names, std::string& refusal)
{
    DerivedFile file;
    // Each refusal returns an empty file. The order is size, then header version, then channel
    // count.
    if (text.size() > kMaxDerivedFileBytes) {
        refusal = "larger than 1 MB";
        return file;
    }
    std::vector<ContentLine> lines;
    refusal = SplitLines(text, lines);
    if (!refusal.empty())
        return file;
    const FirstLines first = ScanFirstLines(lines);
    // All non-const lines count, bad ones included.
    if (first.channelLines > kMaxDerivedChannels) {
        refusal = std::to_string(first.channelLines) + " channels, more than 50";
        return file;
    }
    FileParser parser(file, fileName, first, names);
    for (const ContentLine& line : lines)
        parser.ParseLine(line);
    parser.Finish();
    return file;
}

// Where in `bytes` is something a text file does not hold (a NUL or another
// control character than tab, line and page breaks); npos for text.
std::size_t ControlByteOffset(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // DEL and bytes from 0x80 on are not flagged here. Names and units are checked for them
        // later.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f')
            return i;
    }
    return std::string_view::npos;
}

} // namespace

bool DerivedFile::UsesPrevious() const
{
    return std::any_of(channels.begin(), channels.end(), [](const DerivedChannel& c) { return c.usesPrevious; });
}

DerivedFile ParseDerived(std::string_view text, std::string_view fileName, DerivedNames names)
{
    std::string refusal;
    DerivedFile file = ParseText(text, fileName, names, refusal);
    if (!refusal.empty())
        file.error = std::string(fileName) + ": " + refusal;
    return file;
}

DerivedFile ReadDerivedFile(const std::string& path, DerivedNames names)
{
    std::string bytes;
    std::string reason;
    // At most one byte more than the limit is kept. That extra byte lets ParseText see the excess
    // and refuse the file, and returning false stops further reading.
    ReadFileChunksWhile(
        path,
        [&bytes](std::span<const std::uint8_t> chunk) {
            // room is at least 1 whenever the earlier chunks stayed within the limit.
            const std::size_t room = kMaxDerivedFileBytes + 1 - bytes.size();
            bytes.append(reinterpret_cast<const char*>(chunk.data()), std::min(chunk.size(), room));
            return bytes.size() <= kMaxDerivedFileBytes;
        },
        reason);
    // Control bytes are checked only when the read gave no reason. For example, a NUL at offset 0
    // gives "not a text file (control byte 0 at offset 0)".
    if (reason.empty())
        if (const std::size_t at = ControlByteOffset(bytes); at != std::string_view::npos)
            reason = "not a text file (control byte " + std::to_string(static_cast<unsigned char>(bytes[at])) +
                     " at offset " + std::to_string(at) + ")";
    DerivedFile file;
    // Problems name the file by FileNameOf(path), while error uses the whole path.
    if (reason.empty())
        file = ParseText(bytes, FileNameOf(path), names, reason);
    if (!reason.empty())
        file.error = path + ": " + reason;
    // path is set in every case, including when an error was recorded.
    file.path = path;
    return file;
}

} // namespace ardune
