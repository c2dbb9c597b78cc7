// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/serial_form.h"

#include "core/language.h"
#include "serial/com_names.h"
#include "serial/link.h"
#include "serial/port_adapters.h"
#include "serial/port_watch.h"
#include "serial/serial_port.h"
#include "ui_serial_form.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace rt {

namespace {

void selectIn(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

// The device a port item stands for and what it is, shown beside the item in the open list.
constexpr int DeviceRole = Qt::UserRole + 1;
// The port name an item stands for (the empty ninth item's is COM9).
constexpr int NameRole = Qt::UserRole + 2;

// A line of the open port list: the item and, beside it, its device ("COM1  ttyUSB0 - FT232R USB UART").
QString portLine(const QString& item, const QString& device)
{
    return device.isEmpty() ? item : item + QStringLiteral("  ") + device;
}

// Draws the open port list's lines; the field itself keeps the bare item, which status panel 1 shows.
class PortItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = portLine(option->text, index.data(DeviceRole).toString());
    }
};

} // namespace

TSerial_Form::TSerial_Form(PortOpener& opener, const Language& lang, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TSerial_Form>()), opener_(opener), lang_(lang),
      watch_(opener.watchPorts())
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    designedSize_ = size();
    designedButtonY_ = ui_->Button1->y();
    setFixedSize(size());
    move(513, 263);
    connect(ui_->Button1, &QPushButton::clicked, this, &TSerial_Form::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &TSerial_Form::Button2Click);
    connect(ui_->Comb_ComNo, &QComboBox::currentIndexChanged, this, &TSerial_Form::showCurrentPortTip);
    connect(ui_->Comb_ComNo, &QComboBox::activated, this, &TSerial_Form::portActivated);
    ui_->Comb_ComNo->setItemDelegate(new PortItemDelegate(ui_->Comb_ComNo));
    if (opener_.systemNames()) {
        // The system's ports in place of the designed items; the first is selected, as COM1 is there.
        setPortItems({});
        listSystemPorts();
        selectIn(ui_->Comb_ComNo, 0);
    } else {
        for (int i = 0; i < ui_->Comb_ComNo->count(); ++i)
            ui_->Comb_ComNo->setItemData(i, SerialLink::portName(i + 1), NameRole);
    }
    if (watch_)
        connect(watch_.get(), &PortWatch::portsChanged, this, &TSerial_Form::refreshPorts);
    placeNote({});
}

TSerial_Form::~TSerial_Form() = default;

int TSerial_Form::portFieldIndex() const { return ui_->Comb_ComNo->currentIndex(); }
QString TSerial_Form::portFieldText() const { return ui_->Comb_ComNo->currentText(); }
int TSerial_Form::baudFieldIndex() const { return ui_->ComboBaudRate->currentIndex(); }
int TSerial_Form::parityFieldIndex() const { return ui_->ComboParity->currentIndex(); }
void TSerial_Form::selectPortField(int index)
{
    // The link selects the port it has open, whose adapter it told last (keepAdapter): that is the
    // choice now, even where a plug has just given it another number.
    if (index != ui_->Comb_ComNo->currentIndex() && index >= 0 && index < ui_->Comb_ComNo->count())
        chosenAdapter_ = keptAdapter_.isEmpty() ? opener_.adapterKey(itemName(index)) : keptAdapter_;
    selectIn(ui_->Comb_ComNo, index);
}

QString TSerial_Form::portFieldName() const
{
    const int i = ui_->Comb_ComNo->currentIndex();
    if (i >= 0)
        return itemName(i);
    return opener_.systemNames() ? QString() : PortDialogView::portFieldName();
}

void TSerial_Form::selectPortName(const QString& name)
{
    if (name.isEmpty()) {
        selectPortField(-1);
        return;
    }
    qsizetype at = itemNames().indexOf(name);
    if (at < 0 && opener_.systemNames()) {
        // A port that came since the list was read (it is read when the dialog is shown).
        listSystemPorts();
        describeItems();
        at = itemNames().indexOf(name);
    }
    if (at >= 0)
        selectPortField(static_cast<int>(at));
}
void TSerial_Form::selectBaudField(int index) { selectIn(ui_->ComboBaudRate, index); }
void TSerial_Form::selectParityField(int index) { selectIn(ui_->ComboParity, index); }
void TSerial_Form::closePortDialog() { hide(); }

QString TSerial_Form::itemName(int index) const
{
    return ui_->Comb_ComNo->itemData(index, NameRole).toString();
}

QStringList TSerial_Form::itemNames() const
{
    QStringList names;
    for (int i = 0; i < ui_->Comb_ComNo->count(); ++i)
        names << itemName(i);
    return names;
}

void TSerial_Form::listSystemPorts()
{
    QStringList names = opener_.presentNames();
    presentPorts_ = static_cast<int>(names.size());
    // The chosen port stays while it is gone, as a number without a device does on the designed list.
    if (const QString chosen = portFieldName(); !chosen.isEmpty())
        InsertByNumber(names, chosen);
    setPortItems(names);
}

