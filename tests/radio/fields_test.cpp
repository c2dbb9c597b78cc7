// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/language.h"
#include "radio/fields.h"
#include "radio/frames.h"
#include "serial/link.h"
#include "support/fake_link_view.h"
#include "support/fake_port.h"
#include "support/recording_dialogs.h"
#include "fake_views.h"

#include <gtest/gtest.h>

#include <vector>

using namespace rt;
using namespace rt::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes reply(const Bytes& body)
{
    Bytes f(body.size() + 4, 0);
    f[0] = 0x55;
    f[1] = 0xAA;
    std::copy(body.begin(), body.end(), f.begin() + 2);
    AppendChecksum(f);
    return f;
}

class FieldsTest : public ::testing::Test, public FieldsRig {
protected:

    bool decode(int step, const Bytes& b) { return fields.DecodeReadReply(step, b.data(), b.size()); }
    Bytes encode(int step)
    {
        Bytes buf(10, 0);
        std::copy(WriteTemplates[step].begin(), WriteTemplates[step].end(), buf.begin());
        if (!fields.EncodeWriteStep(step, buf))
            return {};
        buf.resize(buf[2] + 4u);
        return buf;
    }
};

} // namespace

TEST_F(FieldsTest, ModelReplyAcceptsOnlyTheReadableModels)
{
    view.panel0 = "ZEP3";
    struct Case {
        std::uint8_t model;
        bool accepted;
    };
    for (const Case c : {Case{1, true}, Case{2, true}, Case{3, true}, Case{10, true}, Case{16, true},
                         Case{0, false}, Case{4, false}, Case{5, false}, Case{15, false}, Case{17, false}}) {
        SCOPED_TRACE(int(c.model));
        view.editModelVer.clear();
        EXPECT_EQ(decode(0, reply({0x04, 0x27, c.model, 0x31})), c.accepted);
        EXPECT_EQ(fields.RadioModel, c.model);  // stored before it is judged
        EXPECT_EQ(fields.RadioVersion, 0x31);
        EXPECT_EQ(view.editModelVer, c.accepted ? "ZEP3" : "");
    }
}

TEST_F(FieldsTest, RepliesAreTakenAtFixedOffsetsWhateverTheirCommandByte)
{
    // The decoder reads the fields; telling a reply to another query apart is the engine's part.
    EXPECT_TRUE(decode(1, reply({0x03, 0x23, 0x04})));
    EXPECT_EQ(fields.RadioAirRate, 4);
    EXPECT_TRUE(decode(2, reply({0x03, 0x26, 0x07})));
    EXPECT_EQ(fields.RadioChannel, 7);
    EXPECT_TRUE(decode(3, reply({0x05, 0x26, 0x12, 0x34, 0x56})));
    EXPECT_EQ(fields.RadioId, (std::array<std::uint8_t, 3>{0x12, 0x34, 0x56}));

    // A broken frame is refused and stores nothing.
    Bytes bad = reply({0x03, 0x24, 0x09});
    bad.back() ^= 1;
    EXPECT_FALSE(decode(2, bad));
    EXPECT_EQ(fields.RadioChannel, 7);
    Bytes stray{0x00};
    const Bytes good = reply({0x03, 0x24, 0x09});
    stray.insert(stray.end(), good.begin(), good.end());
    EXPECT_FALSE(decode(2, stray));
}

