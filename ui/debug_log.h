// SPDX-License-Identifier: MIT
#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <string_view>

namespace ardune {

// The debug page's log Text5: the decoder's lines, put on the page in
// blocks, newest last, trimmed to the newest lines within kMaxLines and
// kMaxCharacters. The user may type into it; new lines always go to the end.
class DebugLog : public QPlainTextEdit {
    Q_OBJECT
public:
    // The page keeps at most this many of the newest lines, and at most this
    // many characters of them (two bytes each: 5,000 lines of a telemetry
    // frame); older ones are dropped so that a long session does not grow
    // without bound. They are dropped in steps of kLineSlack lines or
    // kCharacterSlack characters: the page then makes its text anew, a pass
    // over all of it, too much for every live refresh.
    static constexpr int kMaxLines = 20000;
    static constexpr int kLineSlack = 2000;
    static constexpr int kMaxCharacters = 4'000'000;
    static constexpr int kCharacterSlack = 1'000'000;

    explicit DebugLog(QWidget* parent = nullptr);

    // Gathers one line (8-bit text) for the next AppendGathered.
    void Gather(std::string_view line);
    // Puts the gathered lines on the page in one block and trims it.
    void Flush();
    // Puts the gathered lines on the page in one block: one layout and
    // repaint instead of one a line.
    void AppendGathered();
    // Drops the oldest whole lines once the page holds more than kMaxLines +
    // kLineSlack lines or kMaxCharacters + kCharacterSlack characters, down to
    // kMaxLines and kMaxCharacters.
    void DropOldest();

private:
    QString gathered_; // lines not yet on the page, each ending with a line end
};

} // namespace ardune
