// SPDX-License-Identifier: MIT
#include "ui/debug_log.h"

#include "ui/freed_memory.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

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
    // after it; the document counts a paragraph end of its own beyond it.
    QTextDocument* doc = document();
    const int lines = doc->blockCount() - 1;
    const int characters = doc->characterCount() - 1;
    if (lines <= kMaxLines + kLineSlack && characters <= kMaxCharacters + kCharacterSlack)
        return;
    // The first line kept: the newest kMaxLines lines, of them the newest
    // that fit in kMaxCharacters whole. A line longer than that goes too,
    // but for text typed after the last line end.
    QTextBlock firstKept = doc->findBlockByNumber(std::max(0, lines - kMaxLines));
    if (const int from = characters - kMaxCharacters; from > firstKept.position()) {
        firstKept = doc->findBlock(from);
        if (firstKept.position() < from)
            firstKept = firstKept.next().isValid() ? firstKept.next() : doc->lastBlock();
    }
    const int dropped = firstKept.position();
    const int droppedLines = firstKept.blockNumber();
    // The page gets a new text of the kept lines rather than losing the
    // oldest in place: the document keeps removed text in its buffer until
    // the buffer is nearly full, and the buffer doubles as it grows, so lines
    // dropped in place would cost up to twice the kept text, and three times
    // while the document compacts it. The selection reaches the first kept
    // line in one step: stepping over the dropped lines one by one lays out
    // and shapes each of them (a frame's line is 800 characters).
    QTextCursor kept(doc);
    kept.setPosition(dropped);
    kept.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    // The user's cursor and selection, and the lines in view, stay on the
    // same text.
    QTextCursor cursor = textCursor();
    const int anchor = std::max(0, cursor.anchor() - dropped);
    const int position = std::max(0, cursor.position() - dropped);
    const int top = std::max(0, verticalScrollBar()->value() - droppedLines);
    const int left = horizontalScrollBar()->value();
    // Paragraph ends (U+2029) separate the selected lines; the new text
    // makes each a line again.
    doc->setPlainText(kept.selectedText());
    // The cursor that never left the end is there again (a new text leaves
    // it after what was put in); setting it makes the page lay out the lines
    // about it.
    if (textCursor().anchor() != anchor || textCursor().position() != position) {
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    }
    verticalScrollBar()->setValue(top);
    horizontalScrollBar()->setValue(left);
    // The old text's megabytes are free now; most would stay in the heap.
    ReturnFreedMemory();
}

} // namespace ardune
