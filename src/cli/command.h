#pragma once
#include "core/command_line.h"
#include "radio/fields.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace rt::cli {

// The exit statuses, as --help documents them.
enum Status : int {
    Done = 0,       // done (and verified)
    RadioFailed = 1,  // not found, write or verify failed, port lost, interrupted
    BadUsage = 2,   // bad usage or a bad value: nothing was opened or sent
    NoPort = 3,     // no port to work on: cannot be opened, busy, none present
};

enum class Command { Ports, Read, Save, Write };

// What one run is asked to do, its values checked.
struct Request {
    Command command = Command::Ports;
    QString port;   // "COMn" or a device path
    QString file;   // save: the parameter file
    bool json = false;
    bool verify = true;
    // write: the values named; the rest stay as the radio holds them.
    std::optional<std::uint8_t> channel;     // 0..255
    std::optional<std::uint8_t> airRate;     // code 0..4 = 19200 .. 1200
    std::optional<std::uint8_t> serialRate;  // BaudIdx 0..6 = 19200 .. 300
    std::optional<std::uint8_t> parity;      // 0 none, 1 odd, 2 even
    std::optional<QString> identity;         // six decimal digits
};

struct ParsedCommandLine {
    std::optional<Request> request;  // nothing when `answer` ends the run
    CommandLineAnswer answer;
};

inline const QString ProgramName = QStringLiteral("radiotool-cli");

// Reads the arguments (the program's name first). Help and version end with status 0, anything
// that is not a whole valid request with status 2, before any port is touched.
ParsedCommandLine ParseCommandLine(const QStringList& args);

QString HelpText();

} // namespace rt::cli
