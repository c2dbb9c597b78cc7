// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/command.h"

#include "serial/link.h"

#include <QCommandLineParser>
#include <algorithm>
#include <iterator>

namespace rt::cli {

namespace {

// Air rates in code order: a rate's position here is the code stored in the request, so 9600
// becomes code 1.
constexpr std::uint32_t AirRates[] = {19200, 9600, 4800, 2400, 1200};

// Builds a status-2 answer with no output and the reason, followed by a pointer to --help, as the
// message.
CommandLineAnswer Refuse(const QString& reason)
{
    return {BadUsage, {},
            ProgramName + QStringLiteral(": ") + reason + QStringLiteral("\nTry '") + ProgramName +
                QStringLiteral(" --help'.\n")};
}

// Accepts only plain decimal digits that fit in 32 bits: "0255" gives 255, while "+5", " 5",
// "0x10" or "4294967296" give nothing, the last because toUInt reports overflow.
std::optional<std::uint32_t> Number(const QString& text)
{
    bool ok = false;
    const std::uint32_t v = text.toUInt(&ok, 10);
    // Digits only: no sign, no blanks, no other base.
    if (!ok || text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    return v;
}

// Finds the position of a decimal rate in a table; text that is no number, or a rate not in the
// table, gives nothing: "9600" against AirRates gives 1, "9601" nothing.
template <typename Rates>
std::optional<std::uint8_t> RateIndex(const QString& text, const Rates& rates)
{
    const std::optional<std::uint32_t> v = Number(text);
    for (std::size_t i = 0; v && i < std::size(rates); ++i) {
        if (rates[i] == *v)
            return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
}

// One long option registered with the parser; only options that take a value are later checked for
// repetition.
struct Option {
    const char* name;
    const char* value;  // nullptr: a flag
};
// Every option any command can take; ParseCommandLine registers them all, then refuses those the
// chosen command's shape does not list.
constexpr Option Options[] = {
    {"port", "PORT"},   {"json", nullptr},       {"channel", "N"},      {"air-rate", "BPS"},
    {"serial-rate", "BPS"}, {"parity", "none|odd|even"}, {"identity", "DDDDDD"}, {"no-verify", nullptr},
    {"ports", "PORT,...|all"}, {"identity-from", "DDDDDD"}, {"log", "FILE"}, {"csv", "FILE"},
};

// The grammar of one command: its word, the options accepted with it, and the exact count of
// positional arguments.
struct CommandShape {
    const char* name;
    Command command;
    QStringList options;  // the options it takes
    int files;            // positional arguments after the command
};

const CommandShape& ShapeOf(int i)
{
    // A function-local static, so the QStringList members are built on first use rather than at
    // program start.
    static const CommandShape shapes[] = {
        {"ports", Command::Ports, {QStringLiteral("json")}, 0},
        {"read", Command::Read, {QStringLiteral("port"), QStringLiteral("json")}, 0},
        {"save", Command::Save, {QStringLiteral("port")}, 1},
        {"write", Command::Write,
         {QStringLiteral("port"), QStringLiteral("channel"), QStringLiteral("air-rate"), QStringLiteral("serial-rate"),
          QStringLiteral("parity"), QStringLiteral("identity"), QStringLiteral("no-verify"), QStringLiteral("json")},
         0},
        {"apply", Command::Apply,
         {QStringLiteral("ports"), QStringLiteral("identity-from"), QStringLiteral("log"), QStringLiteral("csv"),
          QStringLiteral("no-verify")},
         1},
    };
    return shapes[i];
}
// Must equal the number of entries in ShapeOf's table, since the lookup loop indexes it by this
// count.
constexpr int ShapeCount = 5;

} // namespace

// Printed for -h or --help with status 0; its command and option lists are kept in step with
// Options and ShapeOf by hand.
QString HelpText()
{
    return QStringLiteral(
        "Usage:\n"
        "  radiotool-cli ports [--json]\n"
        "  radiotool-cli read  --port PORT [--json]\n"
        "  radiotool-cli save  --port PORT FILE\n"
        "  radiotool-cli write --port PORT [--channel N] [--air-rate BPS] [--serial-rate BPS]\n"
        "                      [--parity none|odd|even] [--identity DDDDDD] [--no-verify] [--json]\n"
        "  radiotool-cli apply FILE --ports PORT[,PORT...]|all [--identity-from DDDDDD]\n"
        "                      [--log RESULTS.jsonl] [--csv RESULTS.csv] [--no-verify]\n"
        "  radiotool-cli --help | --version\n"
        "\n"
        "Finds the radio on a serial port as the window does, searching its serial rates and parities,\n"
        "and reads or writes its parameters without a window.\n"
        "\n"
        "Commands:\n"
        "  ports   Lists the serial ports: COMn, device, what it is, and who holds a busy one.\n"
        "  read    Reads the radio's parameters.\n"
        "  save    Reads the radio's parameters into a parameter file.\n"
        "  write   Reads the radio, sets the values named over what it holds, writes them, and reads\n"
        "          them back to compare (unless --no-verify). Values not named stay as they are.\n"
        "  apply   Puts a parameter file on the radios of every port listed, all at the same time:\n"
        "          each is found, read, given what the file names (the rest stays), and read back\n"
        "          to compare (unless --no-verify). A line a radio on standard error as it ends.\n"
        "\n"
        "Options:\n"
        "  --port PORT          COM1 ... COM9 as the window numbers the ports, or a device path\n"
        "                       (/dev/ttyUSB0, a /dev/serial/by-id/ link); on Windows the\n"
        "                       system's ports COM1 ... COM255.\n"
        "  --json               One JSON object (ports: one array) on standard output.\n"
        "  --channel N          Channel, 0 to 255.\n"
        "  --air-rate BPS       Air rate: 19200, 9600, 4800, 2400 or 1200.\n"
        "  --serial-rate BPS    Serial rate: 19200, 9600, 4800, 2400, 1200, 600 or 300.\n"
        "  --parity P           Parity: none, odd or even.\n"
        "  --identity DDDDDD    Identity, six decimal digits.\n"
        "  --no-verify          Do not read back what was written.\n"
        "  --ports PORT,...|all The ports to program, separated by commas, or all: every serial\n"
        "                       port present that no other program holds.\n"
        "  --identity-from DDDDDD  Consecutive identities from DDDDDD, in the order of the ports\n"
        "                       (all: in COMn order); not with a file that names an identity.\n"
        "  --log FILE           Appends a JSON line a radio: port, device, USB serial number, where\n"
        "                       it was found, before and after, verified, result, seconds.\n"
        "  --csv FILE           Appends the same as a row a radio (a header row in a new file).\n"
        "  -h, --help           Shows this help and ends.\n"
        "  -v, --version        Shows the version and ends.\n"
        "\n"
        "Messages and progress go to standard error, in Chinese where LC_ALL, LC_MESSAGES or LANG\n"
        "(the first one set) starts with zh, or on Windows, when none is set, where Windows shows its\n"
        "own texts in Chinese; else in English.\n"
        "\n"
        "Exit status:\n"
        "  0  done (and verified)\n"
        "  1  a radio failed: not found, busy, write or verify failed, port lost, or interrupted\n"
        "  2  bad usage, a bad value or a bad file: nothing was opened or sent\n"
        "  3  no port to work on: it cannot be opened, it is busy, or there is none\n");
}

// Checks run in this order: parser errors, help, version, command word, options foreign to the
// command, repeated value options, positional count, then each value; the first failure ends with
// status 2 and no request.
ParsedCommandLine ParseCommandLine(const QStringList& args)
{
    QCommandLineParser parser;
    // Makes "-port COM1" mean "--port COM1" rather than a run of single-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, {});
    parser.addOption(help);
    parser.addOption(version);
    for (const Option& o : Options) {
        parser.addOption(o.value ? QCommandLineOption(QString::fromLatin1(o.name), {}, QString::fromLatin1(o.value))
                                 : QCommandLineOption(QString::fromLatin1(o.name)));
    }
    // Unknown options and value options lacking their argument fail here, before any command is
    // known.
    if (!parser.parse(args))
        return {std::nullopt, Refuse(parser.errorText())};
    // Help wins over version, and both win over every later check, so "read --help" prints help
    // even without --port.
    if (parser.isSet(help))
        return {std::nullopt, {Done, HelpText(), {}}};
    if (parser.isSet(version))
        return {std::nullopt, {Done, ProgramName + QLatin1Char(' ') + ProgramVersion() + QLatin1Char('\n'), {}}};

    QStringList positional = parser.positionalArguments();
    // A bare program name, or options with no command word, is refused.
    if (positional.isEmpty())
        return {std::nullopt, Refuse(QStringLiteral("No command: ports, read, save, write or apply."))};
    const QString name = positional.takeFirst();
    const CommandShape* shape = nullptr;
    for (int i = 0; i < ShapeCount; ++i) {
        if (name == QLatin1String(ShapeOf(i).name))
            shape = &ShapeOf(i);
    }
    if (!shape)
        return {std::nullopt, Refuse(QStringLiteral("Unknown command '%1': ports, read, save, write or apply.").arg(name))};
    // optionNames lists the options as typed, so an option valid only for another command, such as
    // --port with ports, is refused here.
    for (const QString& option : parser.optionNames()) {
        if (!shape->options.contains(option))
            return {std::nullopt, Refuse(QStringLiteral("%1 takes no --%2.").arg(name, option))};
    }
    // Only value options are checked: --json given twice is accepted, but --channel 1 --channel 2
    // is refused.
    for (const Option& o : Options) {
        if (o.value && parser.values(QString::fromLatin1(o.name)).size() > 1)
            return {std::nullopt, Refuse(QStringLiteral("--%1 is given more than once.").arg(QLatin1String(o.name)))};
    }
    // Too few positionals only happens for save and apply, the commands needing one FILE; with too
    // many, the first surplus argument is named.
    if (positional.size() != shape->files) {
        if (positional.size() < shape->files)
            return {std::nullopt, Refuse(QStringLiteral("%1 needs a FILE.").arg(name))};
        return {std::nullopt, Refuse(QStringLiteral("Unexpected argument '%1'.").arg(positional.at(shape->files)))};
    }

    Request r;
    r.command = shape->command;
    r.json = parser.isSet(QStringLiteral("json"));
    r.verify = !parser.isSet(QStringLiteral("no-verify"));
    if (shape->files == 1)
        r.file = positional.first();
    // value() is empty both when --port is absent and when it is given empty, so both are refused.
    if (shape->options.contains(QStringLiteral("port"))) {
        r.port = parser.value(QStringLiteral("port"));
        if (r.port.isEmpty())
            return {std::nullopt, Refuse(QStringLiteral("%1 needs --port PORT.").arg(name))};
    }
    // Builds the status-2 answer for a bad value, worded as "--option value: expectation.".
    auto bad = [](const char* option, const QString& value, const char* expected) {
        return ParsedCommandLine{std::nullopt, Refuse(QStringLiteral("--%1 %2: %3.")
                                                          .arg(QLatin1String(option), value, QLatin1String(expected)))};
    };
    // The init-statement reads the value; the condition then tests whether the option was given at
    // all, so an absent option leaves the field unset.
    if (const QString v = parser.value(QStringLiteral("channel")); parser.isSet(QStringLiteral("channel"))) {
        const std::optional<std::uint32_t> n = Number(v);
        if (!n || *n > 255)
            return bad("channel", v, "a channel is a whole number from 0 to 255");
        r.values.channel = static_cast<std::uint8_t>(*n);
    }
    if (const QString v = parser.value(QStringLiteral("air-rate")); parser.isSet(QStringLiteral("air-rate"))) {
        // The stored value is the rate's position, not the rate itself: --air-rate 1200 stores 4.
        r.values.airRateCode = RateIndex(v, AirRates);
        if (!r.values.airRateCode)
            return bad("air-rate", v, "an air rate is 19200, 9600, 4800, 2400 or 1200");
    }
    if (const QString v = parser.value(QStringLiteral("serial-rate")); parser.isSet(QStringLiteral("serial-rate"))) {
        // BaudTable's rates are copied into a plain array so RateIndex can search them as it does
        // AirRates; serialRate then holds the position in BaudTable.
        std::uint32_t rates[BaudTable.size()];
        for (std::size_t i = 0; i < BaudTable.size(); ++i)
            rates[i] = BaudTable[i].rate;
        r.values.serialRate = RateIndex(v, rates);
        if (!r.values.serialRate)
            return bad("serial-rate", v, "a serial rate is 19200, 9600, 4800, 2400, 1200, 600 or 300");
    }
    if (const QString v = parser.value(QStringLiteral("parity")); parser.isSet(QStringLiteral("parity"))) {
        const QStringList names{QStringLiteral("none"), QStringLiteral("odd"), QStringLiteral("even")};
        if (!names.contains(v))
            return bad("parity", v, "a parity is none, odd or even");
        // The position in names gives none 0, odd 1, even 2, the same order ParityNames uses when
        // printing.
        r.values.parity = static_cast<std::uint8_t>(names.indexOf(v));
    }
    if (const QString v = parser.value(QStringLiteral("identity")); parser.isSet(QStringLiteral("identity"))) {
        if (!IsSixDigitId(v))
            return bad("identity", v, "an identity is six decimal digits");
        r.values.identity = ParseId(v);
    }
    if (const QString v = parser.value(QStringLiteral("identity-from")); parser.isSet(QStringLiteral("identity-from"))) {
        if (!IsSixDigitId(v))
            return bad("identity-from", v, "an identity is six decimal digits");
        r.identityFrom = v.toUInt();
    }
    if (parser.isSet(QStringLiteral("ports"))) {
        const QString v = parser.value(QStringLiteral("ports"));
        // Only the exact lowercase word all selects every port; "ALL" is taken as a port name.
        r.allPorts = v == QLatin1String("all");
        if (!r.allPorts) {
            for (const QString& port : v.split(QLatin1Char(','))) {
                // An empty element comes from a doubled, leading or trailing comma, as in
                // "COM1,,COM2".
                if (port.isEmpty())
                    return bad("ports", v, "a list of ports, separated by commas, or all");
                // Two engines on one port would each find it busy.
                if (r.ports.contains(port, Qt::CaseInsensitive))
                    return bad("ports", v, "a port is listed twice");
                r.ports << port;
            }
        }
    } else if (r.command == Command::Apply) {
        // --ports given to any other command was already refused by the shape check, so this
        // branch only catches apply without it.
        return {std::nullopt, Refuse(QStringLiteral("apply needs --ports PORT[,PORT...] or --ports all."))};
    }
    // Both stay empty when the option is not given.
    r.logFile = parser.value(QStringLiteral("log"));
    r.csvFile = parser.value(QStringLiteral("csv"));
    // The last identity is the first plus the port count minus one: 999998 with three ports
    // reaches 1000000 and is refused; with all, the count is unknown until ports are listed, so
    // nothing is checked here.
    if (r.identityFrom && !r.allPorts && *r.identityFrom + r.ports.size() - 1 > 999999)
        return bad("identity-from", parser.value(QStringLiteral("identity-from")),
                   "the identities of the ports listed would pass 999999");
    const RadioParameters& n = r.values;
    // --json and --no-verify do not count: write must name at least one radio value.
    if (r.command == Command::Write && !n.channel && !n.airRateCode && !n.serialRate && !n.parity && !n.identity)
        return {std::nullopt, Refuse(QStringLiteral("write names no value: give at least one of --channel, "
                                                    "--air-rate, --serial-rate, --parity, --identity."))};
    // A valid request goes back with an empty answer.
    return {r, {}};
}

} // namespace rt::cli