void TSerial_Form::setPortItems(const QStringList& names)
{
    QComboBox* combo = ui_->Comb_ComNo;
    if (combo->count() > 0 && itemNames() == names)
        return;
    const QString chosen = combo->currentIndex() >= 0 ? itemName(combo->currentIndex()) : QString();
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const QString& name : names) {
        combo->addItem(name);
        combo->setItemData(combo->count() - 1, name, NameRole);
    }
    combo->setCurrentIndex(static_cast<int>(names.indexOf(chosen)));
}

void TSerial_Form::describeItems()
{
    QComboBox* combo = ui_->Comb_ComNo;
    adapters_.clear();
    for (int i = 0; i < combo->count(); ++i)
        adapters_ << opener_.adapterKey(itemName(i));
    const QString none = lang_.pick(QStringLiteral("no device"), QStringLiteral("无设备"));
    for (int i = 0; i < combo->count(); ++i) {
        const QString name = itemName(i);
        const QString device = opener_.describe(name);
        const QString tip = name + QStringLiteral(": ") + (device.isEmpty() ? none : device);
        combo->setItemData(i, device, DeviceRole);
        combo->setItemData(i, tip, Qt::ToolTipRole);
        combo->setItemData(i, portLine(combo->itemText(i), device), Qt::AccessibleTextRole);
    }
    // The open list is as wide as its longest line, however narrow the field.
    QAbstractItemView* list = combo->view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 8);
}

void TSerial_Form::refreshPorts()
{
    QComboBox* combo = ui_->Comb_ComNo;
    if (opener_.systemNames())
        listSystemPorts();
    describeItems();
    // The chosen adapter, where it stands now; gone, the selection keeps its number.
    const qsizetype at = chosenAdapter_.isEmpty() ? -1 : adapters_.indexOf(chosenAdapter_);
    if (at >= 0 && at < combo->count() && at != combo->currentIndex())
        combo->setCurrentIndex(static_cast<int>(at));
    showCurrentPortTip();
    emit portsRefreshed();
}

void TSerial_Form::keepAdapter(const QString& adapter)
{
    keptAdapter_ = adapter;
    chosenAdapter_ = adapter;
}

QString TSerial_Form::portNote() const
{
    return ui_->Label_PortNote->isHidden() ? QString() : ui_->Label_PortNote->text();
}

bool TSerial_Form::watchingPorts() const { return watch_ && watch_->watching(); }

void TSerial_Form::portActivated(int index)
{
    chosenAdapter_ = opener_.adapterKey(itemName(index));
    showCurrentPortTip();
}

void TSerial_Form::showCurrentPortTip()
{
    const int i = ui_->Comb_ComNo->currentIndex();
    QString note;
    if (opener_.systemNames()) {
        // Each name stands for one adapter there: none moves to another name.
        if (presentPorts_ == 0)
            note = lang_.pick(QStringLiteral("No serial device is present."), QStringLiteral("没有串口设备。"));
    } else if (i >= 0) {
        note = AdapterMovedNote(opener_, lang_, i + 1, chosenAdapter_, adapters_);
    }
    QString tip = i >= 0 ? ui_->Comb_ComNo->itemData(i, Qt::ToolTipRole).toString() : QString();
    if (!note.isEmpty())
        tip += QLatin1Char('\n') + note;
    ui_->Comb_ComNo->setToolTip(tip);
    placeNote(note);
}

void TSerial_Form::placeNote(const QString& note)
{
    QLabel* label = ui_->Label_PortNote;
    int extra = 0;
    if (note.isEmpty()) {
        label->hide();
        label->clear();
    } else {
        label->setText(note);
        const QRect box = ui_->GroupBox1->geometry();
        const int height = label->heightForWidth(box.width());
        label->setGeometry(box.x(), box.y() + box.height() + 4, box.width(), height);
        label->show();
        extra = height + 4;
    }
    // The buttons stay below the note; the dialog grows by it and is back to its designed size without.
    for (QPushButton* b : {ui_->Button1, ui_->Button2})
        b->move(b->x(), designedButtonY_ + extra);
    setFixedSize(designedSize_.width(), designedSize_.height() + extra);
}

void TSerial_Form::Button2Click() { hide(); }

void TSerial_Form::showEvent(QShowEvent* event)
{
    // The adapter opened last is chosen again, wherever it stands now; without one, what the field shows.
    // (Not when the window system merely shows it again, as after a minimize.)
    if (!event->spontaneous())
        chosenAdapter_ = keptAdapter_;
    refreshPorts();
    if (chosenAdapter_.isEmpty())
        chosenAdapter_ = adapters_.value(ui_->Comb_ComNo->currentIndex());
    // Only while the dialog is shown: devices come and go unwatched otherwise.
    if (watch_)
        watch_->start();
    QDialog::showEvent(event);
}

void TSerial_Form::hideEvent(QHideEvent* event)
{
    if (watch_)
        watch_->stop();
    QDialog::hideEvent(event);
}

} // namespace rt
