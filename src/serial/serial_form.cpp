// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/serial_form.h"

#include "core/language.h"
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
#include <QStyledItemDelegate>

namespace rt {

namespace {

void selectIn(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

// The device a port item stands for and what it is, shown beside the item in the open list.
constexpr int DeviceRole = Qt::UserRole + 1;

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
        chosenAdapter_ =
            keptAdapter_.isEmpty() ? opener_.adapterKey(SerialLink::portName(index + 1)) : keptAdapter_;
    selectIn(ui_->Comb_ComNo, index);
}
void TSerial_Form::selectBaudField(int index) { selectIn(ui_->ComboBaudRate, index); }
void TSerial_Form::selectParityField(int index) { selectIn(ui_->ComboParity, index); }
void TSerial_Form::closePortDialog() { hide(); }

void TSerial_Form::refreshPorts()
{
    portTips_.clear();
    adapters_ = PresentAdapters(opener_);
    const QString none = lang_.pick(QStringLiteral("no device"), QStringLiteral("无设备"));
    QComboBox* combo = ui_->Comb_ComNo;
    for (int i = 0; i < combo->count(); ++i) {
        const QString name = SerialLink::portName(i + 1);
        const QString device = opener_.describe(name);
        const QString tip = name + QStringLiteral(": ") + (device.isEmpty() ? none : device);
        combo->setItemData(i, device, DeviceRole);
        combo->setItemData(i, tip, Qt::ToolTipRole);
        combo->setItemData(i, portLine(combo->itemText(i), device), Qt::AccessibleTextRole);
        portTips_.append(tip);
    }
    // The open list is as wide as its longest line, however narrow the field.
    QAbstractItemView* list = combo->view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 8);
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
    chosenAdapter_ = opener_.adapterKey(SerialLink::portName(index + 1));
    showCurrentPortTip();
}

void TSerial_Form::showCurrentPortTip()
{
    const int i = ui_->Comb_ComNo->currentIndex();
    const QString note = i >= 0 ? AdapterMovedNote(opener_, lang_, i + 1, chosenAdapter_, adapters_) : QString();
    QString tip = i >= 0 && i < portTips_.size() ? portTips_[i] : QString();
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
