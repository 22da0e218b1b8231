#include "common/desktop/translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Qt's own buttons speak Japanese on a Japanese desktop (the translations come with Debian's
// qt6-translations-l10n, which scripts/install-deps installs).
TEST(QtTranslations, JapaneseButtons) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    ASSERT_TRUE(LoadQtTranslations());
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    QLocale::setDefault(before);
}

} // namespace
