#include "vcl/DesktopOpen.h"

#include <QProcess>
#include <QString>

bool OpenWithDesktop(const std::string& target) {
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(target)});
}
