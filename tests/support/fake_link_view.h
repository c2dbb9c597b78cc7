// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "serial/link_view.h"

#include <QStringList>
#include <array>

namespace rt::test {

// The port dialog's three fields and status panels 1 to 3, as plain data.
class FakeLinkView : public LinkView, public PortDialogView {
public:
    // Nine items, so the valid port indices are 0 to 8; selectPortField stores -1 for any other
    // index.
    QStringList portItems{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", ""};
    int port = 0, baud = 1, parity = 0;
    // Six panels, 0 to 5; setStatusPanel uses at(), so a panel number outside that range throws
    // std::out_of_range and fails the test rather than writing past the array.
    std::array<QString, 6> panels{"", "COMX", "XXXX-X-1", "断开的", "TX :0", "RX:0"};
    bool recDataTimer = false;
    int dialogCloses = 0;

    void setStatusPanel(int panel, const QString& text) override { panels.at(panel) = text; }
    int portFieldIndex() const override { return port; }
    // The index is checked again here because a test may set port directly; -1 or any other
    // out-of-range value gives an empty QString.
    QString portFieldText() const override { return port >= 0 && port < portItems.size() ? portItems[port] : QString(); }
    int baudFieldIndex() const override { return baud; }
    int parityFieldIndex() const override { return parity; }
    void selectPortField(int i) override { port = i >= 0 && i < portItems.size() ? i : -1; }
    // Baud takes indices 0 to 6 and parity 0 to 2; any other index is stored as -1, as the port
    // field does.
    void selectBaudField(int i) override { baud = i >= 0 && i < 7 ? i : -1; }
    void selectParityField(int i) override { parity = i >= 0 && i < 3 ? i : -1; }
    void setRecDataTimer(bool on) override { recDataTimer = on; }
    // Counts the calls, so a test can see how many times the dialog was closed.
    void closePortDialog() override { ++dialogCloses; }
};

} // namespace rt::test
