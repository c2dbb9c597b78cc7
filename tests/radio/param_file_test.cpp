// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter file: what good files yield, that bad ones are refused naming the key and the value
// in both languages, that whatever is written reads back, and how a file is applied to a radio.
#include "radio/param_file.h"

#include "core/language.h"
#include "radio/fields.h"
#include "serial/link.h"
#include "support/fake_link_view.h"
#include "support/fake_port.h"
#include "support/qstring_print.h"
#include "support/recording_dialogs.h"
#include "fake_views.h"

#include "param_print.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace rt;
using namespace rt::test;

namespace {

// Language{1} gives English messages and Language{0} Chinese, as the error checks below expect.
const Language English{1};
const Language Chinese{0};

// A file of this format: the two keys every file has, then `rest` (a JSON fragment, may be empty).
QByteArray File(const std::string& rest)
{
    std::string text = R"({"format": "radiotool-parameters", "version": 1)";
    if (!rest.empty())
        text += ", " + rest;
    return QByteArray::fromStdString(text + "}");
}

// This sets one optional field through a member pointer and leaves the rest absent. V is a
// separate parameter so that a plain 7 can fill a std::optional<std::uint8_t>.
template <typename T, typename V>
RadioParameters Only(std::optional<T> RadioParameters::*field, V value)
{
    RadioParameters p;
    p.*field = value;
    return p;
}

// This looks only at the CJK Unified Ideographs block, U+4E00 to U+9FFF. Full-width punctuation
// alone does not count as Chinese.
bool HasChinese(const QString& s)
{
    for (const QChar c : s) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

} // namespace

TEST(ParamFileTest, GoodFilesYieldWhatTheyNameAndNothingElse)
{
    // 4800 maps to air rate code 2, 9600 to serial rate index 1 and "even" to parity 2. The
    // identity "200001" maps to the bytes 0x20 0x00 0x01.
    RadioParameters full;
    full.channel = 7;
    full.airRateCode = 2;
    full.serialRate = 1;
    full.parity = 2;
    full.identity = RadioIdBytes{0x20, 0x00, 0x01};
    // The matching case below lists its keys in reverse order, so key order in a file must not
    // matter. 49 is 0x31.
    RadioParameters fromRadio = full;
    fromRadio.model = QStringLiteral("ZEP3");
    fromRadio.modelCode = 3;
    fromRadio.radioVersion = 0x31;
    // 300 is serial index 6 and "odd" is parity 1.
    RadioParameters serialBoth;
    serialBoth.serialRate = 6;
    serialBoth.parity = 1;

    struct Case {
        QByteArray json;
        RadioParameters yields;
    };
    // The cases show that 7.0, 7e0 and a version of 1.0 read as whole numbers, and that a
    // byte-order mark and free whitespace are skipped. Off-list air codes come as "air_rate": null
    // with "air_rate_code", or as "air_rate_code" alone, even for a listed code such as 2.
    const Case cases[] = {
        {File(""), {}},
        {R"({"format": "radiotool-parameters", "version": 1, "channel": 7, "air_rate": 4800,
             "serial_rate": 9600, "parity": "even", "identity": "200001"})",
         full},
        {R"({"identity": "200001", "parity": "even", "serial_rate": 9600, "air_rate": 4800, "channel": 7,
             "version": 1, "format": "radiotool-parameters", "model": "ZEP3", "model_code": 3, "radio_version": 49})",
         fromRadio},
        // A byte-order mark, as some editors write one.
        {"\xEF\xBB\xBF" + File(R"("channel": 7)"), Only(&RadioParameters::channel, 7)},
        {File(R"("channel": 0)"), Only(&RadioParameters::channel, 0)},
        {File(R"("channel": 1)"), Only(&RadioParameters::channel, 1)},
        {File(R"("channel": 9)"), Only(&RadioParameters::channel, 9)},
        {File(R"("channel": 255)"), Only(&RadioParameters::channel, 255)},
        {File(R"("channel": 7.0)"), Only(&RadioParameters::channel, 7)},
        {File(R"("channel": 7e0)"), Only(&RadioParameters::channel, 7)},
        {File(R"("air_rate": 19200)"), Only(&RadioParameters::airRateCode, 0)},
        {File(R"("air_rate": 9600)"), Only(&RadioParameters::airRateCode, 1)},
        {File(R"("air_rate": 2400)"), Only(&RadioParameters::airRateCode, 3)},
        {File(R"("air_rate": 1200)"), Only(&RadioParameters::airRateCode, 4)},
        {File(R"("air_rate": null, "air_rate_code": 5)"), Only(&RadioParameters::airRateCode, 5)},
        {File(R"("air_rate": null, "air_rate_code": 255)"), Only(&RadioParameters::airRateCode, 255)},
        {File(R"("air_rate_code": 200)"), Only(&RadioParameters::airRateCode, 200)},
        {File(R"("air_rate_code": 2)"), Only(&RadioParameters::airRateCode, 2)},
        {File(R"("serial_rate": 19200)"), Only(&RadioParameters::serialRate, 0)},
        {File(R"("serial_rate": 600)"), Only(&RadioParameters::serialRate, 5)},
        {File(R"("serial_rate": 300, "parity": "odd")"), serialBoth},
        {File(R"("parity": "none")"), Only(&RadioParameters::parity, 0)},
        {File(R"("parity": "odd")"), Only(&RadioParameters::parity, 1)},
        {File(R"("identity": "000000")"), Only(&RadioParameters::identity, RadioIdBytes{0, 0, 0})},
        {File(R"("identity": "999999")"), Only(&RadioParameters::identity, RadioIdBytes{0x99, 0x99, 0x99})},
        {File(R"("model": "")"), Only(&RadioParameters::model, QString())},
        {File(R"("model": "ZEP\u00e9\"")"), Only(&RadioParameters::model, QStringLiteral(u"ZEP\u00e9\""))},
        {File(R"("model_code": 0, "radio_version": 255)"),
         [] {
             // Only can set just one field, so the two fields of this case are built by hand.
             RadioParameters p;
             p.modelCode = 0;
             p.radioVersion = 255;
             return p;
         }()},
        {R"({"format":"radiotool-parameters","version":1.0,"channel":3})", Only(&RadioParameters::channel, 3)},
        {"\n\t{ \"version\" : 1 ,\r\n \"format\" : \"radiotool-parameters\" }\n\n", {}},
    };
    // Success means both an empty error and parameters equal to exactly what the file names, with
    // nothing else present.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        const ParameterFileResult r = ReadParameterFile(c.json, English);
        EXPECT_EQ(r.error, QString());
        ASSERT_TRUE(r.parameters.has_value());
        EXPECT_EQ(*r.parameters, c.yields);
    }
}

