// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter controls to a parameter file and back: what the window holds becomes the file, a list
// with no selection stays out of it, and a loaded file changes only what it names.
#include "radio/param_commands.h"

#include "core/language.h"
#include "radio/fields.h"
#include "radio/param_file.h"
#include "serial/link.h"
#include "support/fake_link_view.h"
#include "support/fake_port.h"
#include "support/qstring_print.h"
#include "support/recording_dialogs.h"
#include "fake_views.h"

#include "param_print.h"

#include <gtest/gtest.h>

#include <functional>

using namespace rt;
using namespace rt::test;

namespace {

// FieldsRig supplies the fields, view, link and lang used below. The helpers put the controls in
// the state a read leaves, so each test can start from a known radio.
class ParamCommandsTest : public ::testing::Test, public FieldsRig {
protected:
    // The controls as a read of this radio leaves them.
    void read(std::uint8_t channel, std::uint8_t airRate, RadioIdBytes id)
    {
        // store records the values where a read would put them. The serial indices, model text and
        // ShowReadValues follow so that the controls hold what readValues expects: serial index 2
        // is 4800 and parity index 1 is odd.
        store(channel, airRate, id);
        link.BaudIdx = 2;
        link.ParityIdx = 1;
        view.panel0 = QStringLiteral("ZEP3");
        view.setEditModelVerText(view.panel0);
        // This comes last because it shows what store and the link settings above hold. Calling it
        // earlier would leave the controls out of step with them.
        fields.ShowReadValues();
    }

    // This is what ParametersFromWindow should give after read() with the same arguments. read()
    // sets no model code or radio version itself, so the 3 and 0x31 here follow from what store
    // records.
    static RadioParameters readValues(std::uint8_t channel, std::uint8_t airRate, RadioIdBytes id)
    {
        RadioParameters p;
        p.channel = channel;
        p.airRateCode = airRate;
        p.serialRate = 2;
        p.parity = 1;
        p.identity = id;
        p.model = QStringLiteral("ZEP3");
        p.modelCode = 3;
        // 0x31 is written to a file as "radio_version": 49.
        p.radioVersion = 0x31;
        return p;
    }
};

} // namespace

// Each case sets up the window its own way and names the parameters it should turn into.
// std::nullopt means the window holds text that no file could hold.
TEST_F(ParamCommandsTest, TheControlsBecomeTheFileAndWhatTheyLeaveEmptyStaysOut)
{
    using Setup = std::function<void()>;
    struct Case {
        const char* what;
        Setup setup;
        std::optional<RadioParameters> yields;
    };
    // Typing 654321 gives the bytes 0x65 0x43 0x21, two digits per byte. Channel index 4 is
    // channel 5, since the channel list starts at channel 1 with index 0.
    RadioParameters edited = readValues(5, 1, {0x65, 0x43, 0x21});
    edited.serialRate = 0;
    edited.parity = 2;
    // Without a read, only the two chosen lists count. Channel index 1 is channel 2, and serial
    // index 6 is 300. Everything else stays absent.
    RadioParameters listsOnly;
    listsOnly.channel = 2;
    listsOnly.serialRate = 6;
    // Channel 200 and air rate code 9 are on no list. The window shows them as extra items, and
    // they must come back as the same numbers.
    RadioParameters offList = readValues(200, 9, {0x12, 0x34, 0x56});
    // 0x1A is not two decimal digits, so this identity cannot be written as six digits.
    RadioParameters keptIdentity = readValues(3, 2, {0x1A, 0x34, 0x56});
    // The identity is reset so that it is absent rather than holding any bytes.
    RadioParameters clearedIdentity = readValues(3, 2, {});
    clearedIdentity.identity.reset();
    // With both serial lists at -1, neither the serial rate nor the parity is named.
    RadioParameters noSerial = readValues(3, 2, {0x12, 0x34, 0x56});
    noSerial.serialRate.reset();
    noSerial.parity.reset();

    // An untouched window yields empty parameters, not nullopt. An empty file is a valid file.
    const Case cases[] = {
        {"nothing read, nothing chosen", [] {}, RadioParameters{}},
        {"a read", [this] { read(3, 2, {0x12, 0x34, 0x56}); },
         readValues(3, 2, {0x12, 0x34, 0x56})},
        {"a read, then edits",
         [this] {
             read(3, 2, {0x12, 0x34, 0x56});
             view.setEditIdText("654321");
             view.selectComboChnn(4);
             view.selectComboAirBaud(1);
             view.selectComboRadioSerBaud(0);
             view.selectComboRadioParity(2);
         },
         edited},
        {"lists chosen by hand, no read",
         [this] {
             view.selectComboChnn(1);
             view.selectComboRadioSerBaud(6);
         },
         listsOnly},
        {"values off the lists, as their extra items", [this] { read(200, 9, {0x12, 0x34, 0x56}); },
         offList},
        {"serial lists emptied", [this] {
             read(3, 2, {0x12, 0x34, 0x56});
             view.selectComboRadioSerBaud(-1);
             view.selectComboRadioParity(-1);
         },
         noSerial},
        // The radio's own identity that is not six digits comes along; the file leaves it out.
        {"untouched identity that is not six digits", [this] { read(3, 2, {0x1A, 0x34, 0x56}); },
         keptIdentity},
        {"identity emptied", [this] {
             read(3, 2, {0x12, 0x34, 0x56});
             view.setEditIdText("");
         },
         clearedIdentity},
        // Typed text that no file could hold: nothing is saved.
        {"identity typed short", [this] { view.setEditIdText("123"); }, std::nullopt},
        {"identity that is not six digits, edited", [this] {
             read(3, 2, {0x1A, 0x34, 0x56});
             view.setEditIdText("1A3457");
         },
         std::nullopt},
    };
    // Each case gets a fresh view, and the shown identity is cleared. Without this, a case with no
    // read would inherit the identity an earlier case's read showed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view = FakeParamView{};
        fields.ShownId.reset();
        fields.ShownIdText.clear();
        c.setup();
        EXPECT_EQ(ParametersFromWindow(fields), c.yields);
    }
    // Written, the identity that is not six digits is left out.
    read(3, 2, {0x1A, 0x34, 0x56});
    // The dereference holds because the "untouched identity" case above yields a value.
    EXPECT_FALSE(WriteParameterFile(*ParametersFromWindow(fields)).contains("identity"));
}

