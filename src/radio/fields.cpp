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

ParamFields::ParamFields(ParamView& view, const SerialLink& link) : view_(view), link_(link) {}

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
        for (int i = 0; i < 3; ++i)
            RadioId[i] = bytes[4 + i] > 0x99 ? 0 : bytes[4 + i];
        return true;
    default:
        return false;
    }
}

void ParamFields::ShowReadValues()
{
    if (RadioChannel > 128)
        RadioChannel = 1;
    view_.selectComboChnn(static_cast<int>(RadioChannel) - 1);
    if (RadioAirRate > 5)
        RadioAirRate = 1;
    view_.selectComboAirBaud(RadioAirRate);
    view_.selectComboRadioSerBaud(link_.BaudIdx);
    view_.selectComboRadioParity(link_.ParityIdx);
    // A byte that is not two BCD digits shows as 00, like a byte above 0x99: the field keeps six digits.
    QString text;
    for (const std::uint8_t b : RadioId) {
        const bool bcd = (b >> 4) <= 9 && (b & 0x0F) <= 9;
        const std::uint8_t shown = bcd ? b : 0;
        text += QString::number(shown >> 4);
        text += QString::number(shown & 0x0F);
    }
    view_.setEditIdText(text);
}

bool ParamFields::EncodeWriteStep(int step, std::span<std::uint8_t> buffer)
{
    if (step < 0 || step >= WriteCount || buffer.size() < 3 || buffer.size() < std::size_t{buffer[2]} + 4)
        return false;
    switch (step) {
    case 0: {
        // ComboAirBaud is hidden; with no selection the radio keeps the air rate it reported.
        int a = view_.comboAirBaudIndex();
        if (a < 0)
            a = RadioAirRate;
        buffer[5] = static_cast<std::uint8_t>(a > 5 ? 1 : a);
        break;
    }
    case 1: {
        const QString t = view_.editIdText();
        if (t.size() < 6)
            return false;
        for (int i = 0; i < 3; ++i) {
            const int hi = t.at(2 * i).unicode() - u'0';
            const int lo = t.at(2 * i + 1).unicode() - u'0';
            buffer[4 + i] = static_cast<std::uint8_t>(hi * 16 + lo);
        }
        break;
    }
    case 2: {
        const int x = view_.comboChnnIndex();
        buffer[4] = static_cast<std::uint8_t>(x > 128 ? 1 : x + 1);
        break;
    }
    case 3: {
        // With no rate selected the radio keeps the rate it answered the search at.
        int r = view_.comboRadioSerBaudIndex();
        if (r < 0)
            r = link_.BaudIdx;
        std::uint8_t code = static_cast<std::uint8_t>(r > 6 ? 1 : r);
        const int p = view_.comboRadioParityIndex();
        if (p == 1)
            code += 0x20;
        else if (p == 2)
            code += 0x30;
        buffer[4] = code;
        break;
    }
    }
    return AppendChecksum(buffer);
}

} // namespace rt
