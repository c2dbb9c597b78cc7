// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "serial/com_names.h"

#include <QString>

namespace rt {

// What the link needs of the main window: status panels 1 to 3 and the receive timer.
class LinkView {
public:
    virtual ~LinkView() = default;
    virtual void setStatusPanel(int panel, const QString& text) = 0;
    virtual void setRecDataTimer(bool on) = 0; // Timer_RecData
};

// What happens to the link's port: opened (once its first line settings are on it), given other line
// settings, closed, lost (the device went away), or back (a lost one opened again).
enum class PortEvent { Opened, Settings, Closed, Lost, Back };

// Told of each port event after it has happened, from inside the link's operations, reads and writes
// included: it must not show anything or call back into the link.
class PortWatcher {
public:
    virtual ~PortWatcher() = default;
    // `port`: the port as the user knows it ("COM2 (ttyS0)"); `line`: its line settings ("9600-N-1").
    virtual void portEvent(PortEvent event, const QString& port, const QString& line) = 0;
};

// What the link needs of the port dialog: its fields, and closing it.
class PortDialogView {
public:
    virtual ~PortDialogView() = default;
    virtual int portFieldIndex() const = 0;    // Comb_ComNo, -1 when nothing is selected
    virtual QString portFieldText() const = 0; // Comb_ComNo's text
    virtual int baudFieldIndex() const = 0;    // ComboBaudRate
    virtual int parityFieldIndex() const = 0;  // ComboParity
    // An index outside the list leaves the field with no selection and an empty text.
    virtual void selectPortField(int index) = 0;
    virtual void selectBaudField(int index) = 0;
    virtual void selectParityField(int index) = 0;
    virtual void closePortDialog() = 0;

    // The port the selected item names. By default the designed list's: item i is COM(i + 1), the
    // empty ninth COM9, and no selection COM0, which names no port. A list of the system's ports
    // gives the item's name, and nothing without a selection.
    virtual QString portFieldName() const { return QStringLiteral("COM%1").arg(portFieldIndex() + 1); }
    // Selects the item of port `name`; an empty name leaves the field without a selection. By default
    // by its number in the designed list.
    virtual void selectPortName(const QString& name) { selectPortField(ComNumber(name) - 1); }
};

} // namespace rt
