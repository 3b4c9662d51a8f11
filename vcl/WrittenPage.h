// The bytes of a page written into the HTML view, as its engine reads them:
// for the library's own sources and its tests.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <algorithm>
#include <atomic>
#include <functional>

// A written document's bytes as the engine reads them, which it does on a
// thread of its own. Once it has had the first part, firstRead runs on the
// UI thread, after the read has returned, so that what it does keeps no byte
// from the engine that it is waiting for. A page held back gives the engine
// its first part only, until Release: the engine then draws its first
// screen from that part at once, where with the whole page at hand its page
// process often parses and lays out far more before it draws anything.
class WrittenPage : public QIODevice {
public:
    // bytes to be read; held back to the first part or not; firstRead, when
    // given, runs on the thread this object belongs to.
    WrittenPage(QByteArray bytes, bool holdBack, std::function<void()> firstRead);

    static constexpr qint64 FirstPart = 64 * 1024;

    bool isSequential() const override { return true; }
    // The end is the end of the page, not of the part that may be read now.
    bool atEnd() const override { return at_ >= bytes_.size() && QIODevice::bytesAvailable() == 0; }
    qint64 bytesAvailable() const override { return Readable() - at_ + QIODevice::bytesAvailable(); }

    // The engine may read the rest. Called on the UI thread.
    void Release();

protected:
    qint64 readData(char* data, qint64 size) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 Readable() const { return held_ ? std::min<qint64>(bytes_.size(), FirstPart) : bytes_.size(); }

    const QByteArray bytes_;
    // How far the engine has read; its reading thread's alone.
    qint64 at_ = 0;
    std::atomic<bool> held_;
    std::function<void()> firstRead_;
};
