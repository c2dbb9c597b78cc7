#include "app/language/language.h"
#include "serial/link.h"
#include "support/fake_link_view.h"
#include "support/fake_port.h"
#include "support/recording_dialogs.h"

#include <gtest/gtest.h>

using namespace rt;
using namespace rt::test;

TEST(SerialLinkSmoke, StartsClosed)
{
    FakeOpener opener;
    RecordingDialogs dialogs;
    Language lang;
    SerialLink link(opener, dialogs, lang);
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(link.ReplyWait, 6);
}
