// SPDX-License-Identifier: MIT
#include "ui/debug_log.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace ardune {

DebugLog::DebugLog(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(8.25);
    setFont(mono);
    setAutoFillBackground(true);
    setPalette(QPalette()); // system window colours, not the form's grey
    // A log: no undo history, which would otherwise keep whatever is dropped.
    setUndoRedoEnabled(false);
}

void DebugLog::Gather(std::string_view line)
{
    gathered_.append(QLatin1StringView(line.data(), static_cast<qsizetype>(line.size())));
    gathered_.append(QLatin1Char('\n'));
}

void DebugLog::Flush()
{
    AppendGathered();
    DropOldest();
}

void DebugLog::AppendGathered()
{
    if (gathered_.isEmpty())
        return;
    // Appends at the end of the document, after anything the user typed,
    // without moving the view or rebuilding the text.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(gathered_);
    gathered_.clear();
}

void DebugLog::DropOldest()
{
    // Every line ends with a line end, so the last block is the empty one
    // after it.
    QTextDocument* doc = document();
    const int lines = doc->blockCount() - 1;
    if (lines <= kMaxLines + kLineSlack)
        return;
    // The selection reaches the first kept line in one step: stepping over
    // the dropped lines one by one lays out and shapes each of them (a
    // frame's line is 800 characters), about 0.3 s for 2,000 lines.
    const QTextBlock firstKept = doc->findBlockByNumber(lines - kMaxLines);
    QTextCursor oldest(doc);
    oldest.setPosition(firstKept.position(), QTextCursor::KeepAnchor);
    oldest.removeSelectedText();
}

} // namespace ardune
