/*
 * Feeds a written page to its reader, up to the limit that Readable sets, and lets the rest
 * through once released.
 */
#include "vcl/WrittenPage.h"

#include <QTimer>
#include <algorithm>
#include <cstring>
#include <utility>

WrittenPage::WrittenPage(QByteArray bytes, bool holdBack, std::function<void()> firstRead)
    : bytes_(std::move(bytes)), held_(holdBack), firstRead_(std::move(firstRead)) {
    open(QIODevice::ReadOnly);
}

void WrittenPage::Release() {
    if (held_.exchange(false)) emit readyRead();
}

qint64 WrittenPage::readData(char* data, qint64 size) {
    if (at_ >= bytes_.size()) return -1;
    // At the end of a held part this gives 0, not -1, since more is to come.
    const qint64 read = std::min(size, Readable() - at_);
    std::memcpy(data, bytes_.constData() + at_, static_cast<std::size_t>(read));
    at_ += read;
    if (read > 0 && firstRead_) QTimer::singleShot(0, this, std::exchange(firstRead_, nullptr));
    return read;
}
