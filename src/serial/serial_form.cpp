#include "serial/serial_form.h"

#include "core/language.h"
#include "serial/link.h"
#include "serial/serial_port.h"
#include "ui_serial_form.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPushButton>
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
    : QDialog(parent), ui_(std::make_unique<Ui::TSerial_Form>()), opener_(opener), lang_(lang)
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    move(513, 263);
    connect(ui_->Button1, &QPushButton::clicked, this, &TSerial_Form::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &TSerial_Form::Button2Click);
    connect(ui_->Comb_ComNo, &QComboBox::currentIndexChanged, this, &TSerial_Form::showCurrentPortTip);
    ui_->Comb_ComNo->setItemDelegate(new PortItemDelegate(ui_->Comb_ComNo));
}

TSerial_Form::~TSerial_Form() = default;

int TSerial_Form::portFieldIndex() const { return ui_->Comb_ComNo->currentIndex(); }
QString TSerial_Form::portFieldText() const { return ui_->Comb_ComNo->currentText(); }
int TSerial_Form::baudFieldIndex() const { return ui_->ComboBaudRate->currentIndex(); }
int TSerial_Form::parityFieldIndex() const { return ui_->ComboParity->currentIndex(); }
void TSerial_Form::selectPortField(int index) { selectIn(ui_->Comb_ComNo, index); }
void TSerial_Form::selectBaudField(int index) { selectIn(ui_->ComboBaudRate, index); }
void TSerial_Form::selectParityField(int index) { selectIn(ui_->ComboParity, index); }
void TSerial_Form::closePortDialog() { hide(); }

void TSerial_Form::refreshPorts()
{
    portTips_.clear();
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
    showCurrentPortTip();
}

void TSerial_Form::showCurrentPortTip()
{
    const int i = ui_->Comb_ComNo->currentIndex();
    ui_->Comb_ComNo->setToolTip(i >= 0 && i < portTips_.size() ? portTips_[i] : QString());
}

void TSerial_Form::Button2Click() { hide(); }

void TSerial_Form::showEvent(QShowEvent* event)
{
    refreshPorts();
    QDialog::showEvent(event);
}

} // namespace rt
