#include "vcl/ErrorBox.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTextBoundaryFinder>

#include "vcl/QtText.h"

namespace {

bool IsPathSeparator(QStringView cluster) { return cluster == u"/" || cluster == u"\\"; }

// The text as the box shows it: a word that holds a '/' or a '\' (a path)
// may break only after one of them. A word joiner stands between its other
// characters, a zero-width space after each separator; both are invisible.
QString BreakPathsAtSeparators(const QString& text) {
    QString shown;
    shown.reserve(text.size() * 2);
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i;
        while (end < text.size() && !text[end].isSpace()) ++end;
        const QString word = text.mid(i, end - i);
        if (!word.contains(QLatin1Char('/')) && !word.contains(QLatin1Char('\\'))) {
            shown += word;
        } else {
            QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, word);
            qsizetype start = 0;
            bool afterSeparator = false;
            for (qsizetype next = clusters.toNextBoundary(); next > start; next = clusters.toNextBoundary()) {
                const QStringView cluster = QStringView(word).mid(start, next - start);
                if (start > 0) shown += afterSeparator ? QChar(0x200B) : QChar(0x2060);
                shown += cluster;
                afterSeparator = IsPathSeparator(cluster);
                start = next;
            }
        }
        for (i = end; i < text.size() && text[i].isSpace(); ++i) shown += text[i];
    }
    return shown;
}

// Qt's message box with a copy key: Ctrl+C puts the caption, the text and
// the buttons on the clipboard between rules, ready to paste into a report.
class ErrorMessageBox : public QMessageBox {
public:
    ErrorMessageBox(const QString& title, const QString& text, QWidget* parent)
        : QMessageBox(QMessageBox::Critical, title, BreakPathsAtSeparators(text), QMessageBox::Ok, parent),
          plainText_(text) {
        setTextFormat(Qt::PlainText);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            const QString rule = QStringLiteral("---------------------------\n");
            QString buttons;
            for (QAbstractButton* b : this->buttons()) buttons += b->text().remove(QLatin1Char('&')) + QLatin1String("   ");
            QGuiApplication::clipboard()->setText(rule + windowTitle() + QLatin1Char('\n') + rule + plainText_ +
                                                  QLatin1Char('\n') + rule + buttons + QLatin1Char('\n') + rule);
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

private:
    QString plainText_;
};

}  // namespace

void ExecErrorBox(const AnsiString& caption, const AnsiString& text, QWidget* parent) {
    ErrorMessageBox box(ToQt(caption), ToQt(text), parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