TEST(ParamFileTest, BadFilesAreRefusedNamingTheKeyAndTheValueInBothLanguages)
{
    // Each listed text must appear in both messages. A trailing blank stands for the punctuation
    // that ends a value.
    struct Case {
        QByteArray json;
        std::vector<const char*> named;  // what the message says in either language
    };
    // Values are quoted back as JSON: 1e300 as 1e+300, and nested values compactly, such as
    // [4800,9600] and {"bits":9600}. Naming both "air_rate" 4800 and "air_rate_code" 7 is refused
    // naming both keys.
    const Case cases[] = {
        // Not this format, or a version this program does not read.
        {R"({"version": 1, "channel": 7})", {"\"format\""}},
        {R"({"format": "radiotool-settings", "version": 1})", {"\"format\"", "\"radiotool-settings\""}},
        {R"({"format": 1, "version": 1})", {"\"format\"", ": 1 "}},
        {R"({"format": "radiotool-parameters"})", {"\"version\""}},
        {R"({"format": "radiotool-parameters", "version": 2})", {"\"version\"", ": 2 "}},
        {R"({"format": "radiotool-parameters", "version": 1e300})", {"\"version\"", "1e+300"}},
        {R"({"format": "radiotool-parameters", "version": 0})", {"\"version\"", ": 0 "}},
        {R"({"format": "radiotool-parameters", "version": 1.5})", {"\"version\"", "1.5"}},
        {R"({"format": "radiotool-parameters", "version": "1"})", {"\"version\"", "\"1\""}},
        {R"({"format": "radiotool-parameters", "version": null})", {"\"version\"", "null"}},
        // Values off their lists, out of range or of the wrong type.
        {File(R"("channel": "7")"), {"\"channel\"", "\"7\""}},
        {File(R"("channel": 7.5)"), {"\"channel\"", "7.5"}},
        {File(R"("channel": true)"), {"\"channel\"", "true"}},
        {File(R"("channel": null)"), {"\"channel\"", "null"}},
        {File(R"("channel": -1)"), {"\"channel\"", "-1"}},
        {File(R"("channel": 256)"), {"\"channel\"", "256"}},
        {File(R"("channel": [7])"), {"\"channel\"", "[7]"}},
        {File(R"("air_rate": 4000)"), {"\"air_rate\"", "4000"}},
        {File(R"("air_rate": "4800")"), {"\"air_rate\"", "\"4800\""}},
        {File(R"("air_rate": 600)"), {"\"air_rate\"", "600"}},
        {File(R"("air_rate": null)"), {"\"air_rate\"", "null"}},
        {File(R"("air_rate_code": 256)"), {"\"air_rate_code\"", "256"}},
        {File(R"("air_rate_code": "7")"), {"\"air_rate_code\"", "\"7\""}},
        {File(R"("air_rate": 4800, "air_rate_code": 7)"), {"\"air_rate_code\"", "7", "\"air_rate\"", "4800"}},
        {File(R"("serial_rate": 115200)"), {"\"serial_rate\"", "115200"}},
        {File(R"("serial_rate": 9600.5)"), {"\"serial_rate\"", "9600.5"}},
        {File(R"("serial_rate": {"bits": 9600})"), {"\"serial_rate\"", R"({"bits":9600})"}},
        {File(R"("parity": "NONE")"), {"\"parity\"", "\"NONE\""}},
        {File(R"("parity": "mark")"), {"\"parity\"", "\"mark\""}},
        {File(R"("parity": 0)"), {"\"parity\"", ": 0 "}},
        {File(R"("identity": 200001)"), {"\"identity\"", ": 200001 "}},
        {File(R"("identity": "20001")"), {"\"identity\"", "\"20001\""}},
        {File(R"("identity": "2000011")"), {"\"identity\"", "\"2000011\""}},
        {File(R"("identity": "1A3456")"), {"\"identity\"", "\"1A3456\""}},
        {File(R"("identity": " 200001")"), {"\"identity\"", "\" 200001\""}},
        {File("\"identity\": \"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94\xEF\xBC\x95\xEF\xBC\x96\""),
         {"\"identity\"", "\"\xEF\xBC\x91\xEF\xBC\x92"}},
        {File(R"("model": 3)"), {"\"model\"", ": 3 "}},
        {File(R"("model_code": "3")"), {"\"model_code\"", "\"3\""}},
        {File(R"("radio_version": 256)"), {"\"radio_version\"", "256"}},
        {File(R"("radio_version": -1)"), {"\"radio_version\"", "-1"}},
        // Keys the format does not have.
        {File(R"("Channel": 7)"), {"\"Channel\"", "7"}},
        {File(R"("air_rates": [4800, 9600])"), {"\"air_rates\"", "[4800,9600]"}},
        {File(R"("": "")"), {"\"\"", "\"\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        const ParameterFileResult en = ReadParameterFile(c.json, English);
        const ParameterFileResult zh = ReadParameterFile(c.json, Chinese);
        EXPECT_FALSE(en.parameters.has_value());
        EXPECT_FALSE(zh.parameters.has_value());
        // The two languages must give different text, so a message left untranslated fails here.
        EXPECT_NE(en.error, zh.error);
        EXPECT_FALSE(HasChinese(en.error)) << en.error.toStdString();
        EXPECT_TRUE(HasChinese(zh.error)) << zh.error.toStdString();
        for (const char* named : c.named) {
            // Chinese text puts full-width punctuation after a value; a blank stands for either.
            const QString text = QString::fromUtf8(named);
            EXPECT_TRUE(en.error.contains(text)) << en.error.toStdString() << "\nlacks " << named;
            // English puts a blank after a value and Chinese puts full-width punctuation. So ": 1
            // " must match exactly in English, while the Chinese check drops the blank and looks
            // for ": 1".
            const QString trimmed = text.endsWith(QLatin1Char(' ')) ? text.chopped(1) : text;
            EXPECT_TRUE(zh.error.contains(trimmed)) << zh.error.toStdString() << "\nlacks " << named;
        }
    }
}

TEST(ParamFileTest, TextThatIsNotOneJsonObjectIsRefusedNamingWhereTheParserStopped)
{
    struct Case {
        QByteArray json;
        const char* en;  // what each language's message says
        const char* zh;
    };
    // The offset is where the parser stopped, counted in bytes: three blanks give 3, and a bare 7
    // gives 1. A top-level array is refused by name instead.
    const Case cases[] = {
        {"", "offset 0", "偏移 0 处"},
        {"   ", "offset 3", "偏移 3 处"},
        {"7", "offset 1", "偏移 1 处"},
        {R"({"format": "radiotool-parameters", "version": 1, "channel": 7)", "offset 61", "偏移 61 处"},
        {R"({"format": "radiotool-parameters" "version": 1})", "offset 35", "偏移 35 处"},
        {R"({"format": "radiotool-parameters", "version": 1} x)", "offset 49", "偏移 49 处"},
        {"{\"format\": \"\xFF\"}", "offset 12", "偏移 12 处"},
        // Offsets count from the start of the file, a byte-order mark included: Qt says 2 without it.
        {"\xEF\xBB\xBF{,}", "offset 5", "偏移 5 处"},
        {R"([{"format": "radiotool-parameters", "version": 1}])", "JSON array", "JSON 数组"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        const ParameterFileResult en = ReadParameterFile(c.json, English);
        const ParameterFileResult zh = ReadParameterFile(c.json, Chinese);
        EXPECT_FALSE(en.parameters.has_value());
        EXPECT_FALSE(zh.parameters.has_value());
        EXPECT_TRUE(en.error.contains(QString::fromUtf8(c.en))) << en.error.toStdString();
        EXPECT_TRUE(zh.error.contains(QString::fromUtf8(c.zh))) << zh.error.toStdString();
        // Only the English message is checked for the absence of Chinese. The Chinese one is
        // checked by its expected text above.
        EXPECT_FALSE(HasChinese(en.error)) << en.error.toStdString();
    }
}

TEST(ParamFileTest, EveryFaultOfAFileIsListedALineEachInAFixedOrder)
{
    // There are four faults here: unknown "zzz" and "aaa", the five-digits-short identity "12",
    // and channel 300. The parity "odd" is valid, so it adds no line.
    const QByteArray json = File(R"("zzz": 1, "identity": "12", "channel": 300, "parity": "odd", "aaa": 2)");
    const ParameterFileResult r = ReadParameterFile(json, English);
    EXPECT_FALSE(r.parameters.has_value());
    const QStringList lines = r.error.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << r.error.toStdString();
    // Value faults come in the order the written file puts its keys, so channel comes before
    // identity, whatever order the file has. Unknown keys follow, "aaa" before "zzz" even though
    // the file names "zzz" first.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("\"channel\": 300 ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\"identity\": \"12\" ")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("\"aaa\"")));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("\"zzz\"")));
    // A newer version is the one fault told: its keys may be new ones.
    const ParameterFileResult newer =
        ReadParameterFile(R"({"format": "radiotool-parameters", "version": 2, "squelch": 3})", English);
    // A version 2 file is refused only for its version. Its unknown "squelch" is not reported,
    // since a newer format may define it.
    EXPECT_FALSE(newer.error.contains(QStringLiteral("squelch"))) << newer.error.toStdString();
    EXPECT_TRUE(newer.error.contains(QStringLiteral("newer")));
}

TEST(ParamFileTest, TheWrittenFileHasItsKeysInAFixedOrderIndentedWithANewlineAtTheEnd)
{
    // The fields are assigned in reverse so that the expected output proves the key order comes
    // from the writer, not from assignment.
    RadioParameters p;
    p.identity = RadioIdBytes{0x20, 0x00, 0x01};
    p.parity = 2;
    p.serialRate = 1;
    p.airRateCode = 2;
    p.channel = 7;
    p.radioVersion = 0x31;
    p.modelCode = 3;
    p.model = QStringLiteral("ZEP3");
    EXPECT_EQ(WriteParameterFile(p).toStdString(), R"({
    "format": "radiotool-parameters",
    "version": 1,
    "model": "ZEP3",
    "model_code": 3,
    "radio_version": 49,
    "channel": 7,
    "air_rate": 4800,
    "serial_rate": 9600,
    "parity": "even",
    "identity": "200001"
}
)");
    // An off-list code is written as "air_rate": null followed by its raw code. ReadParameterFile
    // accepts exactly that pair.
    EXPECT_EQ(WriteParameterFile(Only(&RadioParameters::airRateCode, 9)).toStdString(), R"({
    "format": "radiotool-parameters",
    "version": 1,
    "air_rate": null,
    "air_rate_code": 9
}
)");
    // Empty parameters still give the two identifying keys.
    EXPECT_EQ(WriteParameterFile({}).toStdString(), R"({
    "format": "radiotool-parameters",
    "version": 1
}
)");
}

