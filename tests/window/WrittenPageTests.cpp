// The bytes of a written page as the engine reads them: whole, in order, and
// held back to their first part until released.
#include "vcl/WrittenPage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <random>
#include <string>

#include "tests/support/BaseSeed.h"

namespace {

QByteArray PageOf(std::size_t size, std::mt19937& random) {
    QByteArray page(static_cast<qsizetype>(size), '\0');
    for (char& c : page) c = static_cast<char>(random());
    return page;
}

// Reads in pieces as the engine does, releasing after `releaseAfter` reads,
// and checks every step against what a reader of the page must see: while
// held, at most the first part, then nothing more (but not the end); once
// released, the rest; the end only after the last byte; readyRead once, on
// the release of a page that was held.
TEST(WrittenPage, GivesThePageWholeAndHoldsAllButItsFirstPartUntilReleased) {
    const unsigned seed = BaseSeed("WRITTEN_PAGE_SEED", std::random_device{}());
    std::mt19937 random(seed);
    constexpr std::size_t First = WrittenPage::FirstPart;
    const std::size_t sizes[] = {0, 1, First - 1, First, First + 1, 3 * First + 17};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (WRITTEN_PAGE_SEED), round " + std::to_string(round));
        const std::size_t size = round < 12 ? sizes[round % 6] : random() % (4 * First);
        const bool hold = round < 12 ? round >= 6 : random() % 2 == 0;
        const QByteArray page = PageOf(size, random);
        const int releaseAfter = static_cast<int>(random() % 6);
        WrittenPage device(page, hold, nullptr);
        int readyReads = 0;
        QObject::connect(&device, &QIODevice::readyRead, [&] { ++readyReads; });
        ASSERT_TRUE(device.isSequential());

        QByteArray got;
        bool released = !hold;
        for (int reads = 0; reads < 100000; ++reads) {
            if (!released && reads == releaseAfter) {
                device.Release();
                released = true;
            }
            const std::size_t readable = released ? size : std::min(size, First);
            ASSERT_EQ(device.atEnd(), static_cast<std::size_t>(got.size()) == size);
            ASSERT_EQ(device.bytesAvailable(), static_cast<qint64>(readable - static_cast<std::size_t>(got.size())));
            if (device.atEnd()) break;
            const qint64 want = 1 + static_cast<qint64>(random() % (First + First / 2));
            const QByteArray piece = device.read(want);
            ASSERT_LE(static_cast<std::size_t>(got.size() + piece.size()), readable);
            if (static_cast<std::size_t>(got.size()) < readable) ASSERT_FALSE(piece.isEmpty());
            got += piece;
        }
        EXPECT_TRUE(got == page) << "read " << got.size() << " of " << size << " bytes";
        EXPECT_EQ(device.read(1), QByteArray());
        device.Release();
        EXPECT_EQ(readyReads, hold ? 1 : 0);
    }
}

TEST(WrittenPage, SaysOnceAfterTheFirstReadThatThePageIsBeingRead) {
    int told = 0;
    WrittenPage device(QByteArray(3 * WrittenPage::FirstPart, 'x'), false, [&] { ++told; });
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 0);
    char buffer[100];
    ASSERT_EQ(device.read(buffer, sizeof buffer), 100);
    EXPECT_EQ(told, 0) << "told while the read was going on";
    ASSERT_TRUE(QTest::qWaitFor([&] { return told == 1; }, 5000));
    device.readAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
}

}  // namespace
