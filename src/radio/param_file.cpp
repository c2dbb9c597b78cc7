// SPDX-License-Identifier: GPL-3.0-or-later
#include "radio/param_file.h"

#include "core/language.h"
#include "serial/link.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>

namespace rt {
namespace {

// Written first in every file, and a file whose "format" is anything else is refused before any
// parameter is read.
constexpr auto FormatName = "radiotool-parameters";

// Indexed by the air-rate code, as ComboAirBaud lists them.
constexpr std::array<std::uint32_t, AirBaudItems> AirRates{19200, 9600, 4800, 2400, 1200};
// Indexed by ParityIdx.
constexpr std::array<const char*, 3> ParityNames{"none", "odd", "even"};

// Every key of the format, in the order a file is written.
constexpr std::array<const char*, 11> Keys{
    "format", "version", "model", "model_code", "radio_version", "channel",
    "air_rate", "air_rate_code", "serial_rate", "parity", "identity",
};

// A JSON value as text: strings quoted and escaped.
QByteArray JsonText(const QJsonValue& v)
{
    // JSON has no way to print a lone value, so it is wrapped in a one-element array and printed
    // compact. For a string a"b that gives ["a\"b"], and dropping the first and last byte leaves
    // "a\"b", quoted and escaped.
    const QByteArray array = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A value as the file spells it, for a message; a long one is cut short.
QString Spelled(const QJsonValue& v)
{
    // Messages cut a value at 40 characters: 37 of the text plus "..." make exactly 40.
    constexpr qsizetype Longest = 40;
    QString text = QString::fromUtf8(JsonText(v));
    if (text.size() > Longest) {
        qsizetype cut = Longest - 3;
        // If the 37th character starts a surrogate pair, the cut moves back one. This keeps the
        // pair whole instead of leaving half a character before the dots.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text = text.left(cut) + QStringLiteral("...");
    }
    return text;
}

// A whole number from 0 to 255, whatever way the file writes it (7, 7.0, 7e0).
std::optional<std::uint8_t> Byte(const QJsonValue& v)
{
    // Strings such as "7", booleans and null are refused here. Only JSON numbers reach the range
    // check.
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // Fractions, negatives and values above 255 are refused. For example 7.5 fails the floor test
    // and 256 fails the range test, while 7.0 passes and becomes 7.
    if (d != std::floor(d) || d < 0 || d > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(d);
}

// The index of a number in a list of rates; nothing when the value is not one of them.
template <std::size_t N>
std::optional<std::uint8_t> RateIndex(const QJsonValue& v, const std::array<std::uint32_t, N>& rates)
{
    // A number that matches no listed rate gives nothing. So 4800 gives index 2 of AirRates, but
    // 4801 or "4800" as a string is refused.
    if (!v.isDouble())
        return std::nullopt;
    for (std::size_t i = 0; i < N; ++i) {
        if (v.toDouble() == rates[i])
            return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
}

// The serial rates in BaudTable's own order, so the index RateIndex finds is the BaudIdx the rest
// of the program uses.
constexpr std::array<std::uint32_t, BaudTable.size()> SerialRates()
{
    std::array<std::uint32_t, BaudTable.size()> rates{};
    for (std::size_t i = 0; i < BaudTable.size(); ++i)
        rates[i] = BaudTable[i].rate;
    return rates;
}

// A message in both languages. Language::pick chooses one of them when the message is shown.
struct Pair {
    const char* en;
    const char* zh;
};

// Turns Qt's parse error codes into short phrases for the refusal message. Any code not listed,
// including ones a later Qt may add, falls back to "not valid JSON".
Pair SyntaxText(QJsonParseError::ParseError e)
{
    switch (e) {
    case QJsonParseError::UnterminatedObject:
        return {"an object is not closed", "对象没有结束"};
    case QJsonParseError::MissingNameSeparator:
        return {"a colon is missing after a key", "键后缺少冒号"};
    case QJsonParseError::UnterminatedArray:
        return {"an array is not closed", "数组没有结束"};
    case QJsonParseError::MissingValueSeparator:
        return {"a comma is missing between two values", "两个值之间缺少逗号"};
    case QJsonParseError::IllegalValue:
        return {"no valid value", "没有有效的值"};
    case QJsonParseError::TerminationByNumber:
        return {"the text ends inside a number", "文本在数字中间结束"};
    case QJsonParseError::IllegalNumber:
        return {"a number is not valid", "数字无效"};
    case QJsonParseError::IllegalEscapeSequence:
        return {"an escape sequence is not valid", "转义序列无效"};
    case QJsonParseError::IllegalUTF8String:
        return {"a string is not valid UTF-8", "字符串不是有效的 UTF-8"};
    case QJsonParseError::UnterminatedString:
        return {"a string is not closed", "字符串没有结束"};
    case QJsonParseError::MissingObject:
        return {"an object was expected", "此处应为对象"};
    case QJsonParseError::DeepNesting:
        return {"values are nested too deeply", "嵌套层数过多"};
    case QJsonParseError::DocumentTooLarge:
        return {"the document is too large", "文档过大"};
    case QJsonParseError::GarbageAtEnd:
        return {"something follows the end of the object", "对象结束后还有其他内容"};
    default:
        return {"not valid JSON", "不是有效的 JSON"};
    }
}

// The faults of one file, a line each, in the language of the run.
class Faults {
public:
    // Keeps the Language by reference, so the Language must outlive the Faults object.
    explicit Faults(const Language& lang) : lang_(lang) {}

    // `en` and `zh` take the key as %1 and the value as %2.
    void add(const char* key, const QJsonValue& value, const char* en, const char* zh)
    {
        // The key is shown in double quotes, and the value as the file spells it, cut short if
        // long.
        const QString k = QStringLiteral("\"%1\"").arg(QLatin1String(key));
        lines_ << lang_.pick(QString::fromUtf8(en), QString::fromUtf8(zh)).arg(k, Spelled(value));
    }
    void line(const QString& en, const QString& zh) { lines_ << lang_.pick(en, zh); }
    // The key is passed through Spelled as a JSON string, so an odd key is shown quoted and
    // escaped, and cut short, the same as values are.
    void unknown(const QString& key, const QJsonValue& value)
    {
        lines_ << lang_.pick(QStringLiteral("Unknown key %1 (value %2): not a parameter of this file format."),
                             QStringLiteral("未知的键 %1(值 %2):不是本文件格式的参数。"))
                      .arg(Spelled(key), Spelled(value));
    }
    // Every fault is collected before deciding. A file with three bad keys therefore gets three
    // lines in one message rather than one message per attempt.
    bool any() const { return !lines_.isEmpty(); }
    QString text() const { return lines_.join(QLatin1Char('\n')); }

private:
    const Language& lang_;
    QStringList lines_;
};

// Shared by model_code and radio_version, whose only rule is the byte range.
constexpr const char* ByteEn = "%1: %2 is not a byte value: a whole number from 0 to 255.";
constexpr const char* ByteZh = "%1: %2 不是字节值:应为 0 到 255 的整数。";

} // namespace

// Stops at the first fault in the file's structure, format or version, since past those nothing
// else can be read. After those checks every key is checked and all faults are collected, so a
// refused file lists every fault at once.
ParameterFileResult ReadParameterFile(QByteArrayView json, const Language& lang)
{
    auto refuse = [&](const QString& en, const QString& zh) {
        return ParameterFileResult{std::nullopt, lang.pick(en, zh)};
    };

    // Editors on Windows may put a byte-order mark in front; offsets still count from the file's start.
    QByteArray bytes = json.toByteArray();
    // Qt reports the error offset within the bytes it parsed. The 3 stripped bytes are added back,
    // so the offset points into the file as the user opens it.
    qsizetype skipped = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
        skipped = 3;
    }
    QJsonParseError parsed{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parsed);
    if (parsed.error != QJsonParseError::NoError) {
        // A syntax error is reported with its offset only. Qt gives no line number, and no part of
        // the document is used.
        const Pair why = SyntaxText(parsed.error);
        const QString offset = QString::number(parsed.offset + skipped);
        return refuse(QStringLiteral("The parameter file is not one JSON object: %1 at offset %2.")
                          .arg(QString::fromUtf8(why.en), offset),
                      QStringLiteral("参数文件不是一个 JSON 对象:偏移 %2 处%1。").arg(QString::fromUtf8(why.zh), offset));
    }
    // Valid JSON that is not an object can only be an array here, so the message names the array.
    if (!doc.isObject())
        return refuse(QStringLiteral("The parameter file is a JSON array, not one JSON object."),
                      QStringLiteral("参数文件是 JSON 数组,而不是一个 JSON 对象。"));
    const QJsonObject o = doc.object();

    // Format and version first: in another program's file or a newer one, the other keys mean nothing here.
    const QJsonValue format = o.value(QLatin1String("format"));
    if (format.isUndefined())
        return refuse(QStringLiteral("\"format\" is missing: this is not a radiotool parameter file."),
                      QStringLiteral("缺少 \"format\":这不是 radiotool 参数文件。"));
    // A non-string format, such as 5, gives an empty QString, so it is refused by the same test as
    // a wrong name.
    if (format.toString() != QLatin1String(FormatName))
        return refuse(QStringLiteral("\"format\": %1 is not \"%2\": this is not a radiotool parameter file.")
                          .arg(Spelled(format), QLatin1String(FormatName)),
                      QStringLiteral("\"format\": %1 不是 \"%2\":这不是 radiotool 参数文件。")
                          .arg(Spelled(format), QLatin1String(FormatName)));
    const QJsonValue version = o.value(QLatin1String("version"));
    if (version.isUndefined())
        return refuse(QStringLiteral("\"version\" is missing: the file does not say which version of its format "
                                     "it is."),
                      QStringLiteral("缺少 \"version\":文件没有说明其格式的版本。"));
    const double v = version.toDouble();
    if (!version.isDouble() || v != std::floor(v) || v < 1)
        return refuse(QStringLiteral("\"version\": %1 is not a version of the file format: a whole number from 1.")
                          .arg(Spelled(version)),
                      QStringLiteral("\"version\": %1 不是文件格式的版本号:应为从 1 起的整数。").arg(Spelled(version)));
    // Only versions from 1 to ParameterFileVersion are read. A version 2 file is refused outright
    // rather than read in part.
    if (v > ParameterFileVersion)
        return refuse(QStringLiteral("\"version\": %1 is newer than this program reads (up to %2): a newer radiotool "
                                     "reads it.")
                          .arg(Spelled(version))
                          .arg(ParameterFileVersion),
                      QStringLiteral("\"version\": %1 比本程序能读的版本(最高 %2)新:请用更新的 radiotool 读取。")
                          .arg(Spelled(version))
                          .arg(ParameterFileVersion));

    // From here on no fault returns early: each one is added to faults, and p is used only if
    // there are none.
    Faults faults(lang);
    RadioParameters p;
    auto value = [&](const char* key) { return o.value(QLatin1String(key)); };

    if (const QJsonValue m = value("model"); !m.isUndefined()) {
        if (m.isString())
            p.model = m.toString();
        else
            faults.add("model", m, "%1: %2 is not a model text: a string such as \"ZEP3\".",
                       "%1: %2 不是电台型号:应为文本,例如 \"ZEP3\"。");
    }
    // The three keys that are plain bytes share one loop. Each entry names its RadioParameters
    // member through a pointer to member, and carries its own message.
    struct ByteKey {
        const char* key;
        std::optional<std::uint8_t> RadioParameters::*field;
        const char* en;
        const char* zh;
    };
    for (const ByteKey& b : {ByteKey{"model_code", &RadioParameters::modelCode, ByteEn, ByteZh},
                             ByteKey{"radio_version", &RadioParameters::radioVersion, ByteEn, ByteZh},
                             ByteKey{"channel", &RadioParameters::channel,
                                     "%1: %2 is not a channel: a whole number from 0 to 255.",
                                     "%1: %2 不是信道号:应为 0 到 255 的整数。"}}) {
        const QJsonValue x = value(b.key);
        if (x.isUndefined())
            continue;
        if (const std::optional<std::uint8_t> byte = Byte(x))
            p.*b.field = byte;
        else
            faults.add(b.key, x, b.en, b.zh);
    }

    // An air-rate code off the list has no rate to name: the file says null and gives the code.
    const QJsonValue air = value("air_rate");
    const QJsonValue airCode = value("air_rate_code");
    // air_rate_code is read on its own first. Whether the file may give it depends on air_rate,
    // which is checked next.
    if (!airCode.isUndefined()) {
        if (const std::optional<std::uint8_t> b = Byte(airCode))
            p.airRateCode = b;
        else
            faults.add("air_rate_code", airCode, "%1: %2 is not an air-rate code: a whole number from 0 to 255.",
                       "%1: %2 不是空中速率代码:应为 0 到 255 的整数。");
    }
    // null is accepted only together with a code. That is the form WriteParameterFile uses for a
    // code with no listed rate, such as 7.
    if (air.isNull()) {
        if (airCode.isUndefined())
            faults.add("air_rate", air, "%1: %2 names no air rate without \"air_rate_code\", the code the radio holds.",
                       "%1: %2 没有给出空中速率,需同时给出 \"air_rate_code\"(电台所存的代码)。");
    } else if (!air.isUndefined()) {
        // A listed rate sets the code to its index, for example 1200 gives 4. Giving a code as
        // well is a fault even if the two agree, because the written form never holds both.
        if (const std::optional<std::uint8_t> i = RateIndex(air, AirRates); !i)
            faults.add("air_rate", air,
                       "%1: %2 is not an air rate: 19200, 9600, 4800, 2400 or 1200 (bit/s), or null with "
                       "\"air_rate_code\".",
                       "%1: %2 不是空中速率:应为 19200、9600、4800、2400 或 1200 (bit/s),或为 null 并给出 "
                       "\"air_rate_code\"。");
        else if (!airCode.isUndefined())
            faults.line(QStringLiteral("\"air_rate_code\": %1 goes only with \"air_rate\": null, not with "
                                       "\"air_rate\": %2.")
                            .arg(Spelled(airCode), Spelled(air)),
                        QStringLiteral("\"air_rate_code\": %1 只能与 \"air_rate\": null 一起使用,不能与 \"air_rate\": %2 "
                                       "同时给出。")
                            .arg(Spelled(airCode), Spelled(air)));
        else
            p.airRateCode = i;
    }

    // Matched against BaudTable's rates, so a rate the table lacks, such as 38400, is refused with
    // the listed rates named.
    if (const QJsonValue x = value("serial_rate"); !x.isUndefined()) {
        if (const std::optional<std::uint8_t> i = RateIndex(x, SerialRates()))
            p.serialRate = i;
        else
            faults.add("serial_rate", x,
                       "%1: %2 is not a serial rate: 19200, 9600, 4800, 2400, 1200, 600 or 300 (bit/s).",
                       "%1: %2 不是串口速率:应为 19200、9600、4800、2400、1200、600 或 300 (bit/s)。");
    }
    if (const QJsonValue x = value("parity"); !x.isUndefined()) {
        // The loop runs only for a string, and p.parity is still empty when it starts. After the
        // loop, an empty p.parity means a non-string or an unlisted name, and both cases give the
        // same message.
        for (std::size_t i = 0; i < ParityNames.size() && x.isString(); ++i) {
            if (x.toString() == QLatin1String(ParityNames[i]))
                p.parity = static_cast<std::uint8_t>(i);
        }
        if (!p.parity)
            faults.add("parity", x, "%1: %2 is not a parity: \"none\", \"odd\" or \"even\".",
                       "%1: %2 不是串口检验:应为 \"none\"、\"odd\" 或 \"even\"。");
    }
    if (const QJsonValue x = value("identity"); !x.isUndefined()) {
        // Only a string goes to ParseId. A number such as 200001 is refused, because JSON would
        // lose leading zeros.
        if (const std::optional<RadioIdBytes> id = x.isString() ? ParseId(x.toString()) : std::nullopt)
            p.identity = id;
        else
            faults.add("identity", x, "%1: %2 is not an identity: six decimal digits as text, such as \"200001\".",
                       "%1: %2 不是 ID码:应为六位十进制数字的文本,例如 \"200001\"。");
    }

    // Any key not in Keys is a fault, including misspellings such as "chanel". A typo cannot
    // silently leave a parameter as the radio holds it.
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (std::find_if(Keys.begin(), Keys.end(), [&](const char* k) { return it.key() == QLatin1String(k); }) ==
            Keys.end())
            faults.unknown(it.key(), it.value());
    }

    if (faults.any())
        return {std::nullopt, faults.text()};
    return {p, {}};
}

QByteArray WriteParameterFile(const RadioParameters& p)
{
    // Built by hand rather than through QJsonDocument, so the keys come out in Keys order with
    // four-space indentation.
    QByteArray out = "{\n";
    auto line = [&](const char* key, const QByteArray& value) {
        // A size of 2 means only "{\n" has been written, so the first key gets no comma before it.
        if (out.size() > 2)
            out += ",\n";
        out += "    \"" + QByteArray(key) + "\": " + value;
    };
    line("format", JsonText(QLatin1String(FormatName)));
    line("version", QByteArray::number(ParameterFileVersion));
    if (p.model)
        line("model", JsonText(*p.model));
    if (p.modelCode)
        line("model_code", QByteArray::number(*p.modelCode));
    if (p.radioVersion)
        line("radio_version", QByteArray::number(*p.radioVersion));
    if (p.channel)
        line("channel", QByteArray::number(*p.channel));
    if (p.airRateCode) {
        // Codes 0 to 4 are written as their rate. Any other code, for example 7, becomes
        // "air_rate": null and "air_rate_code": 7, the only pair ReadParameterFile accepts for it.
        if (*p.airRateCode < AirRates.size()) {
            line("air_rate", QByteArray::number(AirRates[*p.airRateCode]));
        } else {
            line("air_rate", "null");
            line("air_rate_code", QByteArray::number(*p.airRateCode));
        }
    }
    // A serial rate or parity past its list is left out rather than written as something the
    // reader would refuse.
    if (p.serialRate && *p.serialRate < BaudTable.size())
        line("serial_rate", QByteArray::number(BaudTable[*p.serialRate].rate));
    if (p.parity && *p.parity < ParityNames.size())
        line("parity", JsonText(QLatin1String(ParityNames[*p.parity])));
    // An identity that is not six decimal digits (bytes 1A 34 56) has no text a user could type or a
    // read could check; left out, a file applied to the radio keeps the identity it holds.
    if (p.identity && IsSixDigitId(IdText(*p.identity)))
        line("identity", JsonText(IdText(*p.identity)));
    // The newline after the closing brace makes the file end with a newline, as the header says.
    out += "\n}\n";
    return out;
}

RadioParameters ParametersFromRead(const ParamFields& fields, SerialChoice serial, const QString& modelText)
{
    // Every field is copied as it stands, so a Radio* field that holds nothing stays nothing in
    // the result.
    RadioParameters p;
    p.channel = fields.RadioChannel;
    p.airRateCode = fields.RadioAirRate;
    p.serialRate = serial.baudIdx;
    p.parity = serial.parityIdx;
    p.identity = fields.RadioId;
    // An empty model text leaves model unset, so a file written from it has no "model" key.
    if (!modelText.isEmpty())
        p.model = modelText;
    p.modelCode = fields.RadioModel;
    p.radioVersion = fields.RadioVersion;
    return p;
}

RadioParameters ApplyParameters(const RadioParameters& held, const RadioParameters& file)
{
    RadioParameters p = held;
    // Only a value the file names replaces the held one. Keys the file leaves out keep the radio's
    // value.
    auto take = [](auto& into, const auto& from) {
        if (from)
            into = from;
    };
    take(p.channel, file.channel);
    // model, modelCode and radioVersion are never taken from the file, so they always stay as
    // held.
    take(p.airRateCode, file.airRateCode);
    take(p.serialRate, file.serialRate);
    take(p.parity, file.parity);
    take(p.identity, file.identity);
    return p;
}

} // namespace rt
