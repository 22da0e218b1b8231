// The same CardDAV account on two real servers (Radicale and Xandikos, both over TLS on
// loopback): the books found with 探す, one imported with 取り込み, and read again after the
// server changed, as PhonebookPull --update reads it: by sync-collection, only what changed.
#include "importer/session/bookcachefile.h"
#include "importer/session/bookupdate.h"
#include "testkit/files.h"
#include "testkit/radicale.h"
#include "testkit/samplecards.h"
#include "testkit/xandikos.h"
#include "tests/support/importerwindow.h"
#include "tests/support/require.h"
#include "tests/support/ringwatchnames.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

template <typename Server> class CardDavServers : public Sources {};

using Servers = ::testing::Types<RadicaleServer, XandikosServer>;
TYPED_TEST_SUITE(CardDavServers, Servers);

TYPED_TEST(CardDavServers, FoundImportedAndReadAgain) {
    RINGWATCH_REQUIRE_PEER(!TypeParam::Binary().isEmpty(), "the CardDAV server");
    TypeParam server;
    QString error;
    ASSERT_TRUE(StartWithBook(server, "work", "仕事",
                              {{"a.vcf", sample::Card("a", u"取引先 一郎", "03-5555-0001")},
                               {"b.vcf", sample::Card("b", u"Acme", "03-1234-0000")},
                               {"u.vcf", sample::Card("u", u"変わらない人", "0120-000-111")}},
                              &error))
        << error.toStdString();
    ImporterSettings settings = ImporterSettings::Load();
    settings.CaFile = server.caFile();
    {
        auto form = this->Open(settings);
        this->Choose(*form, 2);
        form->ServerEdit->setText(server.base());
        form->UserEdit->setText("taro");
        form->PasswordEdit->setText("app-Pa55");
        form->FindBooksButton->click();
        ASSERT_TRUE(WaitUntil([&] { return !form->Importing(); }, 20000));
        ASSERT_TRUE(this->errors.isEmpty()) << this->errors.join('\n').toStdString();
        const int work = form->BookBox->findText(QString::fromUtf16(u"仕事"));
        ASSERT_GE(work, 0) << form->BookBox->count() << " books";
        EXPECT_EQ(form->BookBox->itemData(work).toString(), server.collectionUrl("work"));
        form->BookBox->setCurrentIndex(work);
        this->Import(*form);
        ASSERT_TRUE(this->errors.isEmpty()) << this->errors.join('\n').toStdString();
    }
    EXPECT_EQ(NameRingWatchShows("0355550001"), QString::fromUtf16(u"取引先 一郎"));
    EXPECT_EQ(NameRingWatchShows("0312340000"), "Acme");

    // What the import kept for the next refresh: a sync token and the cards. The unchanged
    // card's kept copy is marked, so that a refresh that asks for it again would show.
    BookCache cache = LoadBookCache("taro", server.collectionUrl("work"));
    ASSERT_FALSE(cache.token.isEmpty()) << "the server's sync-collection was used";
    ASSERT_EQ(cache.cards.size(), 3);
    for (auto it = cache.cards.begin(); it != cache.cards.end(); ++it)
        if (it.key().endsWith("u.vcf"))
            *it = sample::Card("u", u"キャッシュの名前", "0120-000-111");
    ASSERT_TRUE(SaveBookCache("taro", server.collectionUrl("work"), cache));

    ASSERT_TRUE(server.PutCards("work",
                                {{"b.vcf", sample::Card("b", u"Acme Japan", "03-1234-0000")},
                                 {"c.vcf", sample::Card("c", u"新しい人", "06-1234-5678")}},
                                &error))
        << error.toStdString();
    ASSERT_TRUE(server.DeleteCard("work", "a.vcf", &error)) << error.toStdString();
    const BookUpdate update = UpdateBook("address.lst", settings);
    ASSERT_TRUE(update.ok) << update.line.toStdString();
    // Two changes on the server and the marked copy: three lines new, three gone.
    EXPECT_TRUE(update.line.contains(QString::fromUtf16(u"新しい行 3 件、なくなった行 3 件")))
        << update.line.toStdString();
    EXPECT_EQ(NameRingWatchShows("0312340000"), "Acme Japan");
    EXPECT_EQ(NameRingWatchShows("0612345678"), QString::fromUtf16(u"新しい人"));
    EXPECT_EQ(NameRingWatchShows("0355550001"), QString()) << "deleted on the server";
    EXPECT_EQ(NameRingWatchShows("0120000111"), QString::fromUtf16(u"キャッシュの名前"))
        << "only what changed was asked for";
    EXPECT_EQ(LoadBookCache("taro", server.collectionUrl("work")).cards.size(), 3);
}

} // namespace