TEST(ParamFileTest, WhatIsWrittenReadsBackTheSame)
{
    // The fixed seed makes the random choices, and so any failing file, repeat from run to run.
    std::mt19937 random(20240611);
    // pick(n) gives a value from 0 to n-1.
    auto pick = [&](int n) { return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    // This packs two decimal digits into one byte: picks of 4 and 2 give 0x42.
    auto bcd = [&] { return static_cast<std::uint8_t>(pick(10) * 16 + pick(10)); };
    // The models cover quoting, escaping and non-ASCII text: an empty string, Chinese with a
    // quote, backslash, newline and tab, and a lone surrogate followed by a control character. The
    // round trip must keep each of them.
    const QString models[] = {QStringLiteral("ZEP3"), QString(), QStringLiteral("型号 \"x\"\\\n\t"),
                              QString(QChar(0xD800)) + QChar(0x1F)};
    for (int channel = 0; channel < 256; ++channel) {
        // The air code is offset by the channel. For example, channel 10 with airCode 51 gives
        // code 61, so listed and off-list codes meet many channels.
        for (int airCode = 0; airCode < 256; airCode += 51) {  // 0, 51, ..: listed and off-list codes
            RadioParameters p;
            p.channel = static_cast<std::uint8_t>(channel);
            p.airRateCode = static_cast<std::uint8_t>((airCode + channel) % 256);
            // Each of these is present three times in four. pick(7) and pick(3) stay within the
            // serial and parity lists, since indices 7 and 3 cannot be written.
            if (pick(4) != 0)
                p.serialRate = pick(7);
            if (pick(4) != 0)
                p.parity = pick(3);
            if (pick(4) != 0)
                p.identity = RadioIdBytes{bcd(), bcd(), bcd()};
            if (pick(2) != 0) {
                p.model = models[pick(4)];
                p.modelCode = pick(255);
                // The model code runs from 0 to 254 and the radio version from 1 to 255.
                p.radioVersion = static_cast<std::uint8_t>(pick(255) + 1);
            }
            const QByteArray file = WriteParameterFile(p);
            SCOPED_TRACE(file.toStdString());
            const ParameterFileResult back = ReadParameterFile(file, English);
            EXPECT_EQ(back.error, QString());
            EXPECT_EQ(back.parameters, p);
            // The null appears exactly when the code is past the listed rates. airRateCode is
            // always set in this loop, so the dereference holds.
            EXPECT_EQ(file.contains("\"air_rate\": null"), *p.airRateCode >= AirBaudItems);
        }
    }
    // Each parameter alone, too: a file may name any one without the others.
    for (const RadioParameters& p : {Only(&RadioParameters::channel, 0), Only(&RadioParameters::airRateCode, 4),
                                     Only(&RadioParameters::serialRate, 6), Only(&RadioParameters::parity, 0),
                                     Only(&RadioParameters::identity, RadioIdBytes{0x99, 0x00, 0x09})}) {
        EXPECT_EQ(ReadParameterFile(WriteParameterFile(p), English).parameters, p);
    }
}

TEST(ParamFileTest, WhatTheFormatCannotHoldIsLeftOutSoTheRestStillReads)
{
    struct Case {
        RadioParameters p;
        const char* leftOut;
    };
    // Nibbles A and F are not decimal digits, serial index 7 is past the last index, 6, and parity
    // 3 is past the last index, 2. None of these can be written.
    const Case cases[] = {
        {Only(&RadioParameters::identity, RadioIdBytes{0x1A, 0x34, 0x56}), "identity"},
        {Only(&RadioParameters::identity, RadioIdBytes{0x12, 0x34, 0xF0}), "identity"},
        {Only(&RadioParameters::serialRate, 7), "serial_rate"},
        {Only(&RadioParameters::parity, 3), "parity"},
    };
    for (const Case& c : cases) {
        RadioParameters p = c.p;
        // The channel gives the file something to keep, so the check shows that the rest still
        // reads back after the unwritable key is dropped.
        p.channel = 5;
        const QByteArray file = WriteParameterFile(p);
        SCOPED_TRACE(file.toStdString());
        EXPECT_FALSE(file.contains(c.leftOut));
        EXPECT_EQ(ReadParameterFile(file, English).parameters, Only(&RadioParameters::channel, 5));
    }
}

namespace {

class ParamFileFromRadioTest : public ::testing::Test, public FieldsRig {
protected:
    // A radio as a read stored it.
    RadioParameters held(std::uint8_t channel, std::uint8_t airRate, RadioIdBytes id)
    {
        store(channel, airRate, id);
        // SerialChoice{2, 1} becomes serial rate 2 and parity 1, as the next test checks.
        return ParametersFromRead(fields, SerialChoice{2, 1}, QStringLiteral("ZEP3"));
    }
};

} // namespace

TEST_F(ParamFileFromRadioTest, AReadRadioIsWrittenWithEverythingItHolds)
{
    const RadioParameters p = held(200, 9, {0x12, 0x34, 0x56});
    EXPECT_EQ(p.channel, 200);
    EXPECT_EQ(p.airRateCode, 9);
    EXPECT_EQ(p.serialRate, 2);
    EXPECT_EQ(p.parity, 1);
    EXPECT_EQ(p.identity, (RadioIdBytes{0x12, 0x34, 0x56}));
    EXPECT_EQ(p.model, QStringLiteral("ZEP3"));
    // The model code and radio version are not passed to held, so they follow from what store
    // records.
    EXPECT_EQ(p.modelCode, 3);
    EXPECT_EQ(p.radioVersion, 0x31);
    EXPECT_EQ(ReadParameterFile(WriteParameterFile(p), lang).parameters, p);
    // No model text shown: none in the file.
    EXPECT_FALSE(ParametersFromRead(fields, {}, QString()).model.has_value());
}

TEST_F(ParamFileFromRadioTest, ApplyingAFileChangesWhatItNamesAndKeepsTheRest)
{
    // The identity 1A3456 is on the radio, but no file can hold it.
    const RadioParameters radio = held(200, 9, {0x1A, 0x34, 0x56});

    // Read from this radio, the file leaves out the identity that is not six digits; applied back to
    // the radio, it changes nothing at all.
    const std::optional<RadioParameters> own = ReadParameterFile(WriteParameterFile(radio), lang).parameters;
    ASSERT_TRUE(own.has_value());
    EXPECT_FALSE(own->identity.has_value());
    // The file carries no identity, so the radio keeps its own, and every other value is the same
    // as the radio's.
    EXPECT_EQ(ApplyParameters(radio, *own), radio);

    const std::optional<RadioParameters> channelOnly = ReadParameterFile(File(R"("channel": 3)"), lang).parameters;
    ASSERT_TRUE(channelOnly.has_value());
    RadioParameters expected = radio;
    expected.channel = 3;
    EXPECT_EQ(ApplyParameters(radio, *channelOnly), expected);

    // Every parameter named; the model and versions another radio's file carries are not this radio's.
    const std::optional<RadioParameters> other =
        ReadParameterFile(File(R"("model": "ZEP1", "model_code": 1, "radio_version": 16, "channel": 0,
                                  "air_rate": 19200, "serial_rate": 300, "parity": "none", "identity": "200001")"),
                          lang)
            .parameters;
    ASSERT_TRUE(other.has_value());
    // The file's model, model code and radio version are ignored, so the radio keeps ZEP3, 3 and
    // 0x31. Serial rate 300 becomes index 6.
    const RadioParameters applied = ApplyParameters(radio, *other);
    EXPECT_EQ(applied.channel, 0);
    EXPECT_EQ(applied.airRateCode, 0);
    EXPECT_EQ(applied.serialRate, 6);
    EXPECT_EQ(applied.parity, 0);
    EXPECT_EQ(applied.identity, (RadioIdBytes{0x20, 0x00, 0x01}));
    EXPECT_EQ(applied.model, QStringLiteral("ZEP3"));
    EXPECT_EQ(applied.modelCode, 3);
    EXPECT_EQ(applied.radioVersion, 0x31);

    // The serial rate alone keeps the parity, and the parity alone keeps the rate.
    const RadioParameters rateOnly = ApplyParameters(radio, Only(&RadioParameters::serialRate, 0));
    EXPECT_EQ(rateOnly.serialRate, 0);
    EXPECT_EQ(rateOnly.parity, 1);
    const RadioParameters parityOnly = ApplyParameters(radio, Only(&RadioParameters::parity, 2));
    EXPECT_EQ(parityOnly.serialRate, 2);
    EXPECT_EQ(parityOnly.parity, 2);
}
