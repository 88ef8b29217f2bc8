// SPDX-License-Identifier: MIT
#pragma once

#include "core/channel_list.h"
#include "core/decoder_state.h"
#include "derived/derived_file.h"
#include "derived/derived_stream.h"
#include "ui/watched_file.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace ardune {

// The derived channels of the window: the derived-channels file
// (DERIVED_PATH of conf.ini, else the one last chosen with "Open Derived
// Channels File…", else <config>/ardune/derived.conf, read again when it
// changes), the channel list it makes, and the derived values of the
// store's records: computed over the store in order after a load, and
// record by record while live. Without a file the list is the 100 and
// nothing else changes.
class DerivedController : public QObject {
    Q_OBJECT
public:
    // Asks for a derived-channels file to open, starting at `current`; the
    // chosen path, or empty when cancelled. Tests put their own in its place.
    using DerivedDialog = std::function<QString(QWidget* parent, const QString& current)>;

    // `window` is the parent of the dialog.
    DerivedController(DecoderState& state, QWidget* window);
    ~DerivedController() override;

    // Opens the file of conf.ini (`confPath`), else the remembered or the
    // default one, with conf.ini's pass gap (`passGap` as written; a bad
    // one is named in the status and the default used).
    void OpenConfigured(const std::optional<std::string>& confPath, const std::optional<std::string>& passGap);
    // "Open Derived Channels File…": asks for a file, uses and remembers it.
    void OpenDerivedFile();
    void setDerivedDialog(DerivedDialog dialog) { dialog_ = std::move(dialog); }

    WatchedFile* watchedFile() const { return file_; }
    const DerivedFile& file() const { return derived_; }
    // The 100 and the file's channels; lives as long as this (its content
    // changes when the file is read again).
    const ChannelList& channels() const { return list_; }
    bool hasChannels() const { return list_.HasDerived(); }
    double passGapMinutes() const { return passGap_; }
    // What the last read of the file gave for the status line ("" when
    // there is nothing to say: no file, as before), and whether it failed.
    const QString& statusText() const { return statusText_; }
    bool statusFailure() const { return statusFailure_; }

    // The derived values of the store's records 1..Count(), in that order
    // (the first from the record before the store's, when it holds a span of
    // the archive).
    void ComputeStore();
    // The store holds a span of the archive in time order: its values
    // computed, the first's from `before`, the archive's record before it
    // (none when the span starts the archive), also when the file is read
    // again; until the store is emptied.
    void ComputeArchiveSpan(const std::optional<TelemetryRecord>& before);
    // The store was emptied for a load: its first record starts a pass.
    void StoreEmptied() { before_.reset(); }
    // A new live session: its first record starts a pass.
    void StartLive();
    // While live: the newest record of the store, from the one received before it.
    void FeedNewest();

signals:
    // The file was read (again): the list is new and the store's derived
    // values computed with it.
    void changed();

private:
    void read();

    DecoderState& state_;
    QWidget* window_;
    WatchedFile* file_;
    DerivedDialog dialog_;
    DerivedFile derived_;
    ChannelList list_;
    double passGap_ = kDefaultPassGapMinutes;
    QString passGapProblem_;                // named with the next read's status
    std::unique_ptr<DerivedStream> live_;   // the store's records in order, then each one received
    std::optional<TelemetryRecord> before_; // the archive's record before the store's first
    bool fileSeen_ = false;                 // a file was read since it was last missing
    QString statusText_;
    bool statusFailure_ = false;
};

// Qt's file dialog for a derived-channels file: "Derived channels files
// (*.conf *.txt)" and "All Files (*)".
QString RunOpenDerivedDialog(QWidget* parent, const QString& current);

// Where the derived-channels file is looked for when nothing else names
// one: <config>/ardune/derived.conf, <config> being $XDG_CONFIG_HOME or ~/.config.
QString DefaultDerivedPath();

} // namespace ardune
