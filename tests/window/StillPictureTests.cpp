// The picture that stands in a widget's place, on plain widgets: which of the
// two shows, where the keyboard goes back to, and that the picture asks for
// no room of its own.
#include "vcl/StillPicture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// A window with a host holding the widget (a line edit inside a frame), and
// a line edit of its own beside the host.
struct Window {
    Window() {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(host);
        column->addWidget(beside);
        auto* inner = new QVBoxLayout(widget);
        inner->addWidget(inside);
        window.resize(300, 200);
    }

    QWidget window;
    QWidget* host = new QWidget(&window);
    QWidget* widget = new QWidget(host);
    QLineEdit* inside = new QLineEdit(widget);
    QLineEdit* beside = new QLineEdit(&window);
};

QPixmap Filled(QSize size, Qt::GlobalColor colour) {
    QPixmap picture(size);
    picture.fill(colour);
    return picture;
}

TEST(StillPicture, TheKeyboardGoesBackToTheWidgetOnlyWhenThePictureTookItFromIt) {
    struct Case {
        const char* name;
        QWidget* (*focused)(Window&);
        bool widgetGetsIt;
    };
    const Case cases[] = {
        {"on the widget", [](Window& w) { return w.widget; }, true},
        {"on a widget inside it", [](Window& w) -> QWidget* { return w.inside; }, true},
        {"beside it", [](Window& w) -> QWidget* { return w.beside; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.widget->setFocusPolicy(Qt::StrongFocus);
        StillPicture still(*w.host, *w.widget);
        w.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
        QWidget* focused = c.focused(w);
        focused->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == focused; }));

        still.Show(Filled(QSize(40, 30), Qt::red));
        EXPECT_FALSE(w.widget->isVisible());
        auto* picture = w.host->findChild<QLabel*>();
        ASSERT_TRUE(picture);
        EXPECT_TRUE(picture->isVisible());
        EXPECT_FALSE(picture->pixmap().isNull());
        // Wherever the keyboard went meanwhile, the widget gets it back.
        w.beside->setFocus();

        still.Hide();
        EXPECT_TRUE(w.widget->isVisible());
        EXPECT_FALSE(picture->isVisible());
        EXPECT_TRUE(picture->pixmap().isNull()) << "the picture was kept";
        QWidget* expected = c.widgetGetsIt ? w.widget : w.beside;
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == expected; }))
            << "the keyboard is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }
}

TEST(StillPicture, AsksForNoRoomOfItsOwn) {
    Window w;
    StillPicture still(*w.host, *w.widget);
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    const QSize before = w.host->minimumSizeHint();
    still.Show(Filled(QSize(2000, 1500), Qt::blue));
    EXPECT_EQ(w.host->minimumSizeHint(), before);
    w.window.resize(200, 150);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.window.width() == 200 && w.window.height() == 150; }))
        << "the window stayed " << w.window.width() << "x" << w.window.height();
    EXPECT_LT(w.host->width(), 2000);
}

}  // namespace