TEST_F(FieldsTest, ShowReadValuesShowsWhatTheRadioHoldsWithoutChangingIt)
{
    struct Case {
        std::uint8_t channel, air;
        Bytes id;
        int chnnIndex, chnnExtra, airIndex, airExtra;
        const char* idText;
    };
    const Case cases[] = {
        {3, 4, {0x12, 0x34, 0x56}, 2, -1, 4, -1, "123456"},
        {8, 0, {0x99, 0x99, 0x99}, 7, -1, 0, -1, "999999"},
        {0, 0, {0x9A, 0x00, 0x99}, 8, 0, 0, -1, "9A0099"},      // channel 0 has an item of its own
        {200, 7, {0x00, 0x00, 0x01}, 8, 200, 5, 7, "000001"},   // past the lists: shown, not replaced by 1
        {9, 5, {0x1A, 0x23, 0x4F}, 8, 9, 5, 5, "1A234F"},       // digits that are not decimal shown as they are
        {255, 255, {0xFF, 0xFF, 0xFF}, 8, 255, 5, 255, "FFFFFF"},
        {1, 1, {0x00, 0x00, 0x00}, 0, -1, 1, -1, "000000"},     // a listed value again: the extra item goes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idText);
        ASSERT_TRUE(decode(1, reply({0x03, 0x23, c.air})));
        ASSERT_TRUE(decode(2, reply({0x03, 0x24, c.channel})));
        ASSERT_TRUE(decode(3, reply({0x05, 0x26, c.id[0], c.id[1], c.id[2]})));
        fields.ShowReadValues();
        EXPECT_EQ(view.chnn, c.chnnIndex);
        EXPECT_EQ(view.chnnExtraValue, c.chnnExtra);
        EXPECT_EQ(view.airBaud, c.airIndex);
        EXPECT_EQ(view.airExtraValue, c.airExtra);
        EXPECT_EQ(view.editId, c.idText);
        EXPECT_EQ(fields.RadioChannel, c.channel);
        EXPECT_EQ(fields.RadioAirRate, c.air);
        // Written back untouched: exactly the values read, the identity's bytes included, decimal or not.
        EXPECT_EQ(encode(0)[5], c.air);
        EXPECT_EQ(encode(2)[4], c.channel);
        const Bytes idFrame = encode(1);
        ASSERT_EQ(idFrame.size(), 9u);
        EXPECT_EQ(Bytes(idFrame.begin() + 4, idFrame.begin() + 7), Bytes(c.id.begin(), c.id.end()));
        EXPECT_TRUE(fields.IdUntouchedSinceShown());
        // Typed, it must be six digits again.
        view.editId = c.idText + QStringLiteral("0");
        EXPECT_TRUE(encode(1).empty());
        view.editId = c.idText;
    }
}

TEST_F(FieldsTest, SerialRateAndParityShownAreTheLinksAtWhichTheRadioAnswered)
{
    link.BaudIdx = 2;
    link.ParityIdx = 1;
    fields.ShowReadValues();
    EXPECT_EQ(view.radioSerBaud, 2);
    EXPECT_EQ(view.radioParity, 1);
}

TEST_F(FieldsTest, WriteFramesFromControls)
{
    struct Case {
        QString id;
        int chnn, air, serBaud, parity;
        Bytes air0, id1, chnn2, ser3;
    };
    const Case cases[] = {
        {"123456", 2, 2, 3, 2,
         {0x55, 0xAA, 0x04, 0x20, 0x05, 0x02, 0x00, 0x2B},
         {0x55, 0xAA, 0x05, 0x32, 0x12, 0x34, 0x56, 0x00, 0xD3},
         {0x55, 0xAA, 0x06, 0x07, 0x03, 0x00, 0x00, 0x00, 0x00, 0x10},
         {0x55, 0xAA, 0x03, 0x28, 0x33, 0x00, 0x5E}},  // 2400 even
        {"000099", 8, 4, 3, 0,
         {0x55, 0xAA, 0x04, 0x20, 0x05, 0x04, 0x00, 0x2D},
         {0x55, 0xAA, 0x05, 0x32, 0x00, 0x00, 0x99, 0x00, 0xD0},
         {0x55, 0xAA, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D},  // the extra item: channel 0
         {0x55, 0xAA, 0x03, 0x28, 0x03, 0x00, 0x2E}},  // 2400 no parity
        {"987654", 7, 0, 0, 1,
         {0x55, 0xAA, 0x04, 0x20, 0x05, 0x00, 0x00, 0x29},
         {0x55, 0xAA, 0x05, 0x32, 0x98, 0x76, 0x54, 0x01, 0x99},
         {0x55, 0xAA, 0x06, 0x07, 0x08, 0x00, 0x00, 0x00, 0x00, 0x15},
         {0x55, 0xAA, 0x03, 0x28, 0x20, 0x00, 0x4B}},  // 19200 odd
        {"000000", 0, 1, 1, 2,
         {0x55, 0xAA, 0x04, 0x20, 0x05, 0x01, 0x00, 0x2A},
         {0x55, 0xAA, 0x05, 0x32, 0x00, 0x00, 0x00, 0x00, 0x37},
         {0x55, 0xAA, 0x06, 0x07, 0x01, 0x00, 0x00, 0x00, 0x00, 0x0E},
         {0x55, 0xAA, 0x03, 0x28, 0x31, 0x00, 0x5C}},  // 9600 even
    };
    view.chnnExtraValue = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        view.editId = c.id;
        view.chnn = c.chnn;
        view.airBaud = c.air;
        view.radioSerBaud = c.serBaud;
        view.radioParity = c.parity;
        EXPECT_EQ(encode(0), c.air0);
        EXPECT_EQ(encode(1), c.id1);
        EXPECT_EQ(encode(2), c.chnn2);
        EXPECT_EQ(encode(3), c.ser3);
    }
}

