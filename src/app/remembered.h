// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "radio/engine.h"

class QWidget;

namespace rt {

class PortDialogView;
class Settings;

// What a user chose last time and finds again at the next start: the language the language window
// offers first, the port dialog's port, rate and parity (selected, not opened), the adapter opened
// last, and the main window's place and size.

void RememberLanguage(Settings& settings, bool english);
bool LastLanguageEnglish(const Settings& settings);

// The port, rate and parity as they stand in the dialog when the user confirms it.
void RememberPortChoice(Settings& settings, const PortDialogView& dialog);
// Selects them again; a field with nothing kept, or with what it no longer lists, keeps its selection.
void SelectLastPortChoice(const Settings& settings, PortDialogView& dialog);

// The adapter behind the port opened last (PortOpener::adapterKey), by the port dialog or by the probe:
// the dialog chooses it again wherever it then stands, in this run and the next. Empty when none.
void RememberOpenedAdapter(Settings& settings, const QString& adapter);
QString LastOpenedAdapter(const Settings& settings);

// Where the radio behind each adapter answered last ("1200 even"), so that the next search there finds
// it at the first try.
class RememberedFoundAt : public FoundAtMemory {
public:
    explicit RememberedFoundAt(Settings& settings) : settings_(settings) {}
    std::optional<SerialChoice> recall(const QString& adapter) const override;
    void remember(const QString& adapter, SerialChoice at) override;

private:
    Settings& settings_;
};

void RememberMainWindowPlace(Settings& settings, const QWidget& window);
// Puts the main window (not shown yet, its captions written) where it was left, as large as it was;
// false when nothing was kept or the place lies on no present screen, and the window keeps its
// designed place and size.
bool RestoreMainWindowPlace(const Settings& settings, QWidget& window);

} // namespace rt
