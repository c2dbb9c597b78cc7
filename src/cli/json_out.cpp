// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/json_out.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace rt::cli {

QByteArray JsonText(const QJsonValue& v)
{
    // QJsonDocument serializes only arrays and objects, so the value is wrapped in a one-element
    // array and the brackets cut off: the string a becomes ["a"], then "a".
    const QByteArray array = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray FoundAtJson(SerialChoice s)
{
    // SerialRate clamps an out-of-range index to the table's last rate, and ParityName shows an
    // unknown parity as none.
    return "{\"serial_rate\": " + QByteArray::number(SerialRate(s.baudIdx)) + ", \"parity\": " +
           JsonText(ParityName(s.parityIdx)) + "}";
}

void AddRadioParameters(OrderedObject& o, const RadioParameters& p, const char* versionKey)
{
    o.add("model", p.model ? QJsonValue(*p.model) : QJsonValue());
    o.add("model_code", p.modelCode ? QJsonValue(*p.modelCode) : QJsonValue());
    o.add(versionKey, p.radioVersion ? QJsonValue(*p.radioVersion) : QJsonValue());
    o.add("identity", p.identity ? QJsonValue(IdText(*p.identity)) : QJsonValue());
    o.add("channel", p.channel ? QJsonValue(*p.channel) : QJsonValue());
    // When the code is missing or off the list, air_rate is null and air_rate_code carries the raw
    // code, or null when there is none.
    if (p.airRateCode && *p.airRateCode < AirRates.size()) {
        o.add("air_rate", QJsonValue(qint64(AirRates[*p.airRateCode])));
    } else {
        o.add("air_rate", QJsonValue());
        o.add("air_rate_code", p.airRateCode ? QJsonValue(*p.airRateCode) : QJsonValue());
    }
    o.add("serial_rate", p.serialRate ? QJsonValue(qint64(SerialRate(*p.serialRate))) : QJsonValue());
    o.add("parity", p.parity ? QJsonValue(ParityName(*p.parity)) : QJsonValue());
}

} // namespace rt::cli