TEST_F(FieldsTest, IdentityReadBackIsWrittenUnchanged)
{
    ASSERT_TRUE(decode(3, reply({0x05, 0x26, 0x12, 0x34, 0x56})));
    fields.ShowReadValues();
    EXPECT_EQ(encode(1), (Bytes{0x55, 0xAA, 0x05, 0x32, 0x12, 0x34, 0x56, 0x00, 0xD3}));
}

TEST_F(FieldsTest, WhatTheWindowDoesNotHoldIsNeitherInventedNorGuessed)
{
    view.editId = "123456";
    view.chnn = view.airBaud = view.radioSerBaud = view.radioParity = -1;
    // Air rate and channel: the radio's present values when the write found them, else no frame.
    EXPECT_TRUE(encode(0).empty());
    EXPECT_TRUE(encode(2).empty());
    fields.KeptAirRate = 9;
    fields.KeptChannel = 0;
    EXPECT_EQ(encode(0)[5], 9);
    EXPECT_EQ(encode(2)[4], 0);
    // Serial rate and parity: each from the link where its list has no selection, so that the frame
    // and the port's follow-up name the same line.
    struct Case {
        int serBaud, parity;
        std::uint8_t linkBaud, linkParity;
        std::uint8_t code;
    };
    const Case cases[] = {
        {-1, 1, 2, 0, 0x22}, {-1, -1, 2, 2, 0x32}, {3, -1, 0, 1, 0x23}, {-1, -1, 255, 7, 0x01}, {6, 0, 1, 2, 0x06},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.serBaud << "/" << c.parity);
        view.radioSerBaud = c.serBaud;
        view.radioParity = c.parity;
        link.BaudIdx = c.linkBaud;
        link.ParityIdx = c.linkParity;
        EXPECT_EQ(encode(3)[4], c.code);
        EXPECT_EQ(SerialCode(fields.SerialValue()), c.code);
        EXPECT_EQ(SerialFromCode(c.code), fields.SerialValue());
    }
}

TEST_F(FieldsTest, IdentityFrameIsBuiltOnlyFromSixDecimalDigits)
{
    for (const QString& t : {QString(), QString("12345"), QString("1"), QString("1A3456"), QString("12345 ")}) {
        view.editId = t;
        Bytes buf(10, 0);
        std::copy(WriteTemplates[1].begin(), WriteTemplates[1].end(), buf.begin());
        EXPECT_FALSE(fields.EncodeWriteStep(1, buf)) << t.toStdString();
    }
}

TEST(IdText, TwoHexadecimalDigitsAByte)
{
    EXPECT_EQ(IdText({0x12, 0x34, 0x56}), "123456");
    EXPECT_EQ(IdText({0x00, 0x0A, 0xFF}), "000AFF");
    EXPECT_EQ(ParseId("123456"), (RadioIdBytes{0x12, 0x34, 0x56}));
    EXPECT_FALSE(ParseId("12345A").has_value());
}

TEST(IdCheck, ExactlySixDigits)
{
    EXPECT_TRUE(IsSixDigitId("123456"));
    EXPECT_TRUE(IsSixDigitId("000000"));
    for (const char* bad : {"", "12345", "1234567", "12 456", "12345a", "      ", "１２３４５６"})
        EXPECT_FALSE(IsSixDigitId(QString::fromUtf8(bad))) << bad;
}
