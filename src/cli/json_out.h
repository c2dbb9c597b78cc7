// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JSON as the command line prints it: keys in a fixed order, so that people and diffs read it easily.
#include "radio/fields.h"
#include "radio/param_file.h"
#include "serial/link.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QJsonValue>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>

namespace rt::cli {

inline constexpr std::array<std::uint32_t, AirBaudItems> AirRates{19200, 9600, 4800, 2400, 1200};
inline constexpr std::array<const char*, 3> ParityNames{"none", "odd", "even"};

inline QString ParityName(std::uint8_t p) { return QLatin1String(p < ParityNames.size() ? ParityNames[p] : "none"); }
inline std::uint32_t SerialRate(std::uint8_t idx)
{
    return BaudTable[std::min<std::size_t>(idx, BaudTable.size() - 1)].rate;
}

// A JSON value as text: strings quoted and escaped.
QByteArray JsonText(const QJsonValue& v);

// An object with its keys in the order given: indented as the parameter file is, or on one line.
class OrderedObject {
public:
    void add(const char* key, const QJsonValue& v) { add(key, JsonText(v)); }
    void add(const char* key, const QByteArray& raw) { items_ << JsonText(QLatin1String(key)) + ": " + raw; }
    QByteArray text() const { return "{\n    " + items_.join(",\n    ") + "\n}\n"; }
    QByteArray line() const { return "{" + items_.join(", ") + "}"; }

private:
    QByteArrayList items_;
};

// {"serial_rate": 9600, "parity": "none"}
QByteArray FoundAtJson(SerialChoice s);

// The radio's parameters under the keys of the parameter file: model, model_code, `versionKey`,
// identity, channel, air_rate (null and air_rate_code for a code off the list), serial_rate, parity;
// null where nothing is known.
void AddRadioParameters(OrderedObject& o, const RadioParameters& p, const char* versionKey);

} // namespace rt::cli
