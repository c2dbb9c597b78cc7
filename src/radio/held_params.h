// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "radio/fields.h"

#include <QString>

namespace rt {

// The parameter controls as plain values, for a user of the engine without a window (and for tests);
// the lists are as long as the window's, and each may hold its one extra item.
class HeldParams : public ParamView {
public:
    QString editId, editModelVer, panel0;
    int chnn = -1, airBaud = -1, radioSerBaud = -1, radioParity = -1;
    int chnnExtraValue = -1, airExtraValue = -1;  // the lists' extra item, -1 when there is none

    QString editIdText() const override { return editId; }
    void setEditIdText(const QString& t) override { editId = t; }
    QString editModelVerText() const override { return editModelVer; }
    void setEditModelVerText(const QString& t) override { editModelVer = t; }
    int comboChnnIndex() const override { return chnn; }
    void selectComboChnn(int i) override { chnn = within(i, ChnnItems + (chnnExtraValue >= 0 ? 1 : 0)); }
    int comboAirBaudIndex() const override { return airBaud; }
    void selectComboAirBaud(int i) override { airBaud = within(i, AirBaudItems + (airExtraValue >= 0 ? 1 : 0)); }
    int comboRadioSerBaudIndex() const override { return radioSerBaud; }
    void selectComboRadioSerBaud(int i) override { radioSerBaud = within(i, 7); }
    int comboRadioParityIndex() const override { return radioParity; }
    void selectComboRadioParity(int i) override { radioParity = within(i, 3); }
    QString statusPanel0() const override { return panel0; }
    // As a combo box: removing the item that is selected leaves no selection.
    void setChnnExtra(int c) override
    {
        if (c < 0 && chnn == ChnnItems)
            chnn = -1;
        chnnExtraValue = c;
    }
    int chnnExtra() const override { return chnnExtraValue; }
    void setAirBaudExtra(int a) override
    {
        if (a < 0 && airBaud == AirBaudItems)
            airBaud = -1;
        airExtraValue = a;
    }
    int airBaudExtra() const override { return airExtraValue; }

private:
    static int within(int index, int items) { return index >= 0 && index < items ? index : -1; }
};

} // namespace rt
