// SPDX-License-Identifier: GPL-3.0-or-later
#include "radio/fields.h"

#include "radio/frames.h"
#include "serial/link.h"

namespace rt {

bool IsReadableModel(std::uint8_t model)
{
    return model == 1 || model == 2 || model == 3 || model == 10 || model == 16;
}

bool IsSixDigitId(const QString& text)
{
    if (text.size() != 6)
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QString ChannelItemText(int channel)
{
    return QStringLiteral("NO.%1").arg(channel, 2, 10, QLatin1Char('0'));
}

QString IdText(const RadioIdBytes& id)
{
    QString text;
    for (const std::uint8_t b : id)
        text += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

std::optional<RadioIdBytes> ParseId(const QString& text)
{
    if (!IsSixDigitId(text))
        return std::nullopt;
    RadioIdBytes id{};
    for (int i = 0; i < 3; ++i) {
        const int hi = text.at(2 * i).unicode() - u'0';
        const int lo = text.at(2 * i + 1).unicode() - u'0';
        id[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return id;
}

std::uint8_t SerialCode(SerialChoice choice)
{
    std::uint8_t code = choice.baudIdx;
    if (choice.parityIdx == 1)
        code += 0x20;
    else if (choice.parityIdx == 2)
        code += 0x30;
    return code;
}

SerialChoice SerialFromCode(std::uint8_t code)
{
    const std::uint8_t high = code & 0xF0;
    return {static_cast<std::uint8_t>(code & 0x0F), static_cast<std::uint8_t>(high == 0x20 ? 1 : high == 0x30 ? 2 : 0)};
}

ParamFields::ParamFields(ParamView& view, const SerialLink& link) : view_(view), link_(link) {}

void ParamFields::NoteShownId(const RadioIdBytes& id)
{
    ShownId = id;
    ShownIdText = view_.editIdText();
}

void ParamFields::ForgetShownId()
{
    ShownId.reset();
    ShownIdText.clear();
}

std::optional<RadioIdBytes> ParamFields::IdToWrite() const
{
    if (std::optional<RadioIdBytes> typed = ParseId(view_.editIdText()))
        return typed;
    if (IdUntouchedSinceShown())
        return ShownId;
    return std::nullopt;
}

int ParamFields::AirRateValue() const
{
    const int a = view_.comboAirBaudIndex();
    if (a >= 0 && a < AirBaudItems)
        return a;
    return a == AirBaudItems ? view_.airBaudExtra() : -1;
}

int ParamFields::ChannelValue() const
{
    const int x = view_.comboChnnIndex();
    if (x >= 0 && x < ChnnItems)
        return x + 1;
    return x == ChnnItems ? view_.chnnExtra() : -1;
}

SerialChoice ParamFields::SerialValue() const
{
    int r = view_.comboRadioSerBaudIndex();
    if (r < 0)
        r = link_.BaudIdx;
    int p = view_.comboRadioParityIndex();
    if (p < 0)
        p = link_.ParityIdx;
    // Indices past the tables stand for what the link then uses: 9600, no parity.
    return {static_cast<std::uint8_t>(r > 6 ? 1 : r), static_cast<std::uint8_t>(p > 2 ? 0 : p)};
}

bool ParamFields::DecodeReadReply(int step, const std::uint8_t* bytes, std::size_t count)
{
    if (!CheckFrame(bytes, count, FrameFirst, FrameSecond))
        return false;
    // An accepted frame has at least 7 bytes, so offsets 4..6 lie inside it.
    switch (step) {
    case 0:
        RadioModel = bytes[4];
        RadioVersion = bytes[5];
        if (!IsReadableModel(RadioModel))
            return false;
        view_.setEditModelVerText(view_.statusPanel0());
        return true;
    case 1:
        RadioAirRate = bytes[4];
        return true;
    case 2:
        RadioChannel = bytes[4];
        return true;
    case 3:
        // Kept as the radio holds them, whether or not they are decimal digits.
        for (int i = 0; i < 3; ++i)
            RadioId[static_cast<std::size_t>(i)] = bytes[4 + i];
        return true;
    default:
        return false;
    }
}

void ParamFields::ShowReadValues()
{
    // A value the lists do not hold is shown as an item of its own, so that the window holds what the
    // radio holds and a write sends it back unchanged.
    ShowChannel(RadioChannel);
    ShowAirRate(RadioAirRate);
    view_.selectComboRadioSerBaud(link_.BaudIdx);
    view_.selectComboRadioParity(link_.ParityIdx);
    view_.setEditIdText(IdText(RadioId));
    NoteShownId(RadioId);
}

void ParamFields::ShowChannel(std::uint8_t channel)
{
    const bool listed = channel >= 1 && channel <= ChnnItems;
    view_.setChnnExtra(listed ? -1 : channel);
    view_.selectComboChnn(listed ? channel - 1 : ChnnItems);
}

void ParamFields::ShowAirRate(std::uint8_t airRate)
{
    const bool listed = airRate < AirBaudItems;
    view_.setAirBaudExtra(listed ? -1 : airRate);
    view_.selectComboAirBaud(listed ? airRate : AirBaudItems);
}

bool ParamFields::EncodeWriteStep(int step, std::span<std::uint8_t> buffer)
{
    if (step < 0 || step >= WriteCount || buffer.size() < 3 || buffer.size() < std::size_t{buffer[2]} + 4)
        return false;
    switch (step) {
    case 0: {
        const int a = AirRateValue();
        if (a < 0 && !KeptAirRate)
            return false;
        buffer[5] = a >= 0 ? static_cast<std::uint8_t>(a) : *KeptAirRate;
        break;
    }
    case 1: {
        const std::optional<RadioIdBytes> id = IdToWrite();
        if (!id)
            return false;
        std::copy(id->begin(), id->end(), buffer.begin() + 4);
        break;
    }
    case 2: {
        const int x = ChannelValue();
        if (x < 0 && !KeptChannel)
            return false;
        buffer[4] = x >= 0 ? static_cast<std::uint8_t>(x) : *KeptChannel;
        break;
    }
    case 3:
        buffer[4] = SerialCode(SerialValue());
        break;
    }
    return AppendChecksum(buffer);
}

} // namespace rt
