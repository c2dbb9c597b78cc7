// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parameter file: the radio's settable parameters as one small JSON object, so that one radio's
// settings can be kept, edited by hand and put on other radios.
//
//     {
//         "format": "radiotool-parameters",
//         "version": 1,
//         "model": "ZEP3",
//         "model_code": 3,
//         "radio_version": 49,
//         "channel": 7,
//         "air_rate": 4800,
//         "serial_rate": 9600,
//         "parity": "even",
//         "identity": "200001"
//     }
//
// Every parameter is optional: a file changes only what it names. "version" is the format's own;
// the radio's version byte is "radio_version". An air-rate code off the list is kept as
// "air_rate": null, "air_rate_code": N.
#include "radio/fields.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

namespace rt {

struct Language;

inline constexpr int ParameterFileVersion = 1;

// What a parameter file names; nothing where it names nothing.
struct RadioParameters {
    std::optional<std::uint8_t> channel;      // channel number; 1..8 are ComboChnn's items
    std::optional<std::uint8_t> airRateCode;  // 0..4 = 19200 .. 1200; other codes are kept as they are
    std::optional<std::uint8_t> serialRate;   // BaudIdx: 0 = 19200 .. 6 = 300
    std::optional<std::uint8_t> parity;       // ParityIdx: 0 none, 1 odd, 2 even
    std::optional<RadioIdBytes> identity;     // as the radio holds it; a file holds six decimal digits only
    // Which radio the file was read from; never written to a radio.
    std::optional<QString> model;             // the model text as the window shows it
    std::optional<std::uint8_t> modelCode;    // RadioModel
    std::optional<std::uint8_t> radioVersion; // RadioVersion

    bool operator==(const RadioParameters&) const = default;
};

struct ParameterFileResult {
    std::optional<RadioParameters> parameters;  // nothing when the file is refused
    QString error;                              // why it is refused, a line a fault; empty on success
};

// Reads a parameter file. Anything this format does not say (an unknown key, a value off its list or
// of the wrong type, a newer version) refuses the whole file, with a message in `lang` naming each
// key and value at fault.
ParameterFileResult ReadParameterFile(QByteArrayView json, const Language& lang);

// The file for `p`: indented, keys in a fixed order, UTF-8, ending with a newline. A value the format
// cannot hold (an identity that is not six decimal digits, a serial rate or parity past its list) is
// left out, so what is written always reads back.
QByteArray WriteParameterFile(const RadioParameters& p);

// What a successful read stored: the fields' Radio* values, the serial rate and parity the radio
// answered at (the radio is not asked for them) and the model text the window shows (left out when
// empty).
RadioParameters ParametersFromRead(const ParamFields& fields, SerialChoice serial, const QString& modelText);

// What a write sends when `file` is applied to a radio that holds `held`: each parameter the file names
// wins, the others stay as held. The model and versions are the radio's and stay as held.
RadioParameters ApplyParameters(const RadioParameters& held, const RadioParameters& file);

} // namespace rt
