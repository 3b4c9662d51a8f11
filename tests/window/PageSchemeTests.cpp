// The addresses under which the HTML view's scheme serves its page: one of
// its own for each page and each new address, which the engine may escape
// as it likes, and the page's name at its end.
#include "vcl/PageScheme.h"

#include <gtest/gtest.h>

#include <QIODevice>
#include <QUrl>

#include "vcl/WrittenPage.h"

namespace {

TEST(PageScheme, EachPageAndEachNewAddressHasAnAddressOfItsOwn) {
    PageScheme scheme([](const QByteArray& page) -> QIODevice* { return new WrittenPage(page, false, nullptr); });
    EXPECT_FALSE(scheme.IsPage(QUrl("workbench://page/written"))) << "a page before the first";

    scheme.Serve("<p>one</p>", "/srv/site/模板 (3).htm");
    const QUrl first = scheme.Url();
    EXPECT_EQ(first.scheme(), QStringLiteral("workbench"));
    EXPECT_EQ(first.host(), QStringLiteral("page"));
    EXPECT_EQ(first.fileName(), QStringLiteral("模板 (3).htm"));
    EXPECT_TRUE(first.path().startsWith(QString::fromLatin1(scheme.Prefix())));
    EXPECT_EQ(scheme.Page(), QByteArray("<p>one</p>"));
    // A relative address of the page names a file of its folder.
    EXPECT_EQ(first.resolved(QUrl("pictures/a.png")).path(),
              QString::fromLatin1(scheme.Prefix()) + QStringLiteral("pictures/a.png"));

    struct Case {
        const char* name;
        QUrl url;
        bool page;
    };
    const QString at = QStringLiteral("workbench://page") + QString::fromLatin1(scheme.Prefix());
    const Case cases[] = {
        {"its address", first, true},
        // The view escapes all but the unreserved characters, the engine
        // leaves these as they are.
        {"its name's parentheses unescaped", QUrl(at + "%E6%A8%A1%E6%9D%BF%20(3).htm"), true},
        {"another host", QUrl("workbench://other" + first.path(QUrl::FullyEncoded)), false},
        {"another name", QUrl(at + "other.htm"), false},
        {"its name without the serial", QUrl("workbench://page/" + first.fileName(QUrl::FullyEncoded)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scheme.IsPage(c.url), c.page) << c.name << ": " << c.url.toString().toStdString();

    scheme.Readdress();
    EXPECT_NE(scheme.Url(), first);
    EXPECT_FALSE(scheme.IsPage(first)) << "the address before the new one";
    EXPECT_TRUE(scheme.IsPage(scheme.Url()));
    EXPECT_EQ(scheme.Url().fileName(), QStringLiteral("模板 (3).htm"));
    EXPECT_EQ(scheme.Page(), QByteArray("<p>one</p>"));

    const QUrl second = scheme.Url();
    const QByteArray secondFiles = scheme.Prefix();
    scheme.Serve("<p>two</p>", "");
    EXPECT_NE(scheme.Url(), second);
    EXPECT_NE(scheme.Prefix(), secondFiles) << "the files of the page before are still found";
    EXPECT_FALSE(scheme.IsPage(second)) << "the page before";
    EXPECT_EQ(scheme.Url().fileName(), QStringLiteral("written")) << "a page that stands for no file";
    EXPECT_EQ(scheme.Page(), QByteArray("<p>two</p>"));
}

}  // namespace