TEST_F(ParamCommandsTest, AFileChangesTheControlsItNamesAndLeavesTheOthers)
{
    // Each case is a file fragment and the control state expected after ShowParameters loads it
    // onto a read of channel 200.
    struct Case {
        const char* json;  // the parameters after "format" and "version"
        // These are combo indices. chnnExtra and airExtra are the off-list values shown as an
        // extra item, with -1 meaning there is none. The extra channel sits at index 8, after
        // channels 1–8, and the extra air rate sits at index 5, after the five listed rates. So
        // "channel": 9 gives 8 and 9, and "air_rate_code": 7 gives 5 and 7. A listed channel, such
        // as 1 giving index 0, removes the extra item.
        int chnn, chnnExtra, airBaud, airExtra, serBaud, parity;
        const char* id;
    };
    // After a read of channel 200 (its extra item), air rate 2, 4800 O, identity 123456.
    const Case cases[] = {
        {"", 8, 200, 2, -1, 2, 1, "123456"},
        {R"("channel": 3)", 2, -1, 2, -1, 2, 1, "123456"},
        {R"("channel": 9)", 8, 9, 2, -1, 2, 1, "123456"},
        {R"("channel": 0)", 8, 0, 2, -1, 2, 1, "123456"},
        {R"("air_rate": 1200)", 8, 200, 4, -1, 2, 1, "123456"},
        {R"("air_rate": null, "air_rate_code": 7)", 8, 200, 5, 7, 2, 1, "123456"},
        {R"("serial_rate": 300)", 8, 200, 2, -1, 6, 1, "123456"},
        {R"("parity": "none")", 8, 200, 2, -1, 2, 0, "123456"},
        {R"("identity": "200001")", 8, 200, 2, -1, 2, 1, "200001"},
        {R"("model": "ZEP1", "model_code": 1, "radio_version": 16)", 8, 200, 2, -1, 2, 1, "123456"},
        {R"("channel": 1, "air_rate": 19200, "serial_rate": 19200, "parity": "even", "identity": "000000")", 0, -1, 0,
         -1, 0, 2, "000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        view = FakeParamView{};
        // Each load follows a fresh read, so a key the file leaves out must leave the read's value
        // in place.
        read(200, 2, {0x12, 0x34, 0x56});
        std::string json = R"({"format": "radiotool-parameters", "version": 1)";
        if (*c.json)
            json += std::string(", ") + c.json;
        const std::optional<RadioParameters> p = ReadParameterFile(QByteArray::fromStdString(json + "}"), lang).parameters;
        // The checks below dereference the result, so a refused file stops the case here.
        ASSERT_TRUE(p.has_value());
        // Only what the file names changes. The rows with an empty fragment or only model keys
        // leave every control as read.
        ShowParameters(fields, *p);
        EXPECT_EQ(view.chnn, c.chnn);
        EXPECT_EQ(view.chnnExtraValue, c.chnnExtra);
        EXPECT_EQ(view.airBaud, c.airBaud);
        EXPECT_EQ(view.airExtraValue, c.airExtra);
        EXPECT_EQ(view.radioSerBaud, c.serBaud);
        EXPECT_EQ(view.radioParity, c.parity);
        EXPECT_EQ(view.editId, c.id);
        // The model text on screen stays the radio's, even when the file names "ZEP1".
        EXPECT_EQ(view.editModelVer, "ZEP3");  // the radio's, whatever the file says
    }
}

// Channels 0, 9 and 255 are off the list and 4 is on it. Air codes 0 and 4 are listed, while 5 and
// 77 are past the five rates. So both listed and extra items must survive writing, reading and
// showing.
TEST_F(ParamCommandsTest, WhatIsSavedLoadsBackIntoEmptyControlsAsItWas)
{
    for (const std::uint8_t channel : {std::uint8_t{0}, std::uint8_t{4}, std::uint8_t{9}, std::uint8_t{255}}) {
        for (const std::uint8_t air : {std::uint8_t{0}, std::uint8_t{4}, std::uint8_t{5}, std::uint8_t{77}}) {
            SCOPED_TRACE(testing::Message() << "channel " << int(channel) << ", air rate " << int(air));
            view = FakeParamView{};
            read(channel, air, {0x98, 0x76, 0x54});
            const std::optional<RadioParameters> saved = ParametersFromWindow(fields);
            ASSERT_TRUE(saved.has_value());
            const std::optional<RadioParameters> file = ReadParameterFile(WriteParameterFile(*saved), lang).parameters;
            ASSERT_TRUE(file.has_value());

            // The view is emptied before loading, so ShowParameters must set every control itself
            // rather than leave the read's values standing.
            FakeParamView before = view;
            view = FakeParamView{};
            ShowParameters(fields, *file);
            EXPECT_EQ(view.chnn, before.chnn);
            EXPECT_EQ(view.chnnExtraValue, before.chnnExtraValue);
            EXPECT_EQ(view.airBaud, before.airBaud);
            EXPECT_EQ(view.airExtraValue, before.airExtraValue);
            EXPECT_EQ(view.radioSerBaud, before.radioSerBaud);
            EXPECT_EQ(view.radioParity, before.radioParity);
            EXPECT_EQ(view.editId, before.editId);
        }
    }
}

// Loading an identity, even one equal to the shown one, makes it count as the user's. Only a file
// without an identity leaves the radio's own identity untouched and still the one to send.
TEST_F(ParamCommandsTest, ALoadedIdentityIsTheUsersOwnEvenWhereItReadsAsTheOneShown)
{
    struct Case {
        RadioIdBytes shown;  // what the read showed
        // nullptr means the file names no identity.
        const char* loaded;  // the file's identity; none: the file names none
        bool untouched;
        RadioIdBytes sent;
    };
    const Case cases[] = {
        {{0x12, 0x34, 0x56}, "123456", false, {0x12, 0x34, 0x56}},
        {{0x12, 0x34, 0x56}, "654321", false, {0x65, 0x43, 0x21}},
        {{0x1A, 0x34, 0x56}, "200001", false, {0x20, 0x00, 0x01}},
        // A file without an identity leaves the radio's, also one that is not six digits, to be sent back.
        {{0x12, 0x34, 0x56}, nullptr, true, {0x12, 0x34, 0x56}},
        {{0x1A, 0x34, 0x56}, nullptr, true, {0x1A, 0x34, 0x56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << IdText(c.shown).toStdString() << " / " << (c.loaded ? c.loaded : "none"));
        view = FakeParamView{};
        read(3, 2, c.shown);
        // Right after a read, the identity must count as untouched, or the cases below would prove
        // nothing.
        ASSERT_TRUE(fields.IdUntouchedSinceShown());
        RadioParameters file;
        // The channel is set so the file names something even when it carries no identity.
        file.channel = 4;
        if (c.loaded)
            file.identity = ParseId(QString::fromLatin1(c.loaded));
        ShowParameters(fields, file);
        EXPECT_EQ(fields.IdUntouchedSinceShown(), c.untouched);
        // For an untouched 1A3456, the radio's own bytes are still what would be sent, even though
        // no file could carry them.
        EXPECT_EQ(fields.IdToWrite(), c.sent);
    }
}
